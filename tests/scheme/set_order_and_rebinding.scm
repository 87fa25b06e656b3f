;; (set! (obj index) value): the index is evaluated first, then the value,
;; and only then is the assignment judged (immutable object, index, value
;; kind). The order shows in side effects of the index and the value, and in
;; which error wins when both fail. A table over target kinds, index cases and
;; value cases, in a function body, in do bodies of one and of two forms and
;; in a loop of two steppers; each made fresh and run twice, so the first run
;; and the stored operations are both held to it. Then do bodies of two forms
;; whose built-ins are rebound after they ran.

(load "lib/check.scm")

(define order-log '())
(define (note tag v) (set! order-log (cons tag order-log)) v)
(define (outcome thunk) (catch #t thunk (lambda (type info) type)))

;; The set! form in each context. obj, idx (1.5), bad (a byte vector), k (0)
;; and m (5) are bound in all of them; m is the second stepper of the last.
(define (in-context ctx form)
  (case ctx
    ((body) `(let ((k 0) (m 5)) ,form))
    ((do-one) `(do ((k 0 (+ k 1)) (m 5)) ((= k 1) obj) ,form))
    ((do-two) `(do ((k 0 (+ k 1)) (m 5)) ((= k 1) obj) ,form 0))
    ((steppers) `(do ((k 0 (+ k 1)) (m 5 (+ m 1))) ((>= k 1) obj) ,form))))

;; Two runs of a fresh function over fresh objects: (outcome log) of each.
(define (two-runs ctx make index value)
  (let ((f (eval `(lambda (obj idx bad)
                    ,(in-context ctx (if (and (pair? index) (eq? (car index) 'indices))
                                         `(set! (obj ,@(cdr index)) ,value)
                                         `(set! (obj ,index) ,value)))))))
    (map (lambda (run)
           (set! order-log '())
           (let ((o (catch #t (lambda () (f (eval make) 1.5 (byte-vector)) 'ok) (lambda (type info) type))))
             (list o (reverse order-log))))
         '(1 2))))

;; The value cases: a good value noted as x, a value whose computation fails
;; (wrong-type-arg, out-of-range) after noting x, and for the typed kinds a
;; value of the wrong kind. Each gives (expression error-or-#f kind-error-or-#f).
(define (value-cases good)
  `(((note 'x ,good) #f #f)
    ((float-vector-ref (note 'x bad) k) wrong-type-arg #f)
    ((vector-ref (note 'x #()) k) out-of-range #f)
    ((note 'x 'sym) #f wrong-type-arg)))

;; What the rule gives: the value's own error, else the index's, else the
;; value kind's (none for a vector or a list), else ok; the index's note
;; comes before the value's.
(define (expected index-error index value-case typed)
  (let ((log (if (and (pair? index) (memq (car index) '(note indices))) (list 'i 'x) (list 'x)))
        (value-error (cadr value-case))
        (kind-error (and typed (caddr value-case))))
    (list (or value-error index-error kind-error 'ok) log)))

;; kind: (name make good-value typed index-cases), an index case being
;; (expression . its-error-or-#f); (indices e ...) stands for several indices
(define numeric-indices
  '((1 . #f) (5 . out-of-range) (1.5 . wrong-type-arg) (idx . wrong-type-arg) (m . out-of-range) (k . #f)
    ((note 'i 5) . out-of-range) ((note 'i 1.5) . wrong-type-arg) ((note 'i 2) . #f)))
(define kinds
  `((vector (make-vector 3 0) 4 #f ,numeric-indices)
    (int-vector (make-int-vector 3 0) 4 #t ,numeric-indices)
    (float-vector (make-float-vector 3 0.0) 4.0 #t ,numeric-indices)
    (byte-vector (make-byte-vector 3 0) 4 #t ,numeric-indices)
    (typed-vector (make-vector 3 0 integer?) 4 #t ,numeric-indices)
    (string (make-string 3 #\a) #\b #t ,numeric-indices)
    (list (list 1 2 3) 4 #f ,numeric-indices)
    (immutable-vector (immutable! (vector 1 2 3)) 4 #f
     ((1 . immutable-error) (5 . immutable-error) ((note 'i 5) . immutable-error)))
    (immutable-string (immutable! (string #\a #\b)) #\c #f
     ((1 . immutable-error) (idx . immutable-error) ((note 'i 1) . immutable-error)))
    (hash-table (hash-table) 4 #f ((1 . #f) (idx . #f) ((note 'i 'key) . #f)))
    (immutable-hash-table (immutable! (hash-table)) 4 #f
     ((1 . immutable-error) ((note 'i 'key) . immutable-error)))
    (let (inlet 'a 1) 4 #f (('a . #f) (5 . wrong-type-arg) ((note 'i 'a) . #f) ((note 'i 5) . wrong-type-arg)))
    ;; two indices into a vector of two dimensions, the second noted
    (matrix (make-vector '(2 3) 0) 4 #f
     (((indices 1 (note 'i 2)) . #f) ((indices 1 (note 'i 5)) . out-of-range) ((indices 5 (note 'i 0)) . out-of-range)
      ((indices idx (note 'i 0)) . wrong-type-arg)))
    (int-matrix (make-int-vector '(2 3) 0) 4 #t
     (((indices 1 (note 'i 2)) . #f) ((indices 1 (note 'i 5)) . out-of-range) ((indices k (note 'i 1.5)) . wrong-type-arg)))
    (setter (dilambda (lambda (i) i)
                      (lambda (i x) (if (integer? i) (if (< -1 i 3) x (error 'out-of-range "~S" i)) (error 'wrong-type-arg "~S" i))))
            4 #f ,numeric-indices)))

;; Every (kind index value) of a context whose two runs differ from the rule.
(define (order-mismatches ctx)
  (let ((bad '()))
    (for-each
     (lambda (kind)
       (let ((make (list-ref kind 1)) (good (list-ref kind 2)) (typed (list-ref kind 3)))
         (for-each
          (lambda (ix)
            (for-each
             (lambda (vc)
               (let* ((want (expected (cdr ix) (car ix) vc typed))
                      (got (two-runs ctx make (car ix) (car vc))))
                 (unless (equal? got (list want want))
                   (set! bad (cons (list (car kind) (car ix) (car vc) got) bad)))))
             (value-cases good)))
          (list-ref kind 4))))
     kinds)
    (reverse bad)))

(check 'set-order-body (lambda () (order-mismatches 'body)) '())
(check 'set-order-do-one (lambda () (order-mismatches 'do-one)) '())
(check 'set-order-do-two (lambda () (order-mismatches 'do-two)) '())
(check 'set-order-two-steppers (lambda () (order-mismatches 'steppers)) '())

;; a loop of two steppers copying a float vector into an empty vector: the
;; value's error comes first
(check 'set-order-compiled-copy
       (lambda ()
         (define (f a b n) (do ((i 0 (+ i 1)) (j 0 (+ j 1))) ((>= i n) b) (set! (b j) (float-vector-ref a i))))
         (define (g a b n) (do ((i 0 (+ i 1))) ((>= i n) b) (set! (b i) (float-vector-ref a i))))
         (map (lambda (h) (list (outcome (lambda () (h (byte-vector) (vector) 1)))
                                (outcome (lambda () (h (byte-vector) (vector) 1)))
                                (h (float-vector 1.0 2.0) (vector 0 0) 2)))
              (list f g)))
       '((wrong-type-arg wrong-type-arg #(1.0 2.0)) (wrong-type-arg wrong-type-arg #(1.0 2.0))))

;; the index is read before the value changes it; an unbound value is
;; reported before the index is judged
(check 'set-order-index-read-first
       (lambda ()
         (define (f v i) (set! (v i) (begin (set! i 2) 'x)) v)
         (define (g s i) (set! (s i) (begin (set! i 0) #\z)) s)
         (define (h v) (set! (v 5) no-such-variable-here))
         (list (f (vector 0 0 0) 0) (f (vector 0 0 0) 0) (g (string #\a #\b) 1) (g (string #\a #\b) 1)
               (outcome (lambda () (h (vector 1)))) (outcome (lambda () (h (vector 1))))))
       '(#(x 0 0) #(x 0 0) "az" "az" unbound-variable unbound-variable))

;; ---- built-ins rebound after a do body of two forms ran ----

;; f made fresh, run, then run with name bound to other, the binding put
;; back before anything else runs
(define (with-rebinding name other f)
  (let ((old (symbol->value name)))
    (dynamic-wind
     (lambda () (eval `(set! ,name ,other)))
     (lambda () (list (f) (f)))
     (lambda () (eval `(set! ,name ,old))))))

(check 'rebound-cons-in-do-bodies
       (lambda ()
         (define (two n) (do ((i 0 (+ i 1)) (s '())) ((= i n) s) (set! s (cons i s)) 0))
         (define (two-last n) (do ((i 0 (+ i 1)) (s '())) ((= i n) s) 0 (set! s (cons i s))))
         (define (one n) (do ((i 0 (+ i 1)) (s '())) ((= i n) s) (set! s (cons i s))))
         (define (outer n) (let ((s '())) (do ((i 0 (+ i 1))) ((= i n) s) (set! s (cons i s)) 0)))
         (define (all) (list (two 3) (two-last 3) (one 3) (outer 3)))
         (list (all) (with-rebinding 'cons list all) (all)))
       '(((2 1 0) (2 1 0) (2 1 0) (2 1 0))
         (((2 (1 (0 ()))) (2 (1 (0 ()))) (2 (1 (0 ()))) (2 (1 (0 ()))))
          ((2 (1 (0 ()))) (2 (1 (0 ()))) (2 (1 (0 ()))) (2 (1 (0 ())))))
         ((2 1 0) (2 1 0) (2 1 0) (2 1 0))))

;; cons rebound globally (to list) while the loop runs: the passes
;; after it use the new one
(define saved-cons cons)
(check 'rebound-cons-mid-loop
       (lambda ()
         (define (f n)
           (let ((acc '()))
             (do ((i 0 (+ i 1))) ((>= i n) acc)
               (if (= i 1) (set! cons list))
               (set! acc (cons i acc)))))
         (let ((r (f 3)))
           (set! cons saved-cons)
           (list r (f 3) (begin (set! cons saved-cons) 0))))
       '((2 (1 (0))) (2 (1 (0))) 0))

(check 'rebound-cons-local
       (lambda ()
         (let ((cons list))
           (define (f n) (do ((i 0 (+ i 1)) (s '())) ((= i n) s) (set! s (cons i s)) 0))
           (list (f 2) (f 2))))
       '((1 (0 ())) (1 (0 ()))))

;; the other built-ins with a path of their own in set! values, steps and end
;; tests, each in a do body of two forms
(check 'rebound-builtins-in-do-bodies
       (lambda ()
         ;; + is rebound: these loops step along a list
         (define (incr l) (do ((p l (cdr p)) (s 0)) ((null? p) s) (set! s (+ s 1)) 0))
         (define (incr-first l) (do ((p l (cdr p)) (s 0)) ((null? p) s) (set! s (+ 1 s)) 0))
         (define (decr n) (do ((i 0 (+ i 1)) (s 0)) ((= i n) s) (set! s (- s 1)) 0))
         (define (biggest n) (do ((i 0 (+ i 1)) (s 0)) ((= i n) s) (set! s (max s i)) 0))
         (define (ends n) (do ((i 0 (+ i 1)) (s 0)) ((= i n) s) (set! s i) 0))
         (define (ends-geq n) (do ((i 0 (+ i 1)) (s 0)) ((>= i n) s) (set! s i) 0))
         (define (fills n) (let ((v (make-vector n 0))) (do ((i 0 (+ i 1))) ((= i n) v) (vector-set! v i i) 0)))
         (list (with-rebinding '+ max (lambda () (list (incr '(a b c)) (incr-first '(a b c)))))
               (with-rebinding '- + (lambda () (decr 3)))
               (with-rebinding 'max min (lambda () (biggest 3)))
               (with-rebinding '= > (lambda () (ends 3)))
               (with-rebinding '>= > (lambda () (ends-geq 3)))
               (with-rebinding 'vector-set! list (lambda () (fills 2)))))
       '(((1 1) (1 1)) (3 3) (0 0) (3 3) (3 3) (#(0 0) #(0 0))))

(finish)
