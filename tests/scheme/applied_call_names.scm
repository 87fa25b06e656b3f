;; An anonymous closure or closure* is named in its argument errors by the
;; call that applies it: an apply call whatever its arguments, a call
;; whose head is itself a call, on every run and with the optimizer on or off
;; (a form recorded last, which differs between them, names nothing). So is
;; what cannot be applied at all, given to apply, whose error shows the
;; arguments it was applied to.

(load "lib/check.scm")

(define lst0 '(:a))
(define (apply-it g) (apply g '(:a)))
(define (apply-list g lst) (apply g lst))

(check 'closure*-by-apply
       (lambda ()
         (map error-message
              (list (lambda () (let ((g (lambda* (a b) (list a b)))) (apply g '(:a))))
                    (lambda () (let ((g (lambda* (a b) (list a b)))) (apply g 1 '(:b))))
                    (lambda () (let ((g (lambda* (a b) (list a b)))) (apply g lst0)))
                    (lambda () (let ((g (lambda* (a b) (list a b)))) (list (apply g (list :a)))))
                    (lambda () (let* ((x 1) (g (lambda* (a b) (list a b)))) (apply g '(:a))))
                    (lambda () (let ((g (lambda* (a :allow-other-keys) (list a)))) (apply g '(1 :b 2 3))))
                    (lambda () (let ((g (lambda* (a b) (list a b)))) (apply g '(:c 1))))
                    (lambda () (apply-it (lambda* (a b) (list a b))))
                    (lambda () (apply-list (lambda* (a (b 2)) (list a b)) '(:a)))
                    (lambda () (let ((g (lambda* (a b) (list a b)))) (apply (values g) '(:a))))
                    (lambda () (let ((g (lambda (a b) (list a b)))) (apply (car (list g)) '(1)))))))
       '((wrong-type-arg "(apply g '(:a)): keyword argument's value is missing: (:a) in (:a)")
         (wrong-type-arg "(apply g 1 '(:b)): keyword argument's value is missing: (:b) in (1 :b)")
         (wrong-type-arg "(apply g lst0): keyword argument's value is missing: (:a) in (:a)")
         (wrong-type-arg "(apply g (list :a)): keyword argument's value is missing: (:a) in (:a)")
         (wrong-type-arg "(apply g '(:a)): keyword argument's value is missing: (:a) in (:a)")
         (wrong-type-arg "(apply g '(1 :b 2 3)): not a key/value pair: (:b 2 3)")
         (wrong-type-arg "(apply g '(:c 1)): unknown key: (:c 1) in (:c 1)")
         (wrong-type-arg "(apply g '(:a)): keyword argument's value is missing: (:a) in (:a)")
         (wrong-type-arg "(apply g lst): keyword argument's value is missing: (:a) in (:a)")
         (wrong-type-arg "(apply (values g) '(:a)): keyword argument's value is missing: (:a) in (:a)")
         (wrong-number-of-args "(apply (car (list g)) '(1)): not enough arguments: ((lambda (a b) ...) 1)")))

;; the head a call: applied to a variable's value, to a constant, to two values
(define (head-of-car x y) ((car x) y))
(check 'computed-head
       (lambda ()
         (map error-message
              (list (lambda () (head-of-car '(a b) 1/2))
                    (lambda () (head-of-car (list (lambda (a b) a)) 1))
                    (lambda () (head-of-car (list (lambda* (a b) a)) :a))
                    (lambda () (let ((g (lambda* (a b) (list a b)))) ((values g) :a)))
                    (lambda () (let ((g (lambda* (a b) (list a b)))) ((car (list g)) :a)))
                    (lambda () (let ((g (lambda (a b) (list a b)))) ((car (list g)) 1)))
                    (lambda () (let ((g (lambda (a b) (list a b)))) ((car (list g)) 1 2 3))))))
       '((syntax-error "attempt to apply a symbol a to (1/2) in ((car x) y)?")
         (wrong-number-of-args "((car x) y): not enough arguments: ((lambda (a b) ...) 1)")
         (wrong-type-arg "((car x) y): keyword argument's value is missing: (:a) in (:a)")
         (wrong-type-arg "((values g) :a): keyword argument's value is missing: (:a) in (:a)")
         (wrong-type-arg "((car (list g)) :a): keyword argument's value is missing: (:a) in (:a)")
         (wrong-number-of-args "((car (list g)) 1): not enough arguments: ((lambda (a b) ...) 1)")
         (wrong-number-of-args "((car (list g)) 1 2 3): too many arguments: ((lambda (a b) ...) 1 2 3)")))

;; a => receiver: an anonymous one by its form, one held by a variable by
;; (=> name), given one value or several, in cond and case
(define (feed-var x) (let ((r (lambda (a b) a))) (cond ((assv x '((1 . a))) => r) (else 'no))))
(check 'feed-to-receiver
       (lambda ()
         (map error-message
              (list (lambda () (cond ((+ 1 2) => (lambda (a b) a))))
                    (lambda () (cond ((assv 1 '((1 . a))) => (lambda () 1))))
                    (lambda () (let ((r (lambda (a b) a))) (cond (1 => r))))
                    (lambda () (let ((r (lambda () 0))) (cond ((values 1 2) => r))))
                    (lambda () (let ((r (lambda* (a) a))) (case 1 ((1) => r) (else 0))))
                    (lambda () (feed-var 1)))))
       '((wrong-number-of-args "(lambda (a b) a): not enough arguments: ((lambda (a b) ...) 3)")
         (wrong-number-of-args "(lambda () 1): too many arguments: ((lambda () ...) (1 . a))")
         (wrong-number-of-args "(=> r): not enough arguments: ((lambda (a b) ...) 1)")
         (wrong-number-of-args "(=> r): too many arguments: ((lambda () ...) 1 2)")
         no-error
         (wrong-number-of-args "(=> r): not enough arguments: ((lambda (a b) ...) (1 . a))")))

;; an anonymous closure* applied by a built-in's loop (map, for-each, sort!,
;; member, assoc), at its first element or a later one, or by apply through
;; apply or through an apply of the built-in, is named by the call that runs
;; the loop or the outer apply
(check 'closure*-by-loop
       (lambda ()
         (map error-message
              (list (lambda () (map (lambda* (a b) a) '(:a)))
                    (lambda () (let ((g (lambda* (a b) a))) (map g '(:a))))
                    (lambda () (let ((g (lambda* (a (b 2)) (list a b)))) (list (map g (list 1 :b)))))
                    (lambda () (let ((g (lambda* (a b) (list a b)))) (map g '(1) '(:c))))
                    (lambda () (for-each (lambda* (a (b 2)) a) (list :b)))
                    (lambda () (let ((g (lambda* (a b) (list a b)))) (for-each g '(1 2) '(3 :a))))
                    (lambda () (let ((g (lambda* (a b :allow-other-keys) a))) (for-each g '(1) '(:b) '(2) '(3))))
                    (lambda () (apply apply (lambda* (a) a) '((:a))))
                    (lambda () (let ((g (lambda* (a b) a))) (apply apply g '((:c 1)))))
                    (lambda () (apply apply (list (lambda* (a) a) '(:a))))
                    (lambda () (apply apply (lambda (a b) a) '((1))))
                    (lambda () (let ((g (lambda* (a b) (< a b)))) (sort! (list 2 :c 1) g)))
                    (lambda () (sort! (vector 1 :a) (lambda* (a b) #f)))
                    (lambda () (member 1 '(2 :a) (lambda* (a b) #f)))
                    (lambda () (let ((g (lambda* (a b) #f))) (assoc :c '((1 . 2)) g)))
                    (lambda () (let ((g (lambda* (a b) a))) (apply map g '((:a)))))
                    (lambda () (let ((m for-each) (g (lambda* (a b) a))) (m g '(:a))))
                    (lambda () (let ((g (lambda* (a b) a))) (catch #t (lambda () (g 1 2 3)) (lambda args #f)) (map g '(:a)))))))
       '((wrong-type-arg "(map (lambda* (a b) a) '(:a)): keyword argument's value is missing: (:a) in (:a)")
         (wrong-type-arg "(map g '(:a)): keyword argument's value is missing: (:a) in (:a)")
         (wrong-type-arg "(map g (list 1 :b)): keyword argument's value is missing: (:b) in (:b)")
         (wrong-type-arg "(map g '(1) '(:c)): keyword argument's value is missing: (:c) in (1 :c)")
         (wrong-type-arg "(for-each (lambda* (a (b 2)) a) (list :b)): keyword argument's value is missing: (:b) in (:b)")
         (wrong-type-arg "(for-each g '(1 2) '(3 :a)): keyword argument's value is missing: (:a) in (2 :a)")
         (wrong-type-arg "(for-each g '(1) '(:b) '(2) '(3)): not a key/value pair: (3)")
         (wrong-type-arg "(apply apply (lambda* (a) a) '((:a))): keyword argument's value is missing: (:a) in (:a)")
         (wrong-type-arg "(apply apply g '((:c 1))): unknown key: (:c 1) in (:c 1)")
         (wrong-type-arg "(apply apply (list (lambda* (a) a) '(:a))): keyword argument's value is missing: (:a) in (:a)")
         (wrong-number-of-args "(apply apply (lambda (a b) a) '((1))): not enough arguments: ((lambda (a b) ...) 1)")
         (wrong-type-arg "(sort! (list 2 :c 1) g): unknown key: (:c 1) in (:c 1)")
         (wrong-type-arg "(sort! (vector 1 :a) (lambda* (a b) #f)): keyword argument's value is missing: (:a) in (1 :a)")
         (wrong-type-arg "(member 1 '(2 :a) (lambda* (a b) #f)): keyword argument's value is missing: (:a) in (1 :a)")
         (wrong-type-arg "(assoc :c '((1 . 2)) g): unknown key: (:c 1) in (:c 1)")
         (wrong-type-arg "(apply map g '((:a))): keyword argument's value is missing: (:a) in (:a)")
         (wrong-type-arg "(m g '(:a)): keyword argument's value is missing: (:a) in (:a)")
         (wrong-type-arg "(map g '(:a)): keyword argument's value is missing: (:a) in (:a)")))

;; apply of what cannot be applied: the arguments shown are the applied ones
(define (apply-list-of x l) (apply x l))
(check 'non-applicable-by-apply
       (lambda ()
         (map error-message
              (list (lambda () (apply 1 '()))
                    (lambda () (apply 1))
                    (lambda () (apply 1 2 '(3)))
                    (lambda () (apply #\a '(1 2)))
                    (lambda () (apply-list-of 1 '(1 2)))
                    (lambda () (apply 1 2))
                    (lambda () (apply '() '(1))))))
       '((syntax-error "attempt to apply an integer 1 to () in (apply 1 '())?")
         (syntax-error "attempt to apply an integer 1 to () in (apply 1)?")
         (syntax-error "attempt to apply an integer 1 to (2 3) in (apply 1 2 '(3))?")
         (syntax-error "attempt to apply a character #\\a to (1 2) in (apply #\\a '(1 2))?")
         (syntax-error "attempt to apply an integer 1 to (1 2) in (apply x l)?")
         (syntax-error "attempt to apply an integer 1 to (2) in (apply 1 2)?")
         (syntax-error "attempt to apply nil to (1) in (apply '() '(1))?")))

;; a method that stands in for a built-in, and call-with-exit's procedure,
;; are named by the call of the built-in, whether its arguments ran through
;; the evaluator (a first run) or not
(check 'method-and-exit-procedure-errors
       (lambda ()
         (map error-message
              (list (lambda () (car (openlet (inlet 'car 5))))
                    (lambda () (car (openlet (inlet 'car (lambda () 1)))))
                    (lambda () (call-with-exit (lambda () 1)))
                    (lambda () (call-with-exit (lambda (a b) 1))))))
       '((syntax-error "attempt to apply an integer 5 to ((inlet 'car 5)) in (car (openlet (inlet 'car 5)))?")
         (wrong-number-of-args "(car (openlet (inlet 'car (lambda () 1)))): too many arguments: ((lambda () ...) (inlet 'car #<lambda ()>))")
         (wrong-number-of-args "(call-with-exit (lambda () 1)): too many arguments: ((lambda () ...) #<goto>)")
         (wrong-number-of-args "(call-with-exit (lambda (a b) 1)): not enough arguments: ((lambda (a b) ...) #<goto a>)")))

(finish)
