;; Several values that C code meets never become data a program holds: an
;; open object's append method (in every argument position, and behind
;; apply), map and for-each calling a C function whose method gives values
;; or walking an iterator over a procedure that gives them, and a variable's
;; setter that gives them to set!, define, let-temporarily, let-set! and the
;; stores that go through a slot's setter. Each gives what the same program
;; gives with a lambda in place of the C function: the values spliced into a
;; call, gathered by map one by one, or refused as an assignment or a
;; definition refuses several values.

(load "lib/check.scm")

(define o (let ((m (lambda args (values 1 #f 3)))) (openlet (inlet 'append m 'abs m '+ m 'format m))))
(define (as-lambda . args) (values 1 #f 3))
(define format-too format) ; called by another name, format runs on a copy of its arguments

;; ---- append, apply and format hand a method's values on, as a lambda would ----
(for-each
 (lambda (row)
   (check (car row) (eval `(lambda () ,(cadr row))) (caddr row)))
 '((append-second (list 3 (append '(1) o) 4) (3 1 #f 3 4))
   (append-after-nil (list 3 (append () o) 4) (3 1 #f 3 4))
   (append-third (list 3 (append '(1) '(2) o) 4) (3 1 #f 3 4))
   (append-after-nils (list 3 (append () () o) 4) (3 1 #f 3 4))
   (append-lambda (list 3 (as-lambda '(1) o) 4) (3 1 #f 3 4))
   (apply-rest (list 'a (apply abs o ()) 'b) (a 1 #f 3 b))
   (apply-spread (list 'a (apply + 1 (list o)) 'b) (a 1 #f 3 b))
   (format-method (catch #t (lambda () (list 'a (format-too o 1) 'b)) (lambda (type info) type)) (a 1 #f 3 b))))

;; string's method answers for the arguments from the object on: its values
;; are joined one by one, as string-append of them would join them
(check 'string-method
       (lambda ()
         (let ((s (openlet (inlet 'string (lambda args (values "b" "c"))))))
           (list (string #\a s) (string s))))
       '("abc" "b" "c"))

;; ---- a reader function of *#readers* gives no datum of several values ----
(check 'sharp-reader
       (lambda ()
         (let-temporarily ((*#readers* (list (cons #\x (lambda (s) (values 1 2))))))
           (list (error-message (lambda () (with-input-from-string "(a #xyz b)" read)))
                 (error-of (lambda () (string->number "#xyz"))))))
       '((bad-result "#xyz reader function returned several values: (values 1 2)") bad-result))

;; ---- map and for-each: a C function's values, and an iterator's ----
;; (stepper step ...): an iterator whose steps give (apply values step)
(define (stepper . steps)
  (make-iterator (let ((+iterator+ #t))
                   (lambda ()
                     (if (null? steps)
                         #<eof>
                         (let ((step (car steps)))
                           (set! steps (cdr steps))
                           (apply values step)))))))

(for-each
 (lambda (row)
   (check (car row) (eval `(lambda () ,(cadr row))) (caddr row)))
 '((map-method (map abs (list o o)) (1 #f 3 1 #f 3))
   (map-method-second (map + '(1) (list o)) (1 #f 3))
   (map-method-lambda (map (lambda (x) (abs x)) (list o)) (1 #f 3))
   (map-c-iterator (map list (stepper '(1 9) '(2 9))) ((1 9) (2 9)))
   (map-c-two (map + (stepper '(1 9) '(2 9)) '(1 2)) (11 13))
   (map-c-arity (error-of (lambda () (map abs (stepper '(1 9))))) wrong-number-of-args)
   (map-closure-iterator (map (lambda (a . r) (cons a r)) (stepper '(1 9) '(2 9)) '(x y)) ((1 9 x) (2 9 y)))
   (map-rest-iterator (map (lambda args args) (stepper '(1 9) '(2))) ((1 9) (2)))
   (map-one-parameter (error-of (lambda () (map (lambda (x) x) (stepper '(1 9))))) wrong-number-of-args)
   (for-each-c-iterator (let ((v (make-vector 3 #f)))
                          (for-each vector-fill! (list v v) (stepper '(x 1 2) '(y 0 1)))
                          v)
                        #(y x #f))
   (for-each-closure-iterator (let ((r ()))
                                (for-each (lambda (a . b) (set! r (cons (cons a b) r))) (stepper '(1 9) '(2 9)))
                                r)
                              ((2 9) (1 9)))
   (for-each-one-parameter (error-of (lambda () (for-each (lambda (x) x) (stepper '(1 9)))))
                           wrong-number-of-args)))

;; ---- a setter's values are refused, and nothing is stored ----
;; set-global is a global with a setter giving its value and 9; set-by-values
;; has values itself as its setter, which gives the name and value (and the
;; let, when it takes one) as values
(define set-global 1)
(set! (setter 'set-global) (lambda (name v) (values v 9)))
(define set-by-values 1)
(set! (setter 'set-by-values) values)
(define (local-with-setter)
  (let ((e (inlet 'a 1)))
    (set! (setter 'a e) (lambda (name v) (values v 9)))
    e))

(for-each
 (lambda (row)
   (check (car row) (eval `(lambda () (list ,(cadr row) set-global set-by-values))) (list (caddr row) 1 1)))
 '((set-values (error-message (lambda () (set! set-global 5)))
               (syntax-error "set!: can't set set-global to (values 5 9)"))
   (define-values (error-message (lambda () (with-let (rootlet) (define set-global 5))))
                  (syntax-error "define: more than one value: (define set-global (values 5 9))"))
   (let-temporarily-values (error-message (lambda () (let-temporarily ((set-global 6)) set-global)))
                           (syntax-error "set!: can't set set-global to (values 6 9)"))
   (let-set-values (error-message (lambda () (let-set! (rootlet) 'set-global 7)))
                   (syntax-error "set!: can't set set-global to (values 7 9)"))
   (set-by-values (error-of (lambda () (set! set-by-values 5))) syntax-error)
   (define-by-values (error-of (lambda () (with-let (rootlet) (define set-by-values 5)))) syntax-error)
   (let-temporarily-by-values (error-of (lambda () (let-temporarily ((set-by-values 6)) set-by-values)))
                              syntax-error)
   (let-set-by-values (error-of (lambda () (let-set! (rootlet) 'set-by-values 7))) syntax-error)))

;; the stores into a local slot that go through its setter
(for-each
 (lambda (row)
   (check (car row)
          (eval `(lambda ()
                   (let ((e (local-with-setter)))
                     (list (error-message (lambda () ,(cadr row))) (e 'a)))))
          (list (caddr row) 1)))
 '((local-set (with-let e (set! a 5)) (syntax-error "set!: can't set a to (values 5 9)"))
   (local-let-set (let-set! e 'a 5) (syntax-error "set!: can't set a to (values 5 9)"))
   (local-fill (fill! e 3) (syntax-error "set!: can't set a to (values 3 9)"))))

;; a setter that gives several values for the old value alone: the restore
;; at the end of let-temporarily refuses them, after the body ran
(check 'restore-values
       (lambda ()
         (let ((e (inlet 'r 1)))
           (set! (setter 'r e) (lambda (name v) (if (eqv? v 1) (values v 9) v)))
           (list (error-message (lambda () (with-let e (let-temporarily ((r 6)) r)))) (e 'r))))
       '((syntax-error "set!: can't set r to (values 1 9)") 6))

(finish)
