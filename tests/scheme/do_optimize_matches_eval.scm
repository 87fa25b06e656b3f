;; Do forms compiled whole: zv-optimize of a do form (or of a form holding
;; one) must give what eval gives for the same form in the same let, output
;; and errors included, and #<undefined> where nothing compiles (always
;; without the optimizer). A loop whose chains bail part way finishes on the
;; general path without running any part twice.

(load "lib/check.scm")
(load "lib/compiled_output.scm")

(define big (*zv* 'most-positive-fixnum))

(check 'do-table
       (lambda ()
         (faults
          `(;; no variables, no body
            (((k 0)) (do () ((= k 5) k) (set! k (+ k 1))) #t)
            (() (do () (#t)) #t)
            (((k 0)) (do ((i 0 (+ i 1))) ((= i 4) i)) #t)
            ;; parallel steppers: each step sees the previous pass
            (() (do ((i 0 (+ i 1)) (j 0 i)) ((= i 3) j)) #t)
            (() (do ((a 1 b) (b 2 a) (n 0 (+ n 1))) ((= n 3) (list a b))) #t)
            (() (do ((i 0 (+ i 1)) (lst () (cons i lst))) ((= i 3) lst)) #t)
            ;; counting up and down, float counters
            (((n 10)) (do ((i 0 (+ i 1)) (s 0 (+ s i))) ((= i n) s)) #t)
            (() (do ((i 10 (- i 1)) (acc () (cons i acc))) ((= i 0) acc)) #t)
            (() (do ((i 0 (+ i 2)) (s 0 (+ s i))) ((>= i 11) (list i s))) #t)
            (() (do ((x 0.0 (+ x 0.5)) (s 0.0 (+ s x))) ((>= x 2.0) s)) #t)
            (((n 3)) (do ((i 5 (+ i 1))) ((>= i n) i)) #t)
            ;; list walks
            (() (do ((x '(1 2 3) (cdr x)) (s 0 (+ s (car x)))) ((null? x) s)))
            (() (do ((x '(1 2 3) (cdr x)) (s () (cons (car x) s))) ((null? x) s)) #t)
            (() (do ((x '(1 2 . 3) (cdr x))) ((null? x)) (car x)) #t)
            (() (do ((x '(1 2 . 3) (cdr x)) (n 0 (+ n 1))) ((not (pair? x)) (list x n))) #t)
            ;; results and none: without results the loop gives its test's value
            (((lst '(b c a d))) (do ((x lst (cdr x))) ((and (eq? (car x) 'a) x))) #t)
            (() (do ((i 0 (+ i 1))) ((= i 2) 'a 'b (* i 10))) #t)
            (() (do ((i 0 (+ i 1))) ((= i 3)) (display i)) #t)
            (() (do ((i 0 (+ i 1))) ((= i 3) (display "end") i) (display i) (display ",")) #t)
            ;; a body that assigns a stepper
            (() (do ((i 0 (+ i 1))) ((>= i 5) i) (set! i (+ i 1))) #t)
            ;; stores in the body
            (((v (make-vector 4 0))) (do ((i 0 (+ i 1))) ((= i 4) v) (vector-set! v i (* i i))) #t)
            (((v (make-vector 3 0))) (do ((i -2 (+ i 1))) ((= i 3) v) (vector-set! v i 1)))
            (((v (make-vector 3 0))) (do ((i 0 (+ i 1))) ((= i 5) v) (vector-set! v i 1)))
            ;; errors from the parts, as the general loop raises them
            (() (do ((i 0 (+ i 1))) ((= i undefined-n))))
            (() (do ((i 0 (+ i 1))) ((= i 3) (car i))) #t)
            (() (do ((i 'a (+ i 1))) ((= i 3) i)))
            ;; the checker's errors: nothing compiles, eval raises
            (() (do ((i 0 (+ i 1)) (i 1)) ((= i 3))) #f)
            (() (do ((i)) ((= i 3))) #f)
            (() (do ((i 0 (+ i 1) 2)) ((= i 3))) #f)
            (() (do ((pi 0 (+ pi 1))) ((= pi 3))) #f)
            (() (do ((i 0 (+ i 1))) ((= i 2) => car)) #f)
            ;; an initial value's type that the step changes: refused
            (() (do ((x 0 1.5) (n 0 (+ n 1))) ((= n 2) x)) #f)
            ;; a do inside compiled forms
            (((n 4)) (when (> n 0) (do ((i 0 (+ i 1)) (s 0 (+ s i))) ((= i n) s))) #t)
            (((n 4)) (if (> n 0) (do ((i 0 (+ i 1)) (s () (cons i s))) ((= i n) s)) 'none) #t)
            (((n 3)) (when (> n 0) (display "!") (do ((i 0 (+ i 1))) ((= i n)) (display i))))
            (((n 3)) (when (> n 0) (do ((i 0 (+ i 1))) ((= i n)) (display i))) #t)
            (((n 3)) (do ((i 0 (+ i 1)) (m () (cons (do ((j 0 (+ j 1)) (s 0 (+ s j))) ((= j i) s)) m))) ((= i n) m))
             #t))))
       ())

;; A pass that bails part way (an integer sum leaving the fixnums, a
;; variable changing kind) finishes on the general path: each store and
;; each output happens once, in order.
(check 'bails-part-way
       (lambda ()
         (faults
          `((((v (make-vector 4 0)))
             (do ((i 0 (+ i 1)) (k (- big 2) (+ k 1))) ((= i 4) v) (vector-set! v i (- k big))) #t)
            (() (do ((i 0 (+ i 1)) (k (- big 2) (+ k 1))) ((= i 4) k) (display i) (display k) (newline)) #t)
            (() (do ((i 0 (+ i 1)) (x 0 (+ x 1))) ((= i 3) x) (if (= i 1) (set! x 1.5))))
            (((v (make-vector 3 0)) (k 0))
             (do ((i 0 (+ i 1))) ((= i 3) (list v k)) (display i) (vector-set! v i (+ k big)) (set! k (+ k 1)))
             #t)
            (() (do ((i 0 (+ i 1)) (acc 1 (* acc 1000000))) ((= i 5) acc)) #t))))
       ())

;; The loop's let and the values it holds live through collections while
;; the loop runs, and a counter the body keeps is an ordinary integer.
(check 'collections-and-kept-counters
       (lambda ()
         (let ((r (zv-optimize (list '(do ((i 0 (+ i 1)) (l () (cons (make-string 3 #\a) l))) ((= i 100000) (length l)))))))
           (list (if compiling r 100000)
                 (let ((keep ()))
                   (let ((r (zv-optimize (list '(do ((i 0 (+ i 1))) ((= i 3) i) (set! keep (cons i keep)))))))
                     (list r keep))))))
       (if compiling
           '(100000 (3 (2 1 0)))
           '(100000 (#<undefined> ()))))

(finish)
