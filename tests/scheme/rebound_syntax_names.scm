;; A special form's name whose top-level binding is set to a procedure: the
;; forms it leads are calls from then on, those that already ran as the
;; special form too, until the binding holds the syntax again.

(load "lib/check.scm")

(define rebound (lambda args (cons 0 args)))
(define (attempt f) (catch #t (lambda () (f 1)) (lambda (type info) type)))

;; (name form want): f and g run form with x bound to 1; f runs before the
;; name is rebound (its form has run as the special form), g first while it
;; is; then both run after the binding is back. want is (f's value, the two
;; values while rebound, and the two after).
(define rebindings
  '((if (if x 2 3) (2 ((0 1 2 3) (0 1 2 3)) 2 2))
    (when (when x 2) (2 ((0 1 2) (0 1 2)) 2 2))
    (unless (unless (not x) 2) (2 ((0 #f 2) (0 #f 2)) 2 2))
    (and (and x 2) (2 ((0 1 2) (0 1 2)) 2 2))
    (or (or #f x) (1 ((0 #f 1) (0 #f 1)) 1 1))
    (begin (begin x 2) (2 ((0 1 2) (0 1 2)) 2 2))
    (cond (cond (list x)) (1 ((0 (1)) (0 (1))) 1 1))
    (case (case x ((1) 2)) (2 (syntax-error syntax-error) 2 2))
    (let (let () x) (1 ((0 () 1) (0 () 1)) 1 1))
    (let* (let* () x) (1 ((0 () 1) (0 () 1)) 1 1))
    (letrec (letrec () x) (1 ((0 () 1) (0 () 1)) 1 1))
    (do (do () (x 2)) (2 (syntax-error syntax-error) 2 2))
    (with-baffle (with-baffle x) (1 ((0 1) (0 1)) 1 1))
    (quote (quote x) (x ((0 1) (0 1)) x x))))

(define (substitute tree name form)
  (cond ((eq? tree 'NAME) name)
        ((eq? tree 'FORM) form)
        ((pair? tree) (cons (substitute (car tree) name form) (substitute (cdr tree) name form)))
        (else tree)))

(for-each
 (lambda (r)
   (check (car r)
          (eval (substitute '(lambda ()
                               (define (f x) FORM)
                               (define (g x) FORM)
                               (list (attempt f)
                                     (let-temporarily ((NAME rebound)) (list (attempt f) (attempt g)))
                                     (attempt f)
                                     (attempt g)))
                            (car r) (cadr r)))
          (caddr r)))
 rebindings)

;; the issue's program: when set to a procedure after the function ran
(define when-syntax when)
(check 'when-set-after-its-form-ran
       (lambda ()
         (define (g1 i) (when (odd? i) 'o))
         (let ((before (list (g1 1) (g1 1))))
           (set! when (lambda (a b) (list 'W a b)))
           (let ((after (list (g1 1) (g1 1) (when #t 'x))))
             (set! when when-syntax)
             (list before after (g1 1)))))
       '((o o) ((W #t o) (W #t o) (W #t x)) o))

;; quote set to a procedure: every quote form is a call until it is back
(define quote-syntax quote)
(check 'quote-set-to-a-procedure
       (lambda ()
         (define (q x) (list 'x x (vector 'x)))
         (let ((before (q 1)))
           (set! quote rebound)
           (let ((during (q 1)))
             (set! quote quote-syntax)
             (list before during (q 1)))))
       '((x 1 #(x)) ((0 1) 1 #((0 1))) (x 1 #(x))))

(finish)
