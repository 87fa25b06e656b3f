;; Features and libraries: provide and provided? at top level and inside a
;; let, require through the autoload tables (bare and quoted names, once per
;; provided feature, into the caller's let, the autoload hook, autoloading
;; off), and the checks of the *features* and *libraries* setters.

(load "lib/check.scm")

;; start-up features, newest first
(check 'start-up-features
       (lambda () (list (length (memq 'zv *features*)) (provided? 'zv) (provided? 'autoload)
                        (provided? 'no-such-feature)))
       '(1 #t #t #f))

;; provide at top level puts the feature in front, once
(define top-result (provide 'top-feature))
(define top-length (length *features*))
(provide 'top-feature)
(provide 'zv)
(check 'provide-at-top
       (lambda () (list top-result (car *features*) (provided? 'top-feature) (- (length *features*) top-length)))
       '(top-feature top-feature #t 0))

;; provide inside a let gives the let its own *features*
(define (provided-in-let)
  (let ((x 1))
    (provide 'let-feature)
    (list (provided? 'let-feature) (eq? (car *features*) 'let-feature) (provided? 'zv)
          ((lambda () (provided? 'let-feature))))))
(check 'provide-in-let (lambda () (provided-in-let)) '(#t #t #t #t))
(check 'let-feature-not-at-top (lambda () (list (provided? 'let-feature) (memq 'let-feature *features*))) '(#f #f))
(check 'provide-in-let-keeps-outer
       (lambda () (let () (provide 'inner-feature) (list (provided? 'top-feature) (length (memq 'zv *features*)))))
       '(#t 1))

;; argument errors
(check 'provide-errors
       (lambda () (list (error-type (lambda () (provide "str"))) (error-type (lambda () (provide 1)))
                        (error-type (lambda () (provided? "zv"))) (error-type (lambda () (provided? 'a 'b)))))
       '(wrong-type-arg wrong-type-arg wrong-type-arg wrong-number-of-args))

;; a let made immutable cannot get its own *features*
(check 'provide-in-immutable-let
       (lambda () (error-control (lambda () (let ((x 1)) (immutable! (curlet)) (provide 'frozen-feature)))))
       '(immutable-error "can't provide '~S (current environment is immutable)"))

;; require loads a file once its feature is provided; bare and quoted names agree
(autoload 'feature-lib "aux/feature_lib.scm")
(check 'require-bare (lambda () (list (require feature-lib) feature-lib-loads (feature-lib-double 4))) '(#t 1 8))
(check 'require-quoted-and-again
       (lambda () (list (require 'feature-lib feature-lib) feature-lib-loads (provided? 'feature-lib)))
       '(#t 1 #t))

;; a library that does not provide its feature is loaded by every require
(autoload 'unprovided-lib "aux/unprovided_lib.scm")
(require unprovided-lib)
(require 'unprovided-lib)
(check 'require-unprovided-reloads (lambda () unprovided-lib-loads) 2)

;; the library goes into the let of the require
(autoload 'local-lib "aux/unprovided_lib.scm")
(define (require-locally)
  (let ((unprovided-lib-loads 10))
    (require local-lib)
    unprovided-lib-loads))
(check 'require-loads-into-caller-let
       (lambda () (let ((before unprovided-lib-loads)) (list (require-locally) (= unprovided-lib-loads before))))
       '(11 #t))

;; a function in the autoload table is called with the caller's let
(define required-with #f)
(autoload 'function-lib (lambda (e) (set! required-with e) (eval '(provide 'function-lib) e)))
(check 'require-function
       (lambda () (list (require function-lib) (eq? required-with (curlet)) (provided? 'function-lib)))
       '(#t #t #t))

;; *autoload-hook* sees the name and the file
(define hook-saw ())
(autoload 'hooked-lib "aux/unprovided_lib.scm")
(set! (hook-functions *autoload-hook*)
      (list (lambda (h) (set! hook-saw (cons (list (h 'name) (h 'file)) hook-saw)))))
(require hooked-lib)
(set! (hook-functions *autoload-hook*) ())
(check 'require-runs-autoload-hook (lambda () hook-saw) '((hooked-lib "aux/unprovided_lib.scm")))

;; a library file that cannot be found: nothing is loaded, no error
(autoload 'missing-lib "aux/no-such-library.scm")
(check 'require-missing-file (lambda () (require missing-lib)) #t)

;; require's errors
(check 'require-errors
       (lambda () (list (error-control (lambda () (require "feature-lib")))
                        (error-control (lambda () (require (car '(feature-lib)))))
                        (error-control (lambda () (require no-autoload-info)))
                        (error-control (lambda () (require feature-lib 12)))))
       '((wrong-type-arg "require: ~S is not a symbol")
         (wrong-type-arg "require: ~S is not a symbol")
         (autoload-error "require: no autoload info for ~S")
         (wrong-type-arg "require: ~S is not a symbol")))

;; with autoloading off nothing is looked up or loaded
(check 'require-while-not-autoloading
       (lambda ()
         (let ((before unprovided-lib-loads))
           (set! (*zv* 'autoloading?) #f)
           (let ((r (list (require no-autoload-info) (require 'unprovided-lib))))
             (set! (*zv* 'autoloading?) #t)
             (list r (- unprovided-lib-loads before)))))
       '((#t #t) 0))

;; the *features* setter accepts () and lists of symbols
(define saved-features *features*)
(check 'features-setter-accepts
       (lambda () (set! *features* '(a b)) (let ((r (list *features* (provided? 'a) (provided? 'zv))))
                                             (set! *features* ()) (set! *features* saved-features) r))
       '((a b) #t #f))
(define circular (list 'a 'b))
(set-cdr! (cdr circular) circular)
(check 'features-setter-errors
       (lambda () (map (lambda (v) (error-control (lambda () (set! *features* v))))
                       (list '(a . b) 3 circular '(a 1) "zv")))
       '((wrong-type-arg "can't set *features* to ~S")
         (wrong-type-arg "can't set *features* to ~S")
         (wrong-type-arg "can't set *features* to ~S")
         (wrong-type-arg "~A argument, ~S, is ~A but should be ~A")
         (wrong-type-arg "can't set *features* to ~S")))
(check 'features-unchanged-after-errors (lambda () (eq? *features* saved-features)) #t)

;; the *libraries* setter accepts () and lists of (string . let)
(check 'libraries-setter-accepts
       (lambda () (set! *libraries* (list (cons "lib.scm" (rootlet)) (cons "other.scm" (curlet))))
                  (let ((r (map car *libraries*))) (set! *libraries* ()) (list r *libraries*)))
       '(("lib.scm" "other.scm") ()))
(check 'libraries-setter-errors
       (lambda () (map (lambda (v) (catch #t (lambda () (set! *libraries* v)) (lambda (type info) (cons type info))))
                       (list (cons (cons "a" (rootlet)) 1) 'x (list (cons 'a (rootlet))) (list (cons "a" 1)) (list 1))))
       (list (list 'wrong-type-arg "can't set *libraries* to ~S" (cons (cons "a" (rootlet)) 1))
             '(wrong-type-arg "can't set *libraries* to ~S" x)
             (list 'wrong-type-arg "~A argument, ~S, is ~A but should be ~A" "*libraries*" (cons 'a (rootlet))
                   "a pair" "a list of conses of the form (string . let)")
             (list 'wrong-type-arg "~A argument, ~S, is ~A but should be ~A" "*libraries*" (cons "a" 1)
                   "a pair" "a list of conses of the form (string . let)")
             '(wrong-type-arg "~A argument, ~S, is ~A but should be ~A" "*libraries*" 1
               "an integer" "a list of conses of the form (string . let)")))

(finish)
