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

(finish)
