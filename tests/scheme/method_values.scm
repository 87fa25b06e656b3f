;; Several values from Scheme code that a C function runs inside a step: an
;; open object's method standing in for a built-in (a closure, or values
;; itself), a let's fallbacks, a hash table's equality function, sort!'s
;; comparator, a typer. The values reach the consumer of the built-in's call
;; as the general path delivers them: spliced into a call's arguments,
;; refused by a binding, a set! or a do step, the first one read by a test.
;; Each case defines a function whose body is the consumer, calls it twice,
;; and runs the consumer once more in a let; all three give one result.

(load "lib/check.scm")

(define (open-object . vals)
  (let ((m (lambda args (apply values vals))))
    (openlet (inlet 'car m 'abs m '+ m 'length m 'vector-ref m 'let-ref-fallback m))))
(define o12 (open-object 1 2))
(define of2 (open-object #f 2))
(define (g2 a b) (list 'g2 a b))
(define (g1 a) (list 'g1 a))

(define (substitute tree old new)
  (cond ((eq? tree old) new)
        ((pair? tree) (cons (substitute (car tree) old new) (substitute (cdr tree) old new)))
        (else tree)))

;; The case's body: f's body is the consumer, x its parameter; the results
;; of (f O) twice and of the consumer in a let, errors as their type.
(define (consumer-case consumer object)
  (eval `(lambda ()
           (define (f x) ,consumer)
           (object->string
            (list (catch #t (lambda () (f ,object)) (lambda (type info) type))
                  (catch #t (lambda () (f ,object)) (lambda (type info) type))
                  (catch #t (lambda () (let ((x ,object)) ,consumer)) (lambda (type info) type)))))))

(define (want-thrice text) (string-append "(" text " " text " " text ")"))

;; ---- the table: the built-ins whose method runs, X in the consumers ----
(define calls '((car x) (abs x) (+ x 1) (length x) (vector-ref x 0) (x 'zz) (let-ref x 'zz)))

;; (consumer object result): the method gives 1 2 (o12) or #f 2 (of2)
(define consumers
  '(((list X) o12 "(1 2)")
    ((list X 3) o12 "(1 2 3)")
    ((list 3 X 4) o12 "(3 1 2 4)")
    ((+ X 10) o12 "13")
    ((list (list X) 3) o12 "((1 2) 3)")
    ((car (list X 3)) o12 "1")
    ((+ 1 (* X 2)) o12 "5")
    ((let ((a X)) a) o12 "syntax-error")
    ((let ((a X) (b 1)) (list a b)) o12 "syntax-error")
    ((let ((a X) (b 1) (c 2)) (list a b c)) o12 "syntax-error")
    ((let* ((b 0) (a X)) a) o12 "syntax-error")
    ((let ((a 0)) (set! a X) a) o12 "syntax-error")
    ((if X 'y 'n) of2 "n")
    ((cond (X 'y) (else 'n)) of2 "n")
    ((list (cond (X) (else 'n))) o12 "(1 2)")
    ((case X ((#f) 'f) (else 'e)) of2 "f")
    ((and X 'y) of2 "#f")
    ((list (and 'a X)) o12 "(1 2)")
    ((or X 'n) of2 "2")
    ((when X 'y) of2 "#<unspecified>")
    ((not X) of2 "wrong-number-of-args")
    ((g2 X) o12 "(g2 1 2)")
    ((g1 X) o12 "wrong-number-of-args")
    ((do ((i 0 (+ i 1)) (a 0 X)) ((= i 2) a)) o12 "syntax-error")
    ((let ((r #f)) (do ((i 0 (+ i 1))) ((= i 2) r) (set! r (list X)))) o12 "(1 2)")
    ((let loop ((i 0) (a ())) (if (< i 2) (loop (+ i 1) (list X)) a)) o12 "(1 2)")
    ((let loop ((a X)) a) o12 "syntax-error")
    ((let loop ((a X) (b 2)) (list a b)) o12 "syntax-error")
    ((let loop ((i 0)) (cond ((> i 3) i) (X (loop (+ i 10))) (else (loop (+ i 1))))) of2 "4")
    ((let rec ((n 3)) (if (= n 0) 0 (+ X (rec (- n 1))))) o12 "9")
    ((list (begin 0 X)) o12 "(1 2)")
    ((list X X) o12 "(1 2 1 2)")))

(define (check-consumers table)
  (for-each
   (lambda (c)
     (for-each
      (lambda (call)
        (let ((consumer (substitute (car c) 'X call)))
          (check consumer (consumer-case consumer (cadr c)) (want-thrice (caddr c)))))
      calls))
   table))
(check-consumers consumers)

;; ---- consumers that compute the call in place, as one of their operands:
;; a constant, a symbol or a list element beside it, a type test of it, an
;; index or a value stored, a let-temporarily value, and of two tests of
;; one variable, the list of map and for-each of a lambda written in place
;; (olists's method gives two lists) ----
(define olists (open-object (list 1) (list 2)))
(define gtmp 0)
(define in-place-consumers
  '(((list X 'r) o12 "(1 2 r)")
    ((list 'r X) o12 "(r 1 2)")
    ((memq X '(1 2)) o12 "wrong-number-of-args")
    ((eq? X 'r) o12 "wrong-number-of-args")
    ((equal? X '(1 2)) o12 "wrong-number-of-args")
    ((+ X '5) o12 "8")
    ((cons X 'r) o12 "wrong-number-of-args")
    ((cons 'r X) o12 "wrong-number-of-args")
    ((pair? X) o12 "wrong-number-of-args")
    ((if (pair? X) 'y 'n) o12 "wrong-number-of-args")
    ((if (car X) 'y 'n) o12 "wrong-number-of-args")
    ((string-ref "abc" X) o12 "wrong-number-of-args")
    ((let ((v (vector 1 2 3))) (v X)) o12 "syntax-error")
    ((let ((v (vector 1 2 3))) (set! (v 0) X) v) o12 "wrong-number-of-args")
    ((let-temporarily ((gtmp X)) gtmp) o12 "syntax-error")
    ((and X (abs x)) of2 "#f")
    ((or X (abs x)) of2 "2")
    ((map (lambda (a b) (list a b)) X) olists "((1 2))")
    ((for-each (lambda (a b) (set! gtmp (list a b))) X) olists "#<unspecified>")))
(check-consumers in-place-consumers)

;; f's body is the call itself: its values are f's values, spliced where f's
;; call is an argument
(for-each
 (lambda (call)
   (check (list 'body call)
          (eval `(lambda ()
                   (define (f x) ,call)
                   (object->string (list (f o12) (list (f o12)) (vector 0 (f o12))))))
          "(1 2 (1 2) #(0 1 2))"))
 calls)

;; ---- a method that is values itself: the built-in's arguments are the
;; values ----
(define ov (openlet (inlet '+ values 'abs values 'vector-ref values)))
(define value-method-consumers
  '(((list X 3) "(OV 1 3)")
    ((list 3 X) "(3 OV 1)")
    ((let ((a X)) a) "syntax-error")
    ((if (vector-ref x #f) 'y 'n) "y")
    ((list (abs x)) "(OV)")))
(for-each
 (lambda (c)
   (let ((consumer (substitute (car c) 'X '(+ x 1))))
     (check consumer (consumer-case consumer 'ov)
            (want-thrice (let loop ((text (cadr c)) (out ""))
                           (cond ((= (length text) 0) out)
                                 ((and (>= (length text) 2) (string=? (substring text 0 2) "OV"))
                                  (loop (substring text 2) (string-append out (object->string ov))))
                                 (else (loop (substring text 1) (string-append out (substring text 0 1))))))))))
 value-method-consumers)

;; ---- an evaluator that keeps a value in a frame of its own while the
;; method runs takes its own value back ----
(define vec7 (vector 7))
(check 'own-frame (consumer-case '(list (vector-ref vec7 0) (car x)) 'o12) (want-thrice "(7 1 2)"))
(check 'own-frame-two (consumer-case '(list (car x) (vector-ref vec7 0) (car x)) 'o12) (want-thrice "(1 2 7 1 2)"))

;; ---- a let's fallbacks: let-ref-fallback's values are the reference's,
;; let-set-fallback's the assignment's ----
(define fallbacks
  (openlet (inlet 'a 1
                  'let-ref-fallback (lambda (e s) (values s 2))
                  'let-set-fallback (lambda (e s v) (values v s)))))
(check 'fallbacks
       (lambda ()
         (list (list (let-ref fallbacks 'zz) 3)
               (list (fallbacks 'zz))
               (list (let-set! fallbacks 'zz 5) 3)
               (catch #t (lambda () (let ((b (fallbacks 'zz))) b)) (lambda (type info) type))))
       '((zz 2 3) (zz 2) (5 zz 3) syntax-error))

;; ---- C functions that read a value as a test take the first value ----
(define eq-table (make-hash-table 8 (cons (lambda (a b) (values (= a b) 'x)) (lambda (x) 0))))
(hash-table-set! eq-table 1 'one)
(hash-table-set! eq-table 2 'two)
(check 'hash-table-equality
       (lambda () (list (list (hash-table-ref eq-table 1) 3) (hash-table-ref eq-table 2) (hash-table-ref eq-table 5)))
       '((one 3) two #f))
(check 'sort-comparators
       (lambda ()
         (list (sort! (list 3 1 2) (lambda (a b) (values (< a b) #t)))
               (sort! (vector 3 1 2) (lambda (a b) (values (> a b) #t)))
               (sort! (list 3 1 2) (lambda (a b) (display "") (values (< a b) #t)))))
       '((1 2 3) #(3 2 1) (1 2 3)))
(define (symbolish? x) (values (symbol? x) #t))
(check 'typers
       (lambda ()
         (let ((t (make-hash-table 8 eq? (cons symbolish? #t)))
               (v (make-vector 2 'a symbolish?)))
           (list (catch #t (lambda () (hash-table-set! t 1 'one)) (lambda (type info) type))
                 (hash-table-set! t 'k 'v)
                 (catch #t (lambda () (vector-set! v 0 1)) (lambda (type info) type))
                 (vector-set! v 1 'b))))
       '(wrong-type-arg v wrong-type-arg b))

;; ---- the recursion engine's combining call: its operand's head rebound
;; during the run (by a hash table's equality function) to a procedure
;; that gives several values ----
(define rebind-table
  (make-hash-table 8 (cons (lambda (a b) (if (= a 2) (set! rebound (lambda (x) (values #f x)))) (= a b))
                           (lambda (x) 0))))
(hash-table-set! rebind-table 0 #t)
(define rebound abs)
(define (rebound-recursion n) (if (hash-table-ref rebind-table n) () (list (rebound n) (rebound-recursion (- n 1)))))
(check 'recursion-rebound
       (lambda ()
         (set! rebound abs)
         (let ((r1 (rebound-recursion 3)))
           (set! rebound abs)
           (list r1 (rebound-recursion 3))))
       '((3 (#f 2 (#f 1 ()))) (3 (#f 2 (#f 1 ())))))

(finish)
