;; Loaded by autoload in the *autoload-hook* test.
(define startup-autoloaded 'autoloaded)
