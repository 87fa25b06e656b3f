;; Autoload: the start-up entries, autoload with a file name (string or
;; symbol name) or a one-argument function, the lookup by *autoload*, the
;; loading on the first unbound reference, and the argument errors.

(load "lib/check.scm")

(check 'start-up-entries
       (lambda () (list (*autoload* 'lint.scm) (*autoload* 'libutf8proc.scm) (*autoload* 'no-such-library)))
       '("lint.scm" "libutf8proc.scm" #f))

;; a file: the symbol's first unbound reference loads it
(check 'register-file (lambda () (autoload 'autoloaded-value "aux/autoload_lib.scm")) "aux/autoload_lib.scm")
(check 'lookup-file (lambda () (*autoload* 'autoloaded-value)) "aux/autoload_lib.scm")
(check 'loads-on-first-reference (lambda () (list autoloaded-value (autoloaded-function 4))) '(42 8))

;; a string names the symbol too; the table keeps its own copy of the file name
(define file-name (string-copy "aux/no-such-file.scm"))
(autoload "string-named" file-name)
(string-set! file-name 0 #\X)
(check 'string-name-and-copy (lambda () (*autoload* 'string-named)) "aux/no-such-file.scm")
(check 'replacing-entry
       (lambda () (autoload 'string-named "aux/other.scm") (*autoload* 'string-named))
       "aux/other.scm")

;; a function of one argument is called with the let of the reference
(define autoload-let 'not-called)
(autoload 'autoloaded-by-function
          (lambda (e) (set! autoload-let e) (load "aux/autoload_fn.scm")))
(check 'loads-by-function
       (lambda () (list autoloaded-by-function (eq? autoload-let 'not-called)))
       '(from-function #f))

;; nothing registered: the reference is still an unbound variable
(check 'still-unbound (lambda () (error-type (lambda () never-autoloaded))) 'unbound-variable)
;; a registered file that does not exist leaves the variable unbound
(autoload 'missing-file-value "aux/no-such-file.scm")
(check 'missing-file (lambda () (error-type (lambda () missing-file-value))) 'unbound-variable)

;; with autoloading off, nothing is loaded
(autoload 'not-loaded-while-off "aux/autoload_lib.scm")
(let-set! *zv* 'autoloading? #f)
(check 'autoloading-off (lambda () (error-type (lambda () not-loaded-while-off))) 'unbound-variable)
(let-set! *zv* 'autoloading? #t)

;; argument errors: (type position description)
(define (autoload-error thunk)
  (catch #t thunk (lambda (type info) (list type (list-ref info 2) (list-ref info (- (length info) 1))))))
(check 'errors
       (lambda ()
         (list (autoload-error (lambda () (autoload "" "x.scm")))
               (autoload-error (lambda () (autoload 1 "x.scm")))
               (autoload-error (lambda () (autoload :key "x.scm")))
               (autoload-error (lambda () (autoload 'a (lambda () 1))))
               (autoload-error (lambda () (autoload 'a 12)))
               (autoload-error (lambda () (*autoload* "lint.scm")))))
       '((wrong-type-arg 1 "a symbol-name or a symbol")
         (wrong-type-arg 1 "a string (symbol-name) or a symbol")
         (wrong-type-arg 1 "a normal symbol (a keyword is never unbound)")
         (wrong-type-arg 2 "a string (file-name) or a thunk")
         (wrong-type-arg 2 "a string (file-name) or a thunk")
         (wrong-type-arg 1 "a symbol")))

(finish)
