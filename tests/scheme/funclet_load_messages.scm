;; funclet answers with the let a function was defined in, never the let its
;; calls reuse; a load ended by a caught error gives the caller's input port
;; back; and messages name the same forms on every run and either path: an
;; anonymous lambda* by its call, an anonymous => receiver by its form.

(load "lib/check.scm")

;; ---- funclet after calls ----
(define (fl-inc x) (+ x 1))
(define* (fl-star a (b 2)) (list a b))
(define (fl-two a b) (list a b))
(fl-inc 1) (fl-star 1) (fl-two 1 2)

(check 'funclet-after-calls
       (lambda ()
         (fl-inc 1) (fl-star 1 :b 3) (fl-two 3 4)
         (map (lambda (f)
                (let ((e (funclet f)))
                  (list (object->string e) (immutable? e) (funclet? e) (*function* e 'name) (eq? e (funclet f)))))
              (list fl-inc fl-star fl-two)))
       '(("(inlet)" #f #t fl-inc #t) ("(inlet)" #f #t fl-star #t) ("(inlet)" #f #t fl-two #t)))

;; inside a call, the funclet is what the call's let leads out to
(define (fl-own x) (list (eq? (outlet (curlet)) (funclet fl-own)) (eq? (*function* (curlet) 'funclet) (funclet fl-own))))
(check 'funclet-from-inside (lambda () (fl-own 1)) '(#t #t))

;; the funclet's outlet can be changed, and the function's calls see it
(define (fl-plus x) (+ x 1))
(fl-plus 1) (fl-plus 2)
(set! (outlet (funclet fl-plus)) (inlet '+ (lambda args 'plus)))
(check 'funclet-outlet-set (lambda () (fl-plus 1)) 'plus)

;; ---- a load ended by an error ----
(define load-port-before (current-input-port))
(check 'load-error-restores-port
       (lambda ()
         (list (catch #t (lambda () (load "aux/load_error_inner.scm")) (lambda args 'caught))
               (eq? (current-input-port) load-port-before)))
       '(caught #t))
;; an exit procedure called from the loaded file (as its car) leaves the load too
(check 'load-left-by-exit-restores-port
       (lambda ()
         (list (call-with-exit (lambda (k) (load "aux/load_error_inner.scm" (inlet 'car k)) 'not-here))
               (eq? (current-input-port) load-port-before)))
       '(1 #t))
(check 'eval-string-and-string-ports-under-catch
       (lambda ()
         (list (catch #t (lambda () (eval-string "(car 1) 2")) (lambda args 'caught))
               (catch #t (lambda () (with-input-from-string "(1 2" read)) (lambda args 'caught))
               (catch #t (lambda () (with-input-from-string "abc" (lambda () (car 1)))) (lambda args 'caught))
               (catch #t (lambda () (call-with-input-string "abc" (lambda (p) (car 1)))) (lambda args 'caught))
               (eq? (current-input-port) load-port-before)))
       '(caught caught caught caught #t))

;; ---- messages ----
;; an anonymous lambda* missing a keyword's value is named by its call
(define (star-in-let) (let ((f (lambda* (a b) a))) (f 1 :b)))
(define (star-one-in-let x) (let ((f (lambda* (a) a))) (f x)))
(define (star-applied l) (let ((g (lambda* (a) a))) (apply g l)))
(define* (star-named a b) a)
(define (star-by-name x) (star-named x))
(check 'lambda*-keyword-missing
       (lambda ()
         (map error-message
              (list star-in-let (lambda () (star-one-in-let :a)) (lambda () (star-applied '(:a))) (lambda () (star-by-name :a))
                    (lambda () ((lambda* (a b) a) 1 :b)))))
       '((wrong-type-arg "(f 1 :b): keyword argument's value is missing: (:b) in (1 :b)")
         (wrong-type-arg "(f x): keyword argument's value is missing: (:a) in (:a)")
         (wrong-type-arg "(apply g l): keyword argument's value is missing: (:a) in (:a)")
         (wrong-type-arg "star-named: keyword argument's value is missing: (:a) in (:a)")
         (wrong-type-arg "((lambda* (a b) a) 1 :b): keyword argument's value is missing: (:b) in (1 :b)")))

;; an anonymous => receiver is named by its form
(define (feed-none x) (cond ((assq x '((a . 1))) => (lambda () 1)) (else 2)))
(define (feed-two) (cond ((+ 1 2) => (lambda (a b) a))))
(define (feed-values x) (case x ((1) => (lambda (a) a)) (else => (lambda () 0))))
(check 'feed-to-arity
       (lambda ()
         (map error-message
              (list (lambda () (feed-none 'a)) feed-two (lambda () (feed-values 2)))))
       '((wrong-number-of-args "(lambda () 1): too many arguments: ((lambda () ...) (a . 1))")
         (wrong-number-of-args "(lambda (a b) a): not enough arguments: ((lambda (a b) ...) 3)")
         (wrong-number-of-args "(lambda () 0): too many arguments: ((lambda () ...) 2)")))

(finish)
