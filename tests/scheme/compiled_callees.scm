;; Calls whose callee is a variable other than a global built-in (a do
;; variable, a let variable, a parameter): each run calls the procedure the
;; variable holds then, in do loops, named lets and map bodies.
;; A rebinding of cons reaches a set! that conses. An error in a loaded
;; file's compiled code taken by a catch outside the load leaves the
;; interpreter whole.

(load "lib/check.scm")

(load "lib/goes_on.scm")

;; ---- the callee changes from one pass to the next ----

(define (neg-sq x) (- (* x x)))
(check 'do-variable-callee
       (lambda ()
         (list (let ((v (vector 0 0 0)))
                 (do ((i 0 (+ i 1)) (f abs -)) ((= i 3) v) (vector-set! v i (f 5))))
               (let ((v (vector 0 0 0)))
                 (do ((i 0 (+ i 1)) (f abs -)) ((= i 3) v) (vector-set! v i (+ 1 (f 5)))))
               (let ((v (vector 0 0 0)))
                 (do ((i 0 (+ i 1)) (f + -)) ((= i 3) v) (vector-set! v i (f 5 i))))
               (let ((v (vector 0 0 0)))
                 (do ((i 0 (+ i 1)) (f abs neg-sq)) ((= i 3) v) (vector-set! v i (f 5))))
               (let ((v (vector 0 0 0)))
                 (do ((i 0 (+ i 1)) (f 1.5 (if (= i 0) floor ceiling))) ((= i 3) v) (vector-set! v i (if (real? f) f (f 2.5)))))
               (let ((v (vector 0 0 0)))
                 (do ((i 0 (+ i 1)) (p zero? positive?)) ((= i 3) v) (vector-set! v i (if (p 5) 'y 'n))))
               (let ((v (vector 0 0 0)) (s 0.0))
                 (do ((i 0 (+ i 1)) (f sqrt -)) ((= i 3) v) (set! s (+ s (f 4.0))) (vector-set! v i s)))
               (do ((i 0 (+ i 1)) (f car cdr) (r () (cons (f '(1 2)) r))) ((= i 3) r))
               (goes-on)))
       (list #(5 -5 -5) #(6 -4 -4) #(5 4 3) #(5 -25 -25) #(1.5 2 3) #(n y y) #(2.0 -2.0 -6.0)
             '((2) (2) 1) on))

(define (apply-each fs x) (let loop ((fs fs) (r ())) (if (null? fs) (reverse r) (loop (cdr fs) (cons ((car fs) x) r)))))
(check 'let-and-parameter-callees
       (lambda ()
         (list (let loop ((i 0) (f abs) (r ())) (if (= i 3) (reverse r) (loop (+ i 1) - (cons (f 5) r))))
               (let ((f abs) (v (vector 0 0 0)))
                 (do ((i 0 (+ i 1))) ((= i 3) v) (vector-set! v i (f 5)) (set! f -)))
               (apply-each (list abs - abs) 5)
               (map (lambda (g) (let ((v (vector 0 0))) (do ((i 0 (+ i 1))) ((= i 2) v) (vector-set! v i (g 5)))))
                    (list abs -))
               (map (lambda (i) (let ((v (vector 0 0 0))) (do ((j 0 (+ j 1)) (f abs -)) ((= j 3) v) (vector-set! v j (f i)))))
                    '(1 2))
               ;; zv-optimize leaves alone a form it would compile with a fixed callee
               (let ((v (vector 0 0 0)) (f abs))
                 (list (zv-optimize '((do ((i 0 (+ i 1)) (g f -)) ((= i 3) v) (vector-set! v i (g 5))))) v))
               (goes-on)))
       (list '(5 -5 -5) #(5 -5 -5) '(5 -5 5) '(#(5 5) #(-5 -5)) '(#(1 -1 -1) #(2 -2 -2)) (list #<undefined> #(0 0 0)) on))

;; a function whose parameter is the callee, called with another each time
(define (fill-with f) (let ((v (vector 0 0))) (do ((i 0 (+ i 1))) ((= i 2) v) (vector-set! v i (f 5)))))
(check 'parameter-callee-across-calls
       (lambda () (list (fill-with abs) (fill-with -) (fill-with (lambda (x) (* x 2))) (fill-with abs)))
       (list #(5 5) #(-5 -5) #(10 10) #(5 5)))

;; ---- cons rebound under (set! s (cons ...)) ----

(define (cf x y) (set! y (cons x y)) y)
(define (cf-twice) (list (cf 1 2) (cf 1 2)))
(define cf-first (cf-twice))
(define saved-cons cons)
(set! cons #_vector)
(define cf-after (list (cf 1 2) (cf-twice)))
(set! cons saved-cons)
(check 'cons-rebound
       (lambda () (list cf-first cf-after (cf-twice)))
       (list '((1 . 2) (1 . 2)) (list #(1 2) (list #(1 2) #(1 2))) '((1 . 2) (1 . 2))))
(check 'cons-let-bound
       (lambda ()
         (list (let ((cons list) (s ())) (set! s (cons 1 s)) (set! s (cons 2 s)) s)
               (let ((s ())) (do ((i 0 (+ i 1))) ((= i 2) s) (let ((cons list)) (set! s (cons i s)))))
               (let ((s ())) (set! s (cons 1 s)) s)))
       '((2 (1 ())) (1 (0 ())) (1)))

;; ---- an error in a loaded file's compiled code, caught outside the load ----

(autoload 'autoload-boom "aux/callee_load_error.scm")
(define (boom-caught) (catch #t (lambda () autoload-boom) (lambda args (car args))))
(define boom-first (list (boom-caught) (goes-on)))
;; a catch at top level: the rest of the loaded file is not read (it exits)
(autoload 'autoload-boom2 "aux/load_error_inner.scm")
(define boom2-top (catch #t (lambda () autoload-boom2) (lambda args (car args))))
(check 'caught-load-error
       (lambda () (list boom-first boom2-top (boom-caught) (goes-on) (boom-caught)))
       (list (list 'out-of-range on) 'wrong-type-arg 'out-of-range on 'out-of-range))

(finish)
