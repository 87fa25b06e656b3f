;; Loaded by autoload when autoloaded-value is first referenced.
(define autoloaded-value 42)
(define (autoloaded-function x) (* x 2))
