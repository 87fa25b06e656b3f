;; Continuations captured inside a procedure that a built-in applies from C
;; (an open let's method, a hash table's own equality): while that call is
;; under way the continuation may be called again; once the built-in's call
;; has returned, nothing is left to return to, and calling it is an error,
;; never a silent end of the program; nor is an error caught inside such a
;; procedure. Each case runs three ways (see
;; lib/check.scm).

(load "lib/check.scm")

(define returned-error '(baffled! "continuation ~S can't jump back into a C-level call that has returned"))

;; k captured in the method name, which apply-builtin's built-in applies to
;; an open let, called again after the built-in's call returned
(define (reenter-method name apply-builtin)
  (let* ((k #f)
         (ol (openlet (inlet name (lambda (x . rest) (call/cc (lambda (c) (set! k c) "one"))))))
         (first (apply-builtin ol)))
    (list first (error-control (lambda () (k "seven"))))))

(for-each
 (lambda (row)
   (check (car row) (lambda () (reenter-method (cadr row) (caddr row))) (list "one" returned-error)))
 (list (list 'abs 'abs abs)
       (list 'length 'length length)
       (list 'reverse 'reverse reverse)
       (list 'object->string 'object->string object->string)
       (list 'format-a 'object->string (lambda (ol) (format #f "~A" ol)))))

(check 'unnamed-continuation
       (lambda ()
         (let* ((k #f)
                (ol (openlet (inlet 'abs (lambda (x) (call/cc (lambda args (set! k (car args)) 1)))))))
           (abs ol)
           (error-control (lambda () (k 7)))))
       '(baffled! "continuation can't jump back into a C-level call that has returned"))

;; a hash table's equality function, called from C by the lookup
(check 'hash-table-equality
       (lambda ()
         (let* ((k #f)
                (h (make-hash-table 8 (cons (lambda (a b) (call/cc (lambda (c) (if (not k) (set! k c)) (= a b))))
                                            (lambda (x) 0)))))
           (hash-table-set! h 1 2)
           (hash-table-set! h 3 4)
           (list (h 1) (error-control (lambda () (k #t))))))
       (list 2 returned-error))

;; called while the method still runs: the value goes back to the built-in's call
(check 'reenter-while-running
       (lambda ()
         (let* ((k #f) (seen (list))
                (ol (openlet (inlet 'abs (lambda (x)
                                           (let ((v (call/cc (lambda (c) (set! k c) 1))))
                                             (set! seen (cons v seen))
                                             (if (< (length seen) 3) (k (* 10 (length seen))))
                                             v))))))
           (list (abs ol) seen)))
       '(20 (20 10 1)))

;; called from a method applied inside the method that captured it: the
;; jump leaves the inner method's C-level call and resumes the outer one,
;; whose built-in's call then returns the value
(check 'reenter-from-nested-method
       (lambda ()
         (let* ((k #f) (runs 0)
                (ol (openlet (inlet 'car (lambda (x)
                                           (let ((r (call/cc (lambda (c) (set! k c) 1))))
                                             (set! runs (+ runs 1))
                                             (if (= runs 1) (list 'inner (cdr x)) (list 'done r))))
                                    'cdr (lambda (x) (k 5))))))
           (list (car ol) runs)))
       '((done 5) 2))

;; an error caught inside a procedure that a built-in applies from C goes on
;; there: the built-in's call returns the handler's value, and the code after
;; it runs (it used to end the whole evaluation silently)
(check 'error-caught-in-method
       (lambda ()
         (let ((ol (openlet (inlet 'abs (lambda (x) (catch #t (lambda () (car 1)) (lambda a 42)))
                                   'car (lambda (x) (list 'in (catch #t (lambda () (error 'oops "x")) (lambda (type info) type))))))))
           (list (abs ol) (car ol) 'after)))
       '(42 (in oops) after))

(check 'error-caught-in-hash-equality
       (lambda ()
         (let ((h (make-hash-table 8 (cons (lambda (a b) (catch #t (lambda () (car a)) (lambda e (= a b))))
                                           (lambda (x) 0)))))
           (hash-table-set! h 1 2)
           (list (h 1) (h 3) 'after)))
       '(2 #f after))

;; a refused jump changes nothing: the code after it goes on as before
(check 'refused-jump-keeps-state
       (lambda ()
         (let* ((k #f) (after 0)
                (ol (openlet (inlet 'length (lambda (x) (call/cc (lambda (c) (set! k c) 3)))))))
           (let ((n (length ol)))
             (error-control (lambda () (k 4)))
             (set! after (+ after 1))
             (list n after))))
       '(3 1))

;; sort!'s comparison runs in the evaluator, not from C: its continuation
;; can be called again after the sort has returned
(check 'sort-comparison-reentered
       (lambda ()
         (let ((k #f) (runs 0))
           (let ((r (sort! (list 3 1 2) (lambda (a b) (call/cc (lambda (c) (if (not k) (set! k c)) (< a b)))))))
             (set! runs (+ runs 1))
             (if (< runs 3) (k #f))
             (list runs (length r)))))
       '(3 3))

(finish)
