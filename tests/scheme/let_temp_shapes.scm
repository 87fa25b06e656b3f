;; let-temporarily on its direct paths: *zv* fields, and variables with
;; setters restored on every way out of the body.

(load "lib/check.scm")

(define x 0)
(define old-length (*zv* 'print-length))
(define old-safety (*zv* 'safety))

;; *zv* fields: set for the body, restored afterwards
(check 'field (lambda () (list (let-temporarily (((*zv* 'print-length) 3)) (*zv* 'print-length)) (= (*zv* 'print-length) old-length))) '(3 #t))
(check 'two-fields
       (lambda () (list (let-temporarily (((*zv* 'print-length) 4) ((*zv* 'safety) 1)) (list (*zv* 'print-length) (*zv* 'safety)))
                        (= (*zv* 'print-length) old-length) (= (*zv* 'safety) old-safety)))
       '((4 1) #t #t))
(check 'field-computed (lambda () (let ((n 2)) (let-temporarily (((*zv* 'print-length) (* n 3))) (*zv* 'print-length)))) 6)
(check 'field-empty-body (lambda () (list (let-temporarily (((*zv* 'print-length) 5))) (= (*zv* 'print-length) old-length))) '(() #t))
(check 'field-values (lambda () (+ (let-temporarily (((*zv* 'print-length) 5)) (values 1 2)) 10)) 13)
(check 'field-read-only
       (lambda () (list (error-message (lambda () (let-temporarily (((*zv* 'print-length) 7) ((*zv* 'version) 1)) 'body)))
                        (error-message (lambda () (let-temporarily (((*zv* 'version) 1)) 'body)))
                        (error-message (lambda () (let-temporarily ((x 1) ((*zv* 'version) (+ x 1))) 'body)))
                        (= (*zv* 'print-length) old-length) x))
       '((immutable-error "let-temporarily: can't set! (*zv* 'version)")
         (immutable-error "let-temporarily: can't set! (*zv* 'version)")
         (immutable-error "let-temporarily: can't set! (*zv* 'version)") #t 0))
(check 'field-bad-value
       (lambda () (list (error-type (lambda () (let-temporarily (((*zv* 'print-length) 'a)) 'body))) (= (*zv* 'print-length) old-length)))
       '(wrong-type-arg #t))
(check 'field-error-in-body-restores
       (lambda () (list (error-type (lambda () (let-temporarily (((*zv* 'print-length) 9)) (car 1)))) (= (*zv* 'print-length) old-length)))
       '(wrong-type-arg #t))
(check 'field-exit-restores
       (lambda () (list (call-with-exit (lambda (k) (let-temporarily (((*zv* 'print-length) 9)) (k (*zv* 'print-length)))))
                        (= (*zv* 'print-length) old-length)))
       '(9 #t))
(check 'field-continuation-restores
       (lambda () (list (call/cc (lambda (k) (let-temporarily (((*zv* 'print-length) 8)) (k (*zv* 'print-length)))))
                        (= (*zv* 'print-length) old-length)))
       '(8 #t))

;; a variable with a setter: the setter sees the new value, then the old one,
;; however the body is left, on every path
(define watched 0)
(define seen '())
(set! (setter 'watched) (lambda (s v) (set! seen (cons v seen)) v))
(define (restores thunk) (set! watched 1) (set! seen '()) (thunk) (list watched (reverse seen)))
(check 'setter-normal (lambda () (restores (lambda () (let-temporarily ((watched 2)) watched)))) '(1 (2 1)))
(check 'setter-normal-two (lambda () (restores (lambda () (let-temporarily ((watched 2) (x 0)) (display "") watched)))) '(1 (2 1)))
(check 'setter-error
       (lambda () (restores (lambda () (catch #t (lambda () (let-temporarily ((watched 2)) (car watched))) (lambda a #f)))))
       '(1 (2 1)))
(check 'setter-error-two
       (lambda () (restores (lambda () (catch #t (lambda () (let-temporarily ((watched 2) (x 0)) (display "") (car watched))) (lambda a #f)))))
       '(1 (2 1)))
(check 'setter-exit
       (lambda () (restores (lambda () (call-with-exit (lambda (k) (let-temporarily ((watched 2)) (k watched)))))))
       '(1 (2 1)))
(check 'setter-continuation
       (lambda () (restores (lambda () (call/cc (lambda (k) (let-temporarily ((watched 2) (x 0)) (display "") (k watched)))))))
       '(1 (2 1)))
(check 'binding-order (lambda () (let-temporarily ((x 5) (watched x)) (list x watched))) '(5 5))

(finish)
