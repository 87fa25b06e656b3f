;; A call whose head has no binding while *unbound-variable-hook* supplies a
;; value for it: the call applies that value as the general path does, with
;; any number and kind of arguments (a value that cannot be applied raises
;; the apply error, a procedure its own errors), and the hook is asked once
;; for each evaluation of the call. Each case runs three ways (see
;; lib/check.scm).

(load "lib/check.scm")

(define hook-asked 0)
(define supplied #f)
(set! (hook-functions *unbound-variable-hook*)
      (list (lambda (h)
              (when (eq? (h 'variable) 'hook-head)
                (set! hook-asked (+ hook-asked 1))
                (set! (h 'result) supplied)))))

(define (c2 a b) (list 'c2 a b))
(define (id v) v)
(define x 1)

;; (value-or-error . times-the-hook-was-asked) of a thunk
(define (asked thunk)
  (set! hook-asked 0)
  (catch #t
    (lambda () (let ((v (thunk))) (cons v hook-asked)))
    (lambda (type info) (cons (list type (apply format #f info)) hook-asked))))

(define-macro (calls-of value)
  `(begin
     (set! supplied ,value)
     (list (asked (lambda () (hook-head)))
           (asked (lambda () (hook-head x)))
           (asked (lambda () (hook-head 3)))
           (asked (lambda () (hook-head (id 3))))
           (asked (lambda () (hook-head x x)))
           (asked (lambda () (hook-head (id x) (id 2))))
           (asked (lambda () (hook-head x x x)))
           (asked (lambda () (hook-head (id x) 2 (id 3))))
           (asked (lambda () (hook-head (id x) (id 2) (id 3) (id 4))))
           (asked (lambda () (length (hook-head (list x) 2)))))))

(check 'not-applicable (lambda () (calls-of 1))
       '(((syntax-error "attempt to apply an integer 1 to () in (hook-head)?") . 1)
         ((syntax-error "attempt to apply an integer 1 to (1) in (hook-head x)?") . 1)
         ((syntax-error "attempt to apply an integer 1 to (3) in (hook-head 3)?") . 1)
         ((syntax-error "attempt to apply an integer 1 to (3) in (hook-head (id 3))?") . 1)
         ((syntax-error "attempt to apply an integer 1 to (1 1) in (hook-head x x)?") . 1)
         ((syntax-error "attempt to apply an integer 1 to (1 2) in (hook-head (id x) (id 2))?") . 1)
         ((syntax-error "attempt to apply an integer 1 to (1 1 1) in (hook-head x x x)?") . 1)
         ((syntax-error "attempt to apply an integer 1 to (1 2 3) in (hook-head (id x) 2 (id 3))?") . 1)
         ((syntax-error "attempt to apply an integer 1 to (1 2 3 4) in (hook-head (id x) (id 2) (id 3) (id 4))?") . 1)
         ((syntax-error "attempt to apply an integer 1 to ((1) 2) in (hook-head (list x) 2)?") . 1)))

(check 'c-function (lambda () (calls-of car))
       '(((wrong-number-of-args "car: not enough arguments: (car)") . 1)
         ((wrong-type-arg "car argument, 1, is an integer but should be a pair") . 1)
         ((wrong-type-arg "car argument, 3, is an integer but should be a pair") . 1)
         ((wrong-type-arg "car argument, 3, is an integer but should be a pair") . 1)
         ((wrong-number-of-args "car: too many arguments: (car 1 1)") . 1)
         ((wrong-number-of-args "car: too many arguments: (car 1 2)") . 1)
         ((wrong-number-of-args "car: too many arguments: (car 1 1 1)") . 1)
         ((wrong-number-of-args "car: too many arguments: (car 1 2 3)") . 1)
         ((wrong-number-of-args "car: too many arguments: (car 1 2 3 4)") . 1)
         ((wrong-number-of-args "car: too many arguments: (car (1) 2)") . 1)))

(check 'closure (lambda () (calls-of c2))
       '(((wrong-number-of-args "c2: not enough arguments: ((lambda (a b) ...))") . 1)
         ((wrong-number-of-args "c2: not enough arguments: ((lambda (a b) ...) 1)") . 1)
         ((wrong-number-of-args "c2: not enough arguments: ((lambda (a b) ...) 3)") . 1)
         ((wrong-number-of-args "c2: not enough arguments: ((lambda (a b) ...) 3)") . 1)
         ((c2 1 1) . 1)
         ((c2 1 2) . 1)
         ((wrong-number-of-args "c2: too many arguments: ((lambda (a b) ...) 1 1 1)") . 1)
         ((wrong-number-of-args "c2: too many arguments: ((lambda (a b) ...) 1 2 3)") . 1)
         ((wrong-number-of-args "c2: too many arguments: ((lambda (a b) ...) 1 2 3 4)") . 1)
         (3 . 1)))

(check 'rest-closure (lambda () (calls-of (lambda args (length args))))
       '((0 . 1) (1 . 1) (1 . 1) (1 . 1) (2 . 1) (2 . 1) (3 . 1) (3 . 1) (4 . 1) (#f . 1)))

(check 'vector (lambda () (calls-of (vector 10 11 12)))
       '(((wrong-number-of-args "vector ref: no index: (#(10 11 12))") . 1)
         (11 . 1)
         ((out-of-range "vector-ref second argument, 3, is out of range (it is too large)") . 1)
         ((out-of-range "vector-ref second argument, 3, is out of range (it is too large)") . 1)
         ((syntax-error "(#(10 11 12) 1 1) becomes (11 1), but 11 can't take arguments") . 1)
         ((syntax-error "(#(10 11 12) 1 2) becomes (11 2), but 11 can't take arguments") . 1)
         ((syntax-error "(#(10 11 12) 1 1 1) becomes (11 1 1), but 11 can't take arguments") . 1)
         ((syntax-error "(#(10 11 12) 1 2 3) becomes (11 2 3), but 11 can't take arguments") . 1)
         ((syntax-error "(#(10 11 12) 1 2 3 4) becomes (11 2 3 4), but 11 can't take arguments") . 1)
         ((wrong-type-arg "vector-ref second argument, (1), is a pair but should be an integer") . 1)))

(set! (hook-functions *unbound-variable-hook*) ())
(finish)
