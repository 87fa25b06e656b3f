;; Arguments of calls run left to right, and an argument that escapes or is
;; re-entered through a continuation leaves the arguments around it as the
;; general path does: the values before it are the same objects (eq?), the
;; ones after it are computed. Calls of closures and C functions whose
;; arguments are calls of one-form closures, of continuations, or of both.

(load "lib/check.scm")

(define v (vector 0))
(define (peek) (vector-ref v 0))
(define (peek+ a) (+ a (vector-ref v 0)))
(define (put! a) (vector-set! v 0 a))
(define (oops) (car (vector-ref v 0)))
(define (pair2 a b) (list a b))
(define (three a b c) (list a b c))
(define (rest1 a . r) (list a r))
(define x 5)

;; each shape as a body form of a function of its own, after v is reset
(define (order-1) (vector-set! v 0 0) (list (vector-set! v 0 9) (peek)))
(define (order-2) (vector-set! v 0 0) (cons (put! 1) (peek)))
(define (order-3) (vector-set! v 0 0) (list (vector-ref v 0) (put! 7)))
(define (order-4) (vector-set! v 0 0) (vector (vector-ref v 0) (put! 7)))
(define (order-5) (vector-set! v 0 0) (+ (put! 9) (peek)))
(define (order-6) (vector-set! v 0 0) (list (put! 3) (peek+ x)))
(define (order-7) (vector-set! v 0 0) (list (car (list (put! 3))) (peek+ x)))
(define (order-8) (vector-set! v 0 0) (list (list (put! 5)) (peek)))
(define (order-9) (vector-set! v 0 0) (vector (vector-ref v 0) (put! 4) (peek)))
(define (order-10) (vector-set! v 0 0) (pair2 (put! 6) (peek)))
(define (order-11) (vector-set! v 0 0) (pair2 (vector-ref v 0) (put! 8)))
(define (order-12) (vector-set! v 0 0) (rest1 (put! 2) (peek) (put! 3)))
(check 'left-to-right
       (lambda () (list (order-1) (order-1)
                     (order-2) (order-2)
                     (order-3) (order-3)
                     (order-4) (order-4)
                     (order-5) (order-5)
                     (order-6) (order-6)
                     (order-7) (order-7)
                     (order-8) (order-8)
                     (order-9) (order-9)
                     (order-10) (order-10)
                     (order-11) (order-11)
                     (order-12) (order-12)))
       '((9 9) (9 9) (1 . 1) (1 . 1) (0 7) (0 7) #(0 7) #(0 7) 18 18 (3 8) (3 8) (3 8) (3 8)
         ((5) 5) ((5) 5) #(0 4 4) #(0 4 4) (6 6) (6 6) (0 8) (0 8) (2 (2 3)) (2 (2 3))))

;; the first failing argument raises the error, not a later one
(define (fails-1) (list (car x) (oops)))
(define (fails-2) (list (vector-ref v 3) (oops)))
(define (fails-3) (pair2 (car x) (oops)))
(check 'first-error-wins
       (lambda ()
         (vector-set! v 0 0)
         (list (error-message fails-1) (error-message fails-2) (error-message fails-3)
               (error-message (lambda () (list (car x) (oops))))
               (error-message (lambda () (pair2 (car x) (oops))))))
       '((wrong-type-arg "car argument, 5, is an integer but should be a pair")
         (out-of-range "vector-ref second argument, 3, is out of range (it is too large)")
         (wrong-type-arg "car argument, 5, is an integer but should be a pair")
         (wrong-type-arg "car argument, 5, is an integer but should be a pair")
         (wrong-type-arg "car argument, 5, is an integer but should be a pair")))

(define lst (list 1 2))
(define (same2 a b) (list (eq? a lst) b))
(define (same3 a b c) (list (eq? a lst) (eq? b lst) c))
(define (same4 a b c d) (list (eq? a lst) (eq? b lst) (eq? c lst) d))
(define (noisy2 a b) (display "") (list (eq? a lst) b))

;; an argument that jumps out through its continuation
(define (escapes y) (pair2 (call/cc (lambda (k) (k y))) (* y 2)))
(define (escapes-eq) (same2 lst (call/cc (lambda (k) (k x)))))
(check 'escaping-argument
       (lambda ()
         (list (escapes 5) (escapes 6) (escapes-eq)
               (pair2 (call/cc (lambda (k) (k x))) (* x 2))
               (pair2 (call/cc (lambda (k) (k x))) x)
               ((lambda (a b) (display "") (list a b)) (call/cc (lambda (k) (k x))) (* x 2))
               (same2 lst (call/cc (lambda (k) (k x))))
               (same2 (car (list lst)) (call/cc (lambda (k) (k x))))
               (noisy2 lst (call/cc (lambda (k) (k x))))
               (same3 lst lst (call/cc (lambda (k) (k x))))
               (same4 lst (cdr (cons 0 lst)) lst (call/cc (lambda (k) (k x))))
               (rest1 (call/cc (lambda (k) (k lst))) (* x 2) x)
               (eq? lst (call/cc (lambda (k) (k lst))))
               (eq? (cdr (cons 1 lst)) (call/cc (lambda (k) (k lst))))
               (eq? (car (list lst)) (car (list (call/cc (lambda (k) (k lst))))))
               (let ((q (list 1))) (eq? q (call/cc (lambda (k) (k q)))))))
       '((5 10) (6 12) (#t 5)
         (5 10) (5 5) (5 10) (#t 5) (#t 5) (#t 5) (#t #t 5) (#t #t #t 5) ((1 2) (10 5))
         #t #t #t #t))

;; C calls of three arguments that each need the evaluator
(define (three-c-1) (list (car (list lst)) (car (list lst)) (call/cc (lambda (k) (k 1)))))
(define (three-c-2) (vector (cdr (cons 0 lst)) (cdr (cons 0 lst)) (call/cc (lambda (k) (k 1)))))
(check 'escaping-third-argument
       (lambda ()
         (let ((a (three-c-1)) (b (three-c-2)))
           (list (eq? (car a) lst) (eq? (cadr a) lst) (eq? (vector-ref b 0) lst) (eq? (vector-ref b 1) lst))))
       '(#t #t #t #t))

;; a continuation of an argument re-entered after the call returned
(check 'reentered-argument
       (lambda ()
         (let ((again #f) (runs '()))
           (let ((r (same3 lst (call/cc (lambda (k) (set! again k) 0)) (* x 2))))
             (set! runs (cons r runs))
             (if (< (length runs) 3) (again (length runs)) runs))))
       '((#t #f 10) (#t #f 10) (#t #f 10)))

(check 'reentered-argument-c
       (lambda ()
         (let ((again #f) (runs '()))
           (let ((r (list (eq? lst lst) (call/cc (lambda (k) (set! again k) 0)) (cons lst (call/cc (lambda (k) (k 1)))))))
             (set! runs (cons (list (car r) (cadr r) (eq? (car (caddr r)) lst)) runs))
             (if (< (length runs) 3) (again (length runs)) runs))))
       '((#t 2 #t) (#t 1 #t) (#t 0 #t)))

(finish)
