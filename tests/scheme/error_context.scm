;; The "in ..." of an unbound variable's message names the whole call that
;; reads it, whatever was evaluated before it among the arguments (a form
;; whose body ends in an atom, a branch, a call) and wherever it stands in
;; the argument list; the general path (which walks the argument list) and
;; the fast paths give the same text.

(load "lib/check.scm")

(define (f4 a b c d) a)
(define (f* . args) args)

(check 'unbound-in-whole-call
       (lambda ()
         (map error-text
              (list (lambda () (f4 1 (let () 2) zz-nope 4))
                    (lambda () (f4 1 (begin 2) zz-nope 4))
                    (lambda () (f* 1 (if (f* 1) 2 3) zz-nope 4))
                    (lambda () (f* 1 (car '(1)) zz-nope 4))
                    (lambda () (+ 1 (let () 2) zz-nope 4))
                    (lambda () (f* 1 2 zz-nope 4))
                    (lambda () (f* 1 (f* (let () 2) zz-nope 3) 4))
                    (lambda () (f* 1 (let () 2) (zz-nope 4))))))
       '("unbound variable zz-nope in (f4 1 (let () 2) zz-nope 4)"
         "unbound variable zz-nope in (f4 1 (begin 2) zz-nope 4)"
         "unbound variable zz-nope in (f* 1 (if (f* 1) 2 3) zz-nope 4)"
         "unbound variable zz-nope in (f* 1 (car '(1)) zz-nope 4)"
         "unbound variable zz-nope in (+ 1 (let () 2) zz-nope 4)"
         "unbound variable zz-nope in (f* 1 2 zz-nope 4)"
         "unbound variable zz-nope in (f* (let () 2) zz-nope 3)"
         "unbound variable zz-nope in (zz-nope 4)"))

;; Each position an error can arise in, with the context its message names:
;; a call's head or operand names the call; a body form (of a body, a cond or
;; case clause) names nothing, first or last, whatever ran before it; an if
;; branch and a clause's test name the form that holds them.
(define g-true 1)
(define (apply-after-reentry c) (c (call/cc (lambda (k) (k 1)))))
(define (apply-after-loop c)
  (c (let ((n 0) (k #f)) (call/cc (lambda (c) (set! k c))) (set! n (+ n 1)) (if (< n 3) (k 'a) 'done))))
;; an operand of a call nested in another call's operands, the function
;; having read the name elsewhere on an earlier run
(define g-list (list 1))
(define (nested-read n b d)
  (if (or (not (integer? n)) (< n 1) (< 9 n))
      (if d (and g-true zz-nope))
      (list (nested-read (- n 1) (caar zz-nope) (copy g-list)) (set! b n))))

(define (begin-in-binding b a) (if (let* ((w (begin zz-nope a)) (b 2) (a a)) (set! b 3)) 1 2))

(check 'contexts-by-position
       (lambda ()
         (map error-text
              (list (lambda () (f* 1 zz-nope))
                    (lambda () (zz-nope 1))
                    (lambda () (let () zz-nope 1))
                    (lambda () (let ((a 1)) a zz-nope))
                    (lambda () (cond (#t zz-nope 'else)))
                    (lambda () (cond (#t 'else zz-nope)))
                    (lambda () (cond ((values g-true) zz-nope 2) (else 3)))
                    (lambda () (cond ((call-with-values (lambda () (values g-true)) (lambda args args)) zz-nope 2)))
                    (lambda () (list (cond (#t 'else zz-nope))))
                    (lambda () ((lambda (a c . r) 0) (call/cc (lambda (k) 1)) (cond (#f 'x) (#t 'else zz-nope))))
                    (lambda () (case 1 ((1) 'a zz-nope)))
                    (lambda () (cond (zz-nope 1)))
                    (lambda () (if #t zz-nope))
                    (lambda () ((car (list 5)) 1))
                    (lambda () (apply-after-reentry 0))
                    (lambda () (apply-after-loop #\a))
                    (lambda () (f4 1 (let () 2) 3))
                    (lambda () (nested-read 3 0 #t))
                    (lambda () (nested-read 0 0 #t))
                    (lambda () (nested-read 3 0 #t))
                    (lambda () (begin-in-binding 1 2)))))
       '("unbound variable zz-nope in (f* 1 zz-nope)"
         "unbound variable zz-nope in (zz-nope 1)"
         "unbound variable zz-nope"
         "unbound variable zz-nope"
         "unbound variable zz-nope"
         "unbound variable zz-nope"
         "unbound variable zz-nope"
         "unbound variable zz-nope"
         "unbound variable zz-nope"
         "unbound variable zz-nope"
         "unbound variable zz-nope"
         "unbound variable zz-nope in (zz-nope 1)"
         "unbound variable zz-nope in (if #t zz-nope)"
         "attempt to apply an integer 5 to (1) in ((car (list 5)) 1)?"
         "attempt to apply an integer 0 to (1) in (c (call/cc (lambda (k) (k 1))))?"
         "attempt to apply a character #\\a to (done) in (c (let ((n 0) (k #f)) (call/cc (lambda (c) (set! k c))) (set! n (+ n 1)) (if (< n 3) (k 'a) 'done)))?"
         "f4: not enough arguments: ((lambda (a b c d) ...) 1 2 3)"
         "unbound variable zz-nope in (caar zz-nope)"
         "unbound variable zz-nope in (and g-true zz-nope)"
         "unbound variable zz-nope in (caar zz-nope)"
         "unbound variable zz-nope"))

(finish)
