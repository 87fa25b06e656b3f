;; Loaded by the *load-hook* test.
(define startup-loaded 'loaded)
