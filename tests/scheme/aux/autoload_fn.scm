;; Loaded by the function that autoload registers for autoloaded-by-function.
(define autoloaded-by-function 'from-function)
