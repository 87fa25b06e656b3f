;; An argument rebinds the callee of a later argument of the same call, and
;; the new callee returns several values: the values are spliced into the
;; call's arguments as the general path splices them, whatever the first
;; callee was (C functions of each arity kind, a C function with optional
;; arguments, closures), whatever route the rebinding takes and wherever
;; the rebinding argument sits. Each result is printed and a collection
;; follows, with the result still held.

(load "lib/check.scm")

(define (h . args) (values 'p 'q))
(define (zz2 a b) (list 'zz2 a b))

;; The first callees, one name each: a call of the name in a body was
;; classified while the name was bound to it.
(define first-callees
  (list (cons 'g1 list) (cons 'g2 abs) (cons 'g3 vector) (cons 'g4 +) (cons 'g5 number->string)
        (cons 'g6 (lambda (x) x)) (cons 'g7 (lambda args args))))
(for-each (lambda (c) (varlet (rootlet) (car c) (cdr c))) first-callees)
(define (reset-callees)
  (for-each (lambda (c) (let-set! (rootlet) (car c) (cdr c))) first-callees))

;; a function whose body rebinds each name
(define (set-g1) (set! g1 h))
(define (set-g2) (set! g2 h))
(define (set-g3) (set! g3 h))
(define (set-g4) (set! g4 h))
(define (set-g5) (set! g5 h))
(define (set-g6) (set! g6 h))
(define (set-g7) (set! g7 h))

;; The routes: G is the name rebound to h, and after the colon what the
;; rebinding argument gives.
(define routes
  '(((let-set! (rootlet) 'G h) . "h")
    ((begin (varlet (rootlet) 'G h) 'v) . "v")
    ((set! ((rootlet) 'G) h) . "h")
    ((eval '(set! G h)) . "h")
    ((with-let (rootlet) (set! G h)) . "h")
    ((SET-G) . "h")
    ((let () (set! G h) 0) . "0")
    ((set! G h) . "h")))

;; The calls: R is the rebinding argument, X what it gives.
(define shapes
  '(((list R (G 1)) . "(X p q)")
    ((list R 5 (G 1)) . "(X 5 p q)")
    ((list 5 R (G 1)) . "(5 X p q)")
    ((zz2 R (G 1)) . "wrong-number-of-args")
    ((list (vector R) (G 1)) . "(#(X) p q)")))

(define (substitute tree old new)
  (cond ((eq? tree old) new)
        ((pair? tree) (cons (substitute (car tree) old new) (substitute (cdr tree) old new)))
        (else tree)))

(define (replace-x text x)
  (let loop ((i 0) (out ""))
    (cond ((= i (length text)) out)
          ((char=? (text i) #\X) (loop (+ i 1) (string-append out x)))
          (else (loop (+ i 1) (string-append out (string (text i))))))))

;; Each case is a body of its own (a rebinding strips the code in progress,
;; so a later case in the same body would no longer be the classified
;; call): the call's result or error type, printed after every name is
;; bound to its first callee again and a collection ran. A route is (form
;; . what it gives), X in a shape's text; setter-prefix names the functions
;; whose body rebinds a name.
(define (check-rebindings routes shapes setter-prefix)
  (for-each
   (lambda (route)
     (for-each
      (lambda (shape)
        (for-each
         (lambda (callee)
           (let* ((g (car callee))
                  (setter (string->symbol (string-append setter-prefix (symbol->string g))))
                  (r (substitute (substitute (car route) 'G g) 'SET-G setter))
                  (call (substitute (substitute (car shape) 'R r) 'G g)))
             (check (list g call)
                    (eval `(lambda ()
                             (let ((result (catch #t (lambda () ,call) (lambda (type info) type))))
                               (reset-callees)
                               (gc)
                               (object->string result))))
                    (replace-x (cdr shape) (cdr route)))))
         first-callees))
      shapes))
   routes))
(check-rebindings routes shapes "set-")

;; ---- the values where a binding form, a test or a clause of and or or
;; receives them: a rebinding in an earlier binding or form, and the new
;; callee gives #f first. A let, let*, named let or do binds no several
;; values; a test looks at the first; a clause of and or or that is not the
;; last gives and's or or's value of them. ----
(define (hf . args) (values #f 'q))
(define (set-f-g1) (set! g1 hf))
(define (set-f-g2) (set! g2 hf))
(define (set-f-g3) (set! g3 hf))
(define (set-f-g4) (set! g4 hf))
(define (set-f-g5) (set! g5 hf))
(define (set-f-g6) (set! g6 hf))
(define (set-f-g7) (set! g7 hf))
(define receiving-routes
  '((let-set! (rootlet) 'G hf)
    (begin (varlet (rootlet) 'G hf) 'v)
    (eval '(set! G hf))
    (with-let (rootlet) (set! G hf))
    (SET-G)
    (let () (set! G hf) 0)))
(define receiving-shapes
  '(((let ((a R) (r (G 1))) r) . "syntax-error")
    ((let ((a R) (b 2) (c 3) (r (G 1))) r) . "syntax-error")
    ((let* ((a R) (r (G 1))) r) . "syntax-error")
    ((let loop ((a R) (r (G 1))) r) . "syntax-error")
    ((do ((a R) (r (G 1))) (#t r)) . "wrong-type-arg")
    ((let ((a R)) (cond ((G 1) 'y) (else 'n))) . "n")
    ((let ((a R)) (or (G 1) 'n)) . "q")
    ((let ((a R)) (and (G 1) 'n)) . "#f")))
(check-rebindings (map (lambda (r) (cons r "")) receiving-routes) receiving-shapes "set-f-")

;; ---- the same values met by a conditional computed as a whole, as a
;; test, as the key of case, as the x of (not x), or as the value it hands
;; to the frame below or to a call ----
(define conditional-shapes
  '(((if (and R (G 1)) 'y 'n) . "n")
    ((if (and R (G 1) (G 1)) 'y 'n) . "n")
    ((when (and R (G 1)) 'y) . "#<unspecified>")
    ((unless (and R (G 1)) 'y) . "y")
    ((cond ((and R (G 1)) 'y) (else 'n)) . "n")
    ((and R (G 1) 'z) . "#f")
    ((or (not R) (G 1) 'z) . "q")
    ((if (not (and R (G 1))) 'y 'n) . "wrong-number-of-args")
    ((case (and R (G 1)) ((#f) 'f) (else 'e)) . "f")
    ((list (if (and R (G 1)) 'y 'n)) . "(n)")
    ((list (or (not R) (G 1) 'z)) . "(q)")
    ((list (cond ((and R (G 1)) 'y) (else 'n))) . "(n)")
    ((list (when (and R (G 1)) 'y)) . "(#<unspecified>)")))
(check-rebindings (map (lambda (r) (cons r "")) receiving-routes) conditional-shapes "set-f-")

;; ---- a form with a tail as the one computed operand of a call: its tail
;; gives the values, which reach the call spliced, whatever the call's
;; other operands are and whichever built-in it calls ----
(define s1 1)
(define s2 2)
(define one-operand-shapes
  '(((list (and R (G 1))) . "(#f q)")
    ((list (or (not R) (G 1))) . "(#f q)")
    ((list (if R (G 1) 0)) . "(#f q)")
    ((list (cond (R (G 1)) (else 0))) . "(#f q)")
    ((list (begin R (G 1))) . "(#f q)")
    ((vector (and R (G 1))) . "#(#f q)")
    ((list 'k (and R (G 1))) . "(k #f q)")
    ((list s1 (and R (G 1))) . "(1 #f q)")
    ((list (and R (G 1)) s1) . "(#f q 1)")
    ((list s1 s2 (and R (G 1))) . "(1 2 #f q)")
    ((length (list (and R (G 1)))) . "2")
    ((list (list (and R (G 1)))) . "((#f q))")
    ((car (and R (G 1))) . "wrong-number-of-args")
    ((pair? (and R (G 1))) . "wrong-number-of-args")
    ((cons (and R (G 1)) 1) . "wrong-number-of-args")
    ((cons s1 (and R (G 1))) . "wrong-number-of-args")
    ((eq? (and R (G 1)) 'x) . "wrong-number-of-args")
    ((+ s1 (and R (G 1))) . "wrong-type-arg")))
;; two routes: the consumer, not the route, decides these
(check-rebindings (map (lambda (r) (cons r "")) (list (car receiving-routes) (cadr receiving-routes)))
                  one-operand-shapes "set-f-")

;; the same form as a function's whole body: its values reach the caller
(define (tail-body) (and (let-set! (rootlet) 'g2 hf) (g2 1)))
(define (tail-body-if x) (if x (begin (let-set! (rootlet) 'g2 hf) (g2 1)) 0))
(define (tail-body-of y) (and y (let-set! (rootlet) 'g2 hf) (g2 1)))
(check 'a-body-with-a-tail-gives-the-values
       (lambda ()
         (let* ((a (list (tail-body)))
                (b (begin (reset-callees) (list (tail-body))))
                (c (begin (reset-callees) (list 'c (tail-body-if #t))))
                (d (begin (reset-callees) (list (tail-body-of (let ((z 1)) z))))))
           (reset-callees)
           (list a b c d)))
       '((#f q) (#f q) (c #f q) (#f q)))

;; ---- a let's value rebinds the callee of a form of the let's body, on
;; the body's first run (the general let keeps its form beside the values) ----
(define one0 abs)
(define (new0 . args) 9)
(define (let-then-or) (let ((x (let-set! (rootlet) 'one0 new0))) (or (one0 -4) 1)))
(define (let-then-list) (let ((x (let-set! (rootlet) 'one0 new0))) (list (one0 -4) 1)))
(check 'a-let-value-rebinds-a-body-callee
       (lambda ()
         (let* ((a (let-then-or))
                (b (begin (set! one0 abs) (let-then-list))))
           (set! one0 abs)
           (list a b)))
       '(9 (9 1)))

;; ---- the callee's own body as the arguments left it: an argument that
;; rebinds a name the body calls is seen by the body, as on the general
;; path, which looks at the body once the arguments are in ----
(define mk list)
(define (one x) (mk x))
(define (two x y) (mk x y))
(define (one-rebinding) (one (begin (let-set! (rootlet) 'mk vector) 1)))
(define (two-rebinding) (two (begin (let-set! (rootlet) 'mk vector) 1) 2))
(check 'an-argument-rebinds-what-the-callee-calls
       (lambda ()
         (let ((r (list (one-rebinding) (begin (set! mk list) (two-rebinding)))))
           (set! mk list)
           r))
       '(#(1) #(1 2)))

;; ---- a form with a tail whose values a step takes as one value: the
;; test, result or argument of a loop or of a self-recursive function, a
;; branch or a body's last form that a step returns, a value that a step
;; binds or assigns, a do loop's step. The function runs classified first
;; (its argument 0 keeps the rebinding from running), then with 2, where a
;; later pass or a later form rebinds G to hv or hf (RV, RF). Each case has
;; a first callee of its own, a name that had no other binding before. ----
(define (hv . args) (values 7 8))
(define tail-shapes
  '((loop-cond-test (let loop ((k 0)) (cond ((> k 9) 'many) ((or (< k 2) (not RF) (G k)) (loop (+ k 1))) (else k)))
                    "(2 (2))")
    (loop-if-test (let loop ((k 0)) (if (> k 9) 'many (if (or (< k 2) (not RF) (G k)) (loop (+ k 1)) k))) "(2 (2))")
    (loop-result (let loop ((k 0)) (if (> k 3) (and (> i 0) RV (G k)) (loop (+ k 1)))) "(#f (7 8))")
    (loop-result-in-or (let loop ((k 0)) (or (> k 5) (if (= k 2) (and (> i 0) RV (G k)) (loop (+ k 1)))))
                       "(#f (7 8))")
    (recursion-test (let r ((k 0)) (if (or (< k 2) (not RF) (G k)) (+ 0 (r (+ k 1))) k)) "(2 (2))")
    (recursion-result (let r ((k 0)) (if (= k 2) (and (> i 0) RV (G k)) (+ 0 (r (+ k 1))))) "wrong-type-arg")
    (if-then (if (> i 0) (and (> i 0) RV (G i)) (catch #t (lambda () 0) (lambda a 0))) "(0 (7 8))")
    (if-else (if (< i 0) (catch #t (lambda () 0) (lambda a 0)) (and (> i 0) RV (G i))) "(#f (7 8))")
    (cond-body (cond ((> i 0) (and (> i 0) RV (G i))) (else (catch #t (lambda () 0) (lambda a 0)))) "(0 (7 8))")
    (let-body (let ((a i)) (and (> a 0) RV (G a))) "(#f (7 8))")
    (let*-body (let* ((a i) (b a)) (and (> b 0) RV (G b))) "(#f (7 8))")
    (let-temporarily-body (let-temporarily ((i i)) (and (> i 0) RV (G i))) "(#f (7 8))")
    (set!-in-do (let ((s 0)) (do ((k 0 (+ k 1))) ((= k 4) s) (set! s (and (> k 1) (> i 0) RV (G k))))) "syntax-error")
    (let-in-do (let ((s 0)) (do ((k 0 (+ k 1))) ((= k 4) s) (let ((y (and (> k 1) (> i 0) RV (G k)))) (set! s y))))
               "syntax-error")
    (do-step (do ((k 0 (+ k 1)) (a 0 (and (> k 1) (> i 0) RV (G k)))) ((> k 4) a)) "syntax-error")
    (do-other-step (do ((k 0 (+ k 1)) (a 0 (if (and (= k 2) (> i 0)) (begin RV 0) 0)) (b 0 (and #t (G k))))
                       ((> k 4) (list a b)))
                   "syntax-error")))
(define tail-case-count 0)
(for-each
 (lambda (shape)
   (for-each
    (lambda (first)
      (set! tail-case-count (+ tail-case-count 1))
      (let* ((g (string->symbol (format #f "tail-g~A" tail-case-count)))
             (f (string->symbol (format #f "tail-f~A" tail-case-count)))
             (body (substitute (substitute (substitute (cadr shape) 'G g) 'RV `(let-set! (rootlet) ',g hv))
                               'RF `(let-set! (rootlet) ',g hf))))
        (varlet (rootlet) g first)
        (eval `(define (,f i) ,body) (rootlet))
        (check (list (car shape) first)
               (eval `(lambda ()
                        (let ((r (catch #t (lambda () (list (,f 0) (list (,f 2)))) (lambda (type info) type))))
                          (let-set! (rootlet) ',g ,first)
                          (gc)
                          (object->string r))))
               (caddr shape))))
    (list abs (lambda (x) x))))
 tail-shapes)

;; a rebinding in a body that an operand of a call runs without a frame of
;; the loop: the rest of that body sees it
(define tail-g abs)
(define (tail-tested i) (cond ((and (> i 0) (let-set! (rootlet) 'tail-g hf) (tail-g i)) i) (else 'n)))
(define (tail-two-bodies i) (cons (tail-tested i) (tail-tested i)))
(check 'a-rebinding-in-a-body-an-operand-runs
       (lambda ()
         (let ((r (list (tail-two-bodies 0) (tail-two-bodies 2))))
           (set! tail-g abs)
           r))
       '((n . n) (n . n)))

;; an argument rebinds the callee of the body it is passed to, a body the
;; call computes straight from the argument
(define tail-inc-g +)
(define (tail-inc p) (tail-inc-g p 1))
(define (tail-inc-rebinding x) (list (tail-inc (begin (let-set! (rootlet) 'tail-inc-g -) x)) 0))
(check 'an-argument-rebinds-a-direct-body
       (lambda ()
         (let ((r (tail-inc-rebinding 5)))
           (set! tail-inc-g +)
           r))
       '(4 0))

;; an open object's method, which a C function's call runs, rebinds the head
;; of the next call of the same call: that call sees the new binding, as on
;; the general path, which looks its head up after the first call returns
(define method-g abs)
(define (method-h y . rest) (values y y))
(define method-obj (openlet (inlet 'abs (lambda (x) (set! method-g method-h) 1))))
(define (method-list n) (list (abs method-obj) (method-g n)))
(define (method-sum n) (+ (abs method-obj) (method-g n)))
(define (method-cons n) (cons (abs method-obj) (method-g n)))
(define (method-two n m) (list (abs method-obj) (method-g n m)))
(check 'a-method-rebinds-the-next-calls-head
       (lambda ()
         (let ((r (map (lambda (f)
                         (set! method-g abs)
                         (catch #t (lambda () (f -4)) (lambda (type info) type)))
                       (list method-list method-sum method-cons (lambda (n) (method-two n 2))))))
           (set! method-g abs)
           r))
       '((1 -4 -4) -7 wrong-number-of-args (1 -4 -4)))

(finish)
