;; The let-relative rewrites of a function's forms (nested calls on its first
;; parameters, the and of three pair tests) are read by the rewritten
;; evaluators, while the forms' own steps run them whenever a self recursion
;; or a self tail loop is declined: called through a rebound name, or the name
;; rebound to a C function. Each way gives what the test gives when evaluated
;; fresh, for a true and a false test and for an error.

(load "lib/check.scm")

(define gv (vector 0 1 2 3))
(define gw (vector 3 2 1 0))

;; Evaluated fresh in a let of the parameters: the value or the error.
(define (fresh-value params test args)
  (catch #t
    (lambda () (eval `(let ,(map list params (map (lambda (a) (list 'quote a)) args)) ,test) (curlet)))
    (lambda (type info) type)))

;; A recursion (r), a tail loop (t) and a one-form body (b) over test, made
;; through eval; their results called directly, through a rebound name (the
;; engines decline), with the name bound to list, and back. Every run should
;; give (if test 0 3) for r, (if test 3 0) for t, and test's value for b.
(define (shape-runs params test args)
  (let ((e (sublet (curlet) 'gv gv 'gw gw)))
    (eval `(begin
             (define (r ,@params n) (if (= n 0) 0 (if ,test (r ,@params (- n 1)) (+ 1 (r ,@params (- n 1))))))
             (define (t ,@params n acc) (if (= n 0) acc (t ,@params (- n 1) (if ,test (+ acc 1) acc))))
             (define (b ,@params) ,test)
             (define r-kept r)
             (define t-kept t))
          e)
    (let ((run (lambda (form)
                 (catch #t (lambda () (eval form e)) (lambda (type info) type))))
          (quoted (map (lambda (a) (list 'quote a)) args)))
      (let* ((direct (list (run `(r ,@quoted 3)) (run `(t ,@quoted 3 0)) (run `(b ,@quoted))))
             (caller (begin (eval `(define (caller) (list (r ,@quoted 3) (t ,@quoted 3 0) (b ,@quoted))) e)
                            (list (run '(caller)) (run '(caller)))))
             (rebound (begin (eval '(set! r (lambda args (apply r-kept args))) e)
                             (eval '(set! t (lambda args (apply t-kept args))) e)
                             (list (run `(r-kept ,@quoted 3)) (run `(t-kept ,@quoted 3 0)) (run '(caller)))))
             (to-list (begin (eval '(set! r list) e)
                             (eval '(set! t list) e)
                             (list (run `(r-kept ,@quoted 3)) (run `(t-kept ,@quoted 3 0)))))
             (back (begin (eval '(set! r r-kept) e)
                          (eval '(set! t t-kept) e)
                          (run '(caller)))))
        (list direct caller rebound to-list back)))))

;; What shape-runs gives when every run agrees with v, the fresh value of
;; the test (an error's type when it raised one). With the name bound to
;; list, the first level's self call gives its arguments as a list.
(define (expected args v)
  (if (symbol? v)
      (list (list v v v) (list v v) (list v v v) (list v v) v)
      (let* ((rv (if v 0 3)) (tv (if v 3 0)) (c (list rv tv v)))
        (list c (list c c) (list rv tv c)
              (list (if v (append args '(2)) 'wrong-type-arg) (append args (list 2 (if v 1 0))))
              c))))

(define shapes
  ;; (parameters test true-args false-args)
  '(((x y z) (pair? (abs (car x))) ((-1) 2 (3)) (a 2 (3)))
    ((x y z) (abs (car x)) ((-1) 2 (3)) (a 2 (3)))
    ((x y z) (eq? (car x) y) ((a) a (3)) ((b) a (3)))
    ((y x z) (eq? (car x) y) (a (a) (3)) (a (b) (3)))
    ((x y z) (memq (car x) '(a b)) ((a) 2 (3)) ((c) 2 (3)))
    ((x y z) (= (length x) 2) ((1 2) 2 (3)) ((1) 2 (3)))
    ((x y z) (eq? (car x) (car x)) ((a) 2 (3)) (a 2 (3)))
    ((x y z) (eq? (car x) (car y)) ((a) (a) (3)) ((b) (a) (3)))
    ((x y z) (equal? (car x) (car z)) ((a) 2 (a)) ((b) 2 (a)))
    ((x y z) (= (car z) (+ x y)) (1 2 (3)) (2 2 (3)))
    ((x y z) (= (car z) (- x y)) (5 2 (3)) (2 2 (3)))
    ((x y z) (eq? (+ y x) 3) (1 2 (3)) (2 2 (3)))
    ((x y z) (eqv? (vector-ref gv (vector-ref gw x)) 2) (1 2 (3)) (2 2 (3)))
    ((x y z) (and (pair? x) (pair? (cdr x)) (null? (cddr x))) ((1 2) 2 (3)) ((1 2 3) 2 (3)))
    ((x y z) (and (pair? x) (pair? (cdr x)) (pair? (cddr x))) ((1 2 3) 2 (3)) ((1 2) 2 (3)))
    ((x y z) (char=? (string-ref x 0) #\a) ("ab" 2 (3)) ("ba" 2 (3)))
    ((x y z) (memq 'b x) ((a b) 2 (3)) ((a) 2 (3)))
    ((x y z) (zero? (remainder x 3)) (9 2 (3)) (10 2 (3)))
    ((x y z) (not (< y x)) (1 2 (3)) (3 2 (3)))
    ((x y z) (= (remainder (car x) y) 0) ((4) 2 (3)) ((5) 2 (3)))
    ((y x z) (= (remainder (car x) y) 0) (2 (4) (3)) (2 (5) (3)))
    ((x y z) (> (- (length x) 1) 0) ((1 2) 2 (3)) ((1) 2 (3)))
    ((x y z) (pair? (cons (car x) y)) ((1) 2 (3)) (1 2 (3)))))

(for-each
 (lambda (shape)
   (let ((params (car shape)) (test (cadr shape)))
     (for-each
      (lambda (args)
        (let ((v (fresh-value params test args)))
          (check (list test args)
                 (lambda () (shape-runs params test args))
                 (expected args v))))
      (cddr shape))))
 shapes)

(finish)
