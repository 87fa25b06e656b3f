;; A self call whose arguments do more than compute a value: they rebind a
;; global (directly, in a callee, through eval or let-temporarily) or define
;; a name in the caller's let, while the caller waits in a form it has
;; started. The waiting form resumes as it began, and the let it reads still
;; holds its parameters where it expects them.

(load "lib/check.scm")

(define hook car)
(define place #())
(define (new-hook) (set! hook (lambda (x) x)))
(define (hook-by-eval) (eval '(set! hook (lambda (x) x))) 0)
(define (message thunk) (catch #t thunk (lambda (type info) (apply format #f info))))

;; the caller waits in a C call with one argument still to compute
(check 'rebinding-while-the-caller-waits
       (lambda ()
         (define (rest n . args) (if (< n 1) 0 (max (rest (begin (new-hook) 0)) (list args (list 0)))))
         (define (fixed n) (if (< n 1) 0 (max (fixed (begin (new-hook) 0)) (list n (list 0)))))
         (define (by-eval n . args) (if (< n 1) 0 (max (by-eval (hook-by-eval)) (list args (list 0)))))
         (define (temporarily n d)
           (if (< n 0) 0 (list (temporarily (- n 1) (let-temporarily ((place 0)))) (if 0 0))))
         (define (temporarily-body n d)
           (if (< n 0) 0 (list (temporarily-body (- n 1) (let-temporarily ((hook cdr)) (new-hook) 1)) n)))
         (list (message (lambda () (rest 1)))
               (message (lambda () (fixed 1)))
               (message (lambda () (by-eval 1)))
               (temporarily 1 0) (temporarily 2 0)
               (temporarily-body 2 0)))
       '("max second argument, (() (0)), is a pair but should be a real"
         "max second argument, (1 (0)), is a pair but should be a real"
         "max second argument, (() (0)), is a pair but should be a real"
         ((0 0) 0) (((0 0) 0) 0)
         (((0 0) 1) 2)))

;; a define in a self call's argument adds to the caller's let
(check 'define-in-a-self-call-argument
       (lambda ()
         (define (first n) (if (< n 0) 0 (+ (first (begin (define y 5) -1)) (abs n))))
         (define (later n) (if (< n 0) 0 (+ (abs n) (later (begin (define y 5) -1)) (abs n))))
         (define (second n m) (if (< n 0) 0 (+ (second -1 (begin (define y 5) -1)) (abs n) m)))
         (define (nested n) (if (< n 0) 0 (+ (nested (- (nested (begin (define y 5) -1)) 1)) n)))
         (define (by-varlet n) (if (< n 0) 0 (+ (by-varlet (begin (varlet (curlet) 'y 5) -1)) (abs n))))
         (define (by-eval n) (if (< n 0) 0 (+ (by-eval (begin (eval '(define y 5)) -1)) (abs n))))
         (list (first 1) (first 1) (later 1) (second 1 2) (nested 1) (by-varlet 1) (by-eval 1)))
       '(1 1 2 3 1 1 1))

;; A call of an in-place lambda with one argument too many evaluates every
;; argument before it raises, on its first run, on later runs and when a
;; rebinding has had the body walked again in between.
(define (expect name got want)
  (if (equal? got want)
      (set! passed (+ passed 1))
      (begin (set! failed (+ failed 1)) (format #t "FAIL ~A: got ~S, want ~S~%" name got want))))
(define count 0)
(define (too-many b)
  ((lambda (x) 0) (begin (set! count (+ count 1)) 0) (begin (set! count (+ count 10)) (car b))))
(define (arity-run)
  (set! count 0)
  (let ((r (catch #t (lambda () (too-many 1)) (lambda (type info) (list type (car info))))))
    (new-hook)
    (list r count)))
(expect 'arity-first-run (arity-run) '((wrong-type-arg "~A argument, ~S, is ~A but should be ~A") 11))
(expect 'arity-later-run (arity-run) '((wrong-type-arg "~A argument, ~S, is ~A but should be ~A") 11))
(expect 'arity-after-another-rebinding (arity-run) '((wrong-type-arg "~A argument, ~S, is ~A but should be ~A") 11))

(set! hook car)
(finish)
