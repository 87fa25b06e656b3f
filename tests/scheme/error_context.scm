;; The context an error message names for a head that cannot be applied or
;; an argument count that is wrong, whatever ran before it: a call whose
;; head is a form, a continuation re-entered while its operand ran, and a
;; closure call after an operand whose body ends in an atom.

(load "lib/check.scm")

(define (f4 a b c d) a)
(define (apply-after-reentry c) (c (call/cc (lambda (k) (k 1)))))
(define (apply-after-loop c)
  (c (let ((n 0) (k #f)) (call/cc (lambda (c) (set! k c))) (set! n (+ n 1)) (if (< n 3) (k 'a) 'done))))

(check 'contexts-by-position
       (lambda ()
         (map error-text
              (list (lambda () ((car (list 5)) 1))
                    (lambda () (apply-after-reentry 0))
                    (lambda () (apply-after-loop #\a))
                    (lambda () (f4 1 (let () 2) 3)))))
       '("attempt to apply an integer 5 to (1) in ((car (list 5)) 1)?"
         "attempt to apply an integer 0 to (1) in (c (call/cc (lambda (k) (k 1))))?"
         "attempt to apply a character #\\a to (done) in (c (let ((n 0) (k #f)) (call/cc (lambda (c) (set! k c))) (set! n (+ n 1)) (if (< n 3) (k 'a) 'done)))?"
         "f4: not enough arguments: ((lambda (a b c d) ...) 1 2 3)"))

(finish)
