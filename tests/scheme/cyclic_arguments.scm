;; A call whose argument list is cyclic (here a macro's expansion) is
;; refused at every safety: above 0 before any argument is gathered, at 0
;; once the heap must grow while the arguments are gathered, with the same
;; message.

(load "lib/check.scm")

;; (cyclic-call head (prefix ...) (cycle ...)) is (head prefix ... cycle ...)
;; with the cycle's last pair pointing back at its first.
(define-macro (cyclic-call head prefix cycle)
  (let ((c (copy cycle)))
    (set-cdr! (list-tail c (- (length c) 1)) c)
    (cons head (append prefix c))))
(define (gathered . args) (length args))
(define (one) 1)
(check 'cyclic-arguments
       (lambda ()
         (let ((limit (*zv* 'max-heap-size)) (safety (*zv* 'safety)) (x 7))
           ;; the heap grows no more (should the cycle be missed, heap-too-big
           ;; ends the gathering), and the error takes the cells kept back
           (set! (*zv* 'max-heap-size) (*zv* 'heap-size))
           (let ((results
                  (map (lambda (level)
                         (set! (*zv* 'safety) level)
                         (list (cadr (error-message (lambda () (cyclic-call list () (1 2)))))
                               (cadr (error-message (lambda () (cyclic-call gathered (0 (one)) (x (one))))))))
                       '(1 0))))
             (set! (*zv* 'safety) safety)
             (set! (*zv* 'max-heap-size) limit)
             results)))
       (let ((texts '("attempt to evaluate a circular list: #1=(1 2 . #1#)"
                      "attempt to evaluate a circular list: (0 (one) . #1=(x (one) . #1#))")))
         (list texts texts)))
(finish)
