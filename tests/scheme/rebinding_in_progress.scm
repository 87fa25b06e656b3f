;; A global rebinding made while a form is in progress is seen by the parts
;; of that form that have not run yet, as the general path sees them: the
;; later arguments of the same call, the branches of an if whose test
;; rebinds, the body of a let whose inits rebind, later let* inits, and/or
;; clauses, case clauses, do steps, and the later values of a
;; let-temporarily. The built-ins rebound here are put back before each
;; case returns.

(load "lib/check.scm")

(define saved-car car)
(define saved-list list)
(define saved-abs abs)
(define (car->cdr) (set! car cdr) 'swapped)
(define (restore-car r) (set! car saved-car) r)

;; the call that rebinds is an earlier argument of the same call, by set!,
;; through a callee and through let-set! on the rootlet; each function is
;; called twice
(check 'later-arguments-of-the-same-call
       (lambda ()
         (define (own) (restore-car (vector (set! car cdr) (car '(1 2)))))
         (define (by-callee x) (restore-car (vector (car->cdr) (car x))))
         (define (three x) (restore-car (list (car->cdr) (car x) (car x))))
         (define (paired x) (restore-car (cons (car->cdr) (car x))))
         (define (summed x) (restore-car (list (begin (set! car cdr) 1) (length (car x)))))
         (define (by-let-set x) (restore-car (vector (let-set! (rootlet) 'car cdr) (car x))))
         (define (around x) (restore-car (list (car x) (car->cdr) (car x))))
         (define (two a b) (list a b))
         (define (to-closure x) (restore-car (two (car->cdr) (car x))))
         (let ((x (list 1 2 3)))
           (list (own) (own) (by-callee x) (by-callee x) (three x) (three x) (paired x) (paired x)
                 (summed x) (summed x) (by-let-set x) (by-let-set x) (around x) (around x)
                 (to-closure x) (to-closure x))))
       (list (vector cdr '(2)) (vector cdr '(2)) #(swapped (2 3)) #(swapped (2 3))
             '(swapped (2 3) (2 3)) '(swapped (2 3) (2 3)) '(swapped 2 3) '(swapped 2 3) '(1 2) '(1 2)
             (vector cdr '(2 3)) (vector cdr '(2 3)) '(1 swapped (2 3)) '(1 swapped (2 3))
             '(swapped (2 3)) '(swapped (2 3))))

;; the operator is evaluated before the arguments: the call keeps it, and
;; the arguments see the new binding
(check 'rebinding-in-the-operator
       (lambda ()
         (define (f)
           (let ((r (catch #t
                      (lambda () ((set! list cons) (list 1 2)))
                      (lambda (type info) (apply format #f info)))))
             (set! list saved-list)
             r))
         (list (f) (f)))
       (make-list 2 "cons: not enough arguments: (cons (1 . 2))"))

;; the parts of a special form that wait while another part rebinds
(check 'later-parts-of-special-forms
       (lambda ()
         (define (if-test x) (restore-car (if (begin (set! car cdr) x) (car x) (car '(3 4)))))
         (define (let-body x) (restore-car (let ((a (car->cdr)) (b 2)) (car x))))
         (define (let*-init x) (restore-car (let* ((a (car->cdr)) (b (car x))) b)))
         (define (and-rest x) (restore-car (and (car->cdr) (car x))))
         (define (or-rest x) (restore-car (or (not (car->cdr)) (car x))))
         (define (case-clause x) (restore-car (case (begin (set! car cdr) 1) ((1) (car x)) (else 0))))
         (define (when-body x) (restore-car (when (car->cdr) (car x))))
         (define (do-step x) (restore-car (do ((i 0 (+ i 1)) (r '() (car x))) ((= i 2) r) (set! car cdr))))
         (define (named-let x)
           (restore-car (let loop ((i 0) (acc '()))
                          (if (= i 2) acc (loop (+ i 1) (cons (car x) (begin (set! car cdr) acc)))))))
         (let ((x (list 1 2 3)))
           (map (lambda (f) (list (f x) (f x)))
                (list if-test let-body let*-init and-rest or-rest case-clause when-body do-step named-let))))
       (append (make-list 8 '((2 3) (2 3))) '((((2 3) 1) ((2 3) 1)))))

;; a let-temporarily value sees the bindings made before it, on the fx path
;; and on the general path, whatever the body
(define x 0)
(define y 0)
(define (set-abs) (set! abs car) 1)
(check 'later-let-temporarily-values
       (lambda ()
         (define (one) (let-temporarily ((abs car) (x (abs '(5 6)))) x))
         (define (two) (let-temporarily ((abs car) (x (abs '(5 6))) (y (abs '(7)))) (list x y (abs '(8)))))
         (define (no-body) (let-temporarily ((abs car) (x (abs '(5 6))))))
         (define (third) (let-temporarily ((x 1) (abs car) (y (abs '(5 6)))) (list x y)))
         (define (symbol-value) (let-temporarily ((abs car) (x 'a) (y (abs '(5 6)))) (list x y)))
         (define (general) (let-temporarily ((abs (begin car)) (x (abs '(5 6)))) x))
         (define (by-value) (let-temporarily ((x (set-abs)) (y (abs '(5 6)))) (set! abs saved-abs) (list x y)))
         (define (raises)
           (catch #t
             (lambda () (let-temporarily ((abs car) (x (abs -1))) x))
             (lambda (type info) (apply format #f info))))
         (let ((r (map (lambda (f) (list (f) (f)))
                       (list one two no-body third symbol-value general by-value raises))))
           (set! abs saved-abs)
           (append r (list (list x y (abs -3))))))
       '((5 5) ((5 7 8) (5 7 8)) (() ()) ((1 5) (1 5)) ((a 5) (a 5)) (5 5) ((1 5) (1 5))
         ("car argument, -1, is an integer but should be a pair" "car argument, -1, is an integer but should be a pair")
         (0 0 3)))

;; a call whose own argument rebinds its head and reaches the same call
;; again by recursion: the outer call keeps the function it looked up
;; first, every inner one looks it up afresh
(define saved-max max)
(define saved-vector vector)
(define (abs-below n c) (if (< n 0) -5 (abs (abs-below (- n 1) (set! abs (lambda (x) (+ x 100)))))))
(define (max-below n c) (if (< n 0) 1 (max (max-below (- n 1) (set! max 0)) 0)))
(define (vector-below n c) (if (< n 0) 0 (vector (vector-below (- n 1) (set! vector list)))))
(check 'rebinding-the-head-of-a-call-in-progress
       (lambda ()
         (let ((r (list (abs-below 2 0)
                        (begin (set! abs saved-abs) (abs-below 0 0))
                        (begin (set! abs saved-abs)
                               (error-message (lambda () (max-below 2 0))))
                        (begin (set! max saved-max) (vector-below 3 0)))))
           (set! abs saved-abs)
           (set! max saved-max)
           (set! vector saved-vector)
           r))
       '(195 5
         (syntax-error "attempt to apply an integer 0 to (1 0) in (max (max-below (- n 1) (set! max 0)) 0)?")
         #((((0))))))

(finish)
