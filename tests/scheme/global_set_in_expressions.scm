;; A set! of a global inside an expression (a let's binding, a test) is
;; seen by the calls of that name that run after it in the same body, as
;; the general path sees it, built-ins included. Each function puts the
;; built-in back before it returns.

(load "lib/check.scm")

(define saved-vector vector)
(define (restore r) (set! vector saved-vector) r)

(define (in-a-let-binding x) (let ((w (set! vector list))) (restore (vector x))))
(define (in-a-let*-binding x) (let* ((w (set! vector list)) (y (vector x))) (restore (list y (vector x)))))
(define (in-a-letrec-binding x) (letrec ((w (set! vector list))) (restore (vector x x))))
(define (in-an-if-test x) (if (set! vector list) (restore (vector x)) 'no))
(define (in-a-when-test x) (when (set! vector list) (restore (vector (+ x 1)))))
(define (in-a-cond-test x) (cond ((set! vector list) (restore (car (vector x))))))

(check 'set-in-bindings-and-tests
       (lambda ()
         (list (in-a-let-binding 1) (in-a-let*-binding 2) (in-a-letrec-binding 3)
               (in-an-if-test 4) (in-a-when-test 5) (in-a-cond-test 6) (vector 7)))
       '((1) ((2) (2)) (3 3) (4) (6) 6 #(7)))

;; the error comes from the new binding, with its own message
(define (to-int-vector) (let* ((w (set! vector int-vector))) (vector vector)))
(check 'errors-of-the-new-binding
       (lambda ()
         (let ((e (error-message to-int-vector)))
           (restore e)))
       '(wrong-type-arg "int-vector first argument, int-vector, is a c-function but should be an integer"))

(finish)
