;; deriv (a cond on the operator) and dderiv (a table of derivers) of a
;; polynomial, each checked by evaluating the derivative at a point.
(load "lib.scm")

(define (deriv a)
  (cond ((not (pair? a)) (if (eq? a 'x) 1 0))
        ((eq? (car a) '+) (cons '+ (map deriv (cdr a))))
        ((eq? (car a) '-) (cons '- (map deriv (cdr a))))
        ((eq? (car a) '*)
         (list '* a (cons '+ (map (lambda (a) (list '/ (deriv a) a)) (cdr a)))))
        ((eq? (car a) '/)
         (list '- (list '/ (deriv (cadr a)) (caddr a))
               (list '/ (cadr a) (list '* (caddr a) (caddr a) (deriv (caddr a))))))
        (else (error 'deriv "no derivative of ~A" (car a)))))

(define table (make-hash-table))
(define (dderiv a)
  (if (not (pair? a))
      (if (eq? a 'x) 1 0)
      (let ((f (hash-table-ref table (car a))))
        (if f (f a) (error 'dderiv "no derivative of ~A" (car a))))))
(hash-table-set! table '+ (lambda (a) (cons '+ (map dderiv (cdr a)))))
(hash-table-set! table '- (lambda (a) (cons '- (map dderiv (cdr a)))))
(hash-table-set! table '* (lambda (a) (list '* a (cons '+ (map (lambda (a) (list '/ (dderiv a) a)) (cdr a))))))

(define (value e env)
  (cond ((number? e) e)
        ((symbol? e) (cdr (assq e env)))
        (else (let ((args (map (lambda (x) (value x env)) (cdr e))))
                (apply (case (car e) ((+) +) ((-) -) ((*) *) ((/) /)) args)))))

;; f = 3x^2 + ax^2 + bx + 5, f' = 6x + 2ax + b: 28 at x=2, a=3, b=4
(define f '(+ (* 3 x x) (* a x x) (* b x) 5))
(define env '((x . 2) (a . 3) (b . 4)))
(expect 'deriv (value (deriv f) env) 28)
(expect 'dderiv (value (dderiv f) env) 28)
(expect 'deriv-again (let loop ((i 0) (r #f)) (if (= i 50) (equal? r (dderiv f)) (loop (+ i 1) (deriv f)))) #t)
(expect 'deriv-error (catch #t (lambda () (deriv '(sqrt x))) (lambda (t i) t)) 'deriv)
