;; c-pointer, c-pointer?, the field readers and c-pointer->list: the address
;; round trip, type identity, weak fields cleared by the collector, methods of
;; open objects and the error paths.

(load "lib/check.scm")

(check 'c-pointer-null
       (lambda () (let ((p (c-pointer 0)))
                    (list (c-pointer? p) (c-pointer-type p) (c-pointer-info p) (c-pointer-weak1 p) (c-pointer-weak2 p)
                          (c-pointer->list p))))
       '(#t #f #f #f #f (0 #f #f)))
(check 'c-pointer-address-bits
       (lambda () (map (lambda (n) (car (c-pointer->list (c-pointer n))))
                       (list -1 8191 8192 (*zv* 'most-positive-fixnum) (*zv* 'most-negative-fixnum))))
       (list -1 8191 8192 (*zv* 'most-positive-fixnum) (*zv* 'most-negative-fixnum)))
(check 'c-pointer-fields
       (lambda () (let ((p (c-pointer 12 'FILE* "info" 'w1 'w2)))
                    (list (c-pointer-type p) (c-pointer-info p) (c-pointer-weak1 p) (c-pointer-weak2 p)
                          (c-pointer->list p))))
       '(FILE* "info" w1 w2 (12 FILE* "info")))
(check 'c-pointer?
       (lambda () (let* ((t (list 'a)) (p (c-pointer 1 t)))
                    (list (c-pointer? p) (c-pointer? p t) (c-pointer? p (list 'a)) (c-pointer? 1) (c-pointer? 1 t)
                          (c-pointer? (c-pointer 1) #f))))
       '(#t #t #f #f #f #t))
(check 'c-pointer-equal
       (lambda () (list (equal? (c-pointer 5) (c-pointer 5)) (equal? (c-pointer 5) (c-pointer 6))))
       '(#t #f))

;; a weak field's referent may die; the collector then sets the field to #f
(define kept (list 'kept))
(define weak-p (c-pointer 1 #f #f (list 'dies) kept))
(gc)
(gc)
(check 'c-pointer-weak-cleared (lambda () (list (c-pointer-weak1 weak-p) (c-pointer-weak2 weak-p))) (list #f kept))

(check 'c-pointer-errors
       (lambda ()
         (list (error-text (lambda () (c-pointer 1.5)))
               (error-text (lambda () (c-pointer-info 1)))
               (error-text (lambda () (c-pointer-type 'a)))
               (error-text (lambda () (c-pointer-weak1 "s")))
               (error-type (lambda () (c-pointer-weak2 '())))
               (error-text (lambda () (c-pointer->list #\a)))
               (error-type (lambda () (c-pointer 1 'a 'b 'c 'd 'e)))))
       '("c-pointer first argument, 1.5, is a real but should be an integer"
         "c-pointer-info argument, 1, is an integer but should be a c-pointer"
         "c-pointer-type first argument, a, is a symbol but should be a c-pointer"
         "c-pointer-weak1 first argument, \"s\", is a string but should be a c-pointer"
         wrong-type-arg
         "c-pointer->list first argument, #\\a, is a character but should be a c-pointer"
         wrong-number-of-args))

;; open objects stand in for c-pointers through methods of the same names
(define fake
  (openlet (inlet 'c-pointer? (lambda (x) 'maybe)
                  'c-pointer-info (lambda (x) 'info)
                  'c-pointer-type (lambda (x) 'type)
                  'c-pointer-weak1 (lambda (x) 'w1)
                  'c-pointer-weak2 (lambda (x) 'w2)
                  'c-pointer->list (lambda (x) '(1 2 3)))))
(check 'c-pointer-methods
       (lambda () (list (c-pointer? fake) (c-pointer? fake 'ignored) (c-pointer-info fake) (c-pointer-type fake)
                        (c-pointer-weak1 fake) (c-pointer-weak2 fake) (c-pointer->list fake)))
       '(maybe maybe info type w1 w2 (1 2 3)))
(check 'c-pointer-missing-method (lambda () (error-type (lambda () (c-pointer-info (openlet (inlet))))))
       'missing-method)
(check 'c-pointer-int-method (lambda () (c-pointer (openlet (inlet 'c-pointer (lambda args (length args)))) 'x))
       2)

;; a c-pointer whose info is a let is open when that let is
(check 'c-pointer-with-let
       (lambda () (let ((p (c-pointer 1 #f (inlet 'length (lambda (x) 42)))))
                    (list (openlet? p) (begin (openlet p) (openlet? p)) (begin (coverlet p) (openlet? p)))))
       '(#f #t #f))

(finish)
