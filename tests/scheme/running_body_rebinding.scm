;; A global rebinding made while a body runs is seen by the forms of that
;; body (and of the bodies waiting below it) that have not started yet, as
;; the general path sees it; so is a rebinding that let-temporarily makes
;; for its body. A globally rebound else is read as a variable, never taken
;; as the default clause. The built-ins rebound here are put back before
;; each case returns.

(load "lib/check.scm")

(define saved-car car)
(define (car->cdr) (set! car cdr))
(define (car->car) (set! car saved-car))

;; the rebinding in the body itself, in a callee, and two callees down
(define (swap-twice) (car->cdr) 'swapped)
(check 'rebinding-seen-by-the-rest-of-the-body
       (lambda ()
         (define (own x) (set! car cdr) (let ((r (car x))) (set! car saved-car) r))
         (define (by-callee x) (car->cdr) (let ((r (list (car x) (cadr x)))) (car->car) r))
         (define (two-down x) (swap-twice) (let ((r (car x))) (car->car) r))
         (define (to-closure x) (set! car (lambda (p) 'mine)) (let ((r (car x))) (car->car) r))
         (define (waiting x) (list (begin (two-down x) (car x)) (own x)))
         (let ((x (list 1 2 3)))
           (list (own x) (own x) (by-callee x) (two-down x) (to-closure x) (to-closure x) (waiting x))))
       '((2 3) (2 3) ((2 3) 2) (2 3) mine mine (1 (2 3))))

;; inner and outer begins, and a body that goes on after a loop
(check 'rebinding-seen-by-nested-bodies
       (lambda ()
         (define (inner x) (let ((r (begin (car->cdr) (car x)))) (car->car) r))
         (define (after-loop x)
           (let loop ((i 0)) (when (< i 2) (loop (+ i 1))))
           (car->cdr)
           (let ((r (vector (car x) (length (car x))))) (car->car) r))
         (let ((x (list 1 2 3)))
           (list (inner x) (inner x) (after-loop x) (car x))))
       '((2 3) (2 3) #((2 3) 2) 1))

;; a recursion that rebinds at its deepest call: every level above sees it
(check 'rebinding-below-a-recursion
       (lambda ()
         (define (down n x)
           (if (= n 0)
               (begin (car->cdr) '())
               (let ((rest '()))
                 (set! rest (down (- n 1) x))
                 (cons (car x) rest))))
         (let* ((x (list 1 2))
                (r (down 3 x)))
           (car->car)
           (list r (down 0 x) (car x) (begin (car->car) (car x)))))
       '(((2) (2) (2)) () (2) 1))

;; let-temporarily of a built-in: the body sees the temporary value, by
;; every shape of let-temporarily, and the old one comes back after it
(check 'let-temporarily-of-a-built-in
       (lambda ()
         (define (one x) (let-temporarily ((car cdr)) (car x)))
         (define (two x) (let-temporarily ((car cdr)) (display "") (car x)))
         (define (several x) (let-temporarily ((car cdr) (cadr car)) (list (car x) (cadr x))))
         (define (computed x) (let-temporarily ((car (if (pair? x) cdr car))) (car x)))
         (let ((x (list 1 2 3)))
           (list (one x) (one x) (two x) (several x) (computed x) (computed x) (car x))))
       '((2 3) (2 3) (2 3) ((2 3) (2 3)) (2 3) (2 3) 1))

;; else rebound globally: a clause led by else is taken only when its value
;; is true, and else read as a variable gives its value, in code made before
;; the rebinding and in code made during it
(define (else-clause x) (cond ((= x 1) 'one) (else 'other)))
(define (else-read) (list else (if else 'true 'false)))
(check 'else-rebound-globally
       (lambda ()
         (define (inner-cond x) (let ((y (cond ((> x 1) 'big) (else => list)))) y))
         (list (else-clause 2) (inner-cond 0) (else-read)
               (let-temporarily ((else #f))
                 (list (else-clause 2) (else-clause 1) (inner-cond 0) (inner-cond 2) (else-read)
                       (cond (else 'e) (#t 'last))))
               (let-temporarily ((else 'yes))
                 (list (else-clause 2) (inner-cond 0) (else-read)))
               (else-clause 2) (else-read)))
       (list 'other '(else) '(else true)
             (list (if #f #f) 'one (if #f #f) 'big '(#f false) 'last)
             '(other (yes) (yes true))
             'other '(else true)))

(finish)
