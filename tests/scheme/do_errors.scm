;; Errors raised from inside do loops and continuations out of and back
;; into a loop's body, run three ways (top level, a body's first and second
;; run): each must give the general loop's error type and message, leave
;; what the loop stored before it, and the syntax errors of malformed forms.

(load "lib/check.scm")

;; the error's type and its message
(define (error-text thunk)
  (catch #t (lambda () (thunk) 'no-error) (lambda (type info) (list type (apply format #f info)))))

;; ---- errors from inside a counting loop ----
(check 'out-of-range-below
       (lambda () (let ((v (make-vector 3 0))) (list (error-type (lambda () (do ((i -2 (+ i 1))) ((= i 3)) (vector-set! v i 1)))) v)))
       '(out-of-range #(0 0 0)))
(check 'out-of-range-above
       (lambda () (let ((v (make-vector 3 0))) (list (error-type (lambda () (do ((i 0 (+ i 1))) ((= i 4)) (vector-set! v i 1)))) v)))
       '(out-of-range #(1 1 1)))
(check 'unbound-end (lambda () (error-type (lambda () (do ((i 0 (+ i 1))) ((= i undefined-n)))))) 'unbound-variable)
(check 'unbound-end-body (lambda () (error-type (lambda () (do ((i 0 (+ i 1))) ((= i undefined-n)) (display i))))) 'unbound-variable)
(check 'end-not-number (lambda () (let ((n 'x)) (error-type (lambda () (do ((i 0 (+ i 1))) ((= i n)) (+ i 1)))))) 'wrong-type-arg)

;; ---- errors ----
(check 'error-in-test (lambda () (error-text (lambda () (do ((i 0 (+ i 1)) (j 0 (+ j 1))) ((= i 'x)) (list i)))))
       (error-text (lambda () (= 0 'x))))
(check 'error-in-step (lambda () (error-text (lambda () (do ((i 0 (+ i 'a)) (j 0 (+ j 1))) ((= i 3)) (car '(1))))))
       (error-text (lambda () (+ 0 'a))))
(check 'error-in-body (lambda () (error-text (lambda () (do ((i 0 (+ i 1)) (j 0 (+ j 1))) ((= i 3)) (car i)))))
       (error-text (lambda () (car 0))))
(check 'error-no-body (lambda () (error-text (lambda () (do ((i 0 (+ i 1)) (j 0 (+ j 1))) ((= i 'x))))))
       (error-text (lambda () (= 0 'x))))
(check 'error-no-vars (lambda () (error-text (lambda () (do () ((car 1)))))) (error-text (lambda () (car 1))))
(check 'unbound-end-2 (lambda () (error-type (lambda () (do ((i 0 (+ i 1)) (j 0 (+ j 1))) ((= i undefined-n)))))) 'unbound-variable)
(check 'unbound-end-1 (lambda () (error-type (lambda () (do ((i 0 (+ i 1))) ((= i undefined-n)))))) 'unbound-variable)
(check 'unbound-step (lambda () (error-type (lambda () (do ((i 0 (+ i undefined-k)) (j 0 (+ j 1))) ((= i 3)) (list i)))))
       'unbound-variable)
(check 'walk-dotted (lambda () (error-type (lambda () (do ((x '(1 2 . 3) (cdr x)) (n 0 (+ n 1))) ((null? x)) (car x)))))
       'wrong-type-arg)
(check 'walk-dotted-no-body (lambda () (error-type (lambda () (do ((x '(1 2 . 3) (cdr x))) ((null? x)))))) 'wrong-type-arg)

;; ---- continuations ----
(check 'escape (lambda () (call/cc (lambda (k) (do ((i 0 (+ i 1)) (j 0 (+ j 2))) ((= i 10) 'no) (if (= i 3) (k (list i j)))))))
       '(3 6))
(check 'escape-no-vars (lambda () (let ((n 0)) (call/cc (lambda (k) (do () ((= n 10) 'no) (set! n (+ n 1)) (if (= n 3) (k n)))))))
       3)
;; re-entered after the loop ended: the loop goes on from the values its
;; variables have, as the general loop does
(check 're-enter
       (lambda ()
         (let ((k #f) (n 0) (out '()))
           (let ((r (do ((i 0 (+ i 1)) (j 10 (- j 1))) ((>= i 3) (list i j))
                      (call/cc (lambda (c) (if (= i 1) (set! k c))))
                      (set! out (cons i out)))))
             (set! n (+ n 1))
             (if (< n 3) (k #f))
             (list r n (reverse out)))))
       '((5 5) 3 (0 1 2 3 4)))

;; ---- the syntax errors are unchanged ----
(for-each
 (lambda (form)
   (check (list 'syntax form) (lambda () (error-type (lambda () (eval form)))) 'syntax-error))
 '((do ((i 0) (i 1)) (#t)) (do ((i 0 1 2)) (#t)) (do ((i 0 . 1)) (#t)) (do ((i)) (#t)) (do (i) (#t))
   (do ((1 2)) (#t)) (do () (#t . 1)) (do () (#t) . 1) (do ((i 0)) . 1) (do 1 (#t))))

(finish)
