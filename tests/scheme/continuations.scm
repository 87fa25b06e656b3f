;; Continuations and exit procedures: call/cc escaping and re-entering,
;; generators, argument lists under construction, call-with-exit out of
;; nested loops and after its extent, with-baffle, the type predicates and
;; the error paths. Each case runs three ways (see lib/check.scm).

(load "lib/check.scm")

;; a list's elements in reverse order
(define (rev l)
  (let loop ((l l) (r (list)))
    (if (null? l) r (loop (cdr l) (cons (car l) r)))))

;; ---- call/cc escaping ----
(check 'escape (lambda () (+ 1 (call/cc (lambda (k) (k 41))))) 42)
(check 'escape-deep (lambda () (+ 1 (call/cc (lambda (k) (* 2 (+ 3 (k 41))))))) 42)
(check 'no-jump (lambda () (call/cc (lambda (k) 5))) 5)
(check 'no-args (lambda () (call/cc (lambda (k) (k)))) '())
(check 'escape-through-catch
       (lambda () (call/cc (lambda (k) (catch #t (lambda () (k 'out)) (lambda (type info) 'handler)))))
       'out)

;; ---- re-entering: one continuation called several times ----
(check 're-enter
       (lambda ()
         (let ((k #f) (calls 0))
           (let ((v (call/cc (lambda (c) (set! k c) 0))))
             (set! calls (+ calls 1))
             (if (< v 3) (k (+ v 1)) (list v calls)))))
       '(3 4))

;; called after the form that made it has returned
(check 're-enter-after-return
       (lambda ()
         (let ((k #f) (seen (list)))
           (set! seen (cons (+ 100 (call/cc (lambda (c) (set! k c) 0))) seen))
           (if (< (length seen) 3) (k (length seen)))
           seen))
       '(102 101 100))

;; a list under construction when the continuation was taken is fresh at each
;; resumption: a change to the first result does not show in the second
(check 'fresh-argument-list
       (lambda ()
         (let ((k #f) (first #f))
           (let ((l (list 1 (call/cc (lambda (c) (set! k c) 2)) 3)))
             (if (not first)
                 (begin (set! first l) (set-car! l 99) (k 5))
                 (list first l)))))
       '((99 2 3) (1 5 3)))

;; a map or for-each re-entered in the middle goes on with the elements after
;; that point, whatever path walks the sequences: one sequence or two, a list,
;; a vector or a let, a body of one form or several
(define (reenter-loop run)
  (let ((k #f) (runs (list)))
    (let ((r (run (lambda (x) (call/cc (lambda (c) (if (eqv? x 2) (set! k c)) x))))))
      (set! runs (cons r runs))
      (if (< (length runs) 3) (k (* 10 (length runs))))
      (rev runs))))
(for-each
 (lambda (row)
   (check (car row) (lambda () (reenter-loop (cadr row))) (caddr row)))
 (list (list 'reenter-map-list (lambda (f) (map (lambda (x) (f x)) '(1 2 3 4)))
             '((1 2 3 4) (1 10 3 4) (1 20 3 4)))
       (list 'reenter-map-two-forms (lambda (f) (map (lambda (x) (display "") (f x)) '(1 2 3 4)))
             '((1 2 3 4) (1 10 3 4) (1 20 3 4)))
       (list 'reenter-map-vector (lambda (f) (map (lambda (x) (f x)) #(1 2 3 4)))
             '((1 2 3 4) (1 10 3 4) (1 20 3 4)))
       (list 'reenter-map-two-lists (lambda (f) (map (lambda (x y) (+ y (f x))) '(1 2 3) '(0 0 100)))
             '((1 2 103) (1 10 103) (1 20 103)))
       (list 'reenter-map-let (lambda (f) (map (lambda (b) (f (cdr b))) (inlet 'a 1 'b 2 'c 3)))
             '((1 2 3) (1 10 3) (1 20 3)))
       (list 'reenter-for-each
             (lambda (f) (let ((seen (list))) (for-each (lambda (x) (f x) (set! seen (cons x seen))) '(1 2 3)) (rev seen)))
             '((1 2 3) (1 2 3 2 3) (1 2 3 2 3 2 3)))
       (list 'reenter-for-each-vector
             (lambda (f) (let ((seen (list))) (for-each (lambda (x) (set! seen (cons (f x) seen))) #(1 2 3)) (length seen)))
             '(3 5 7))))

;; ---- generators made with call/cc ----
(define (make-generator lst)
  (define return #f)
  (define resume #f)
  (lambda ()
    (call/cc
     (lambda (r)
       (set! return r)
       (if resume
           (resume 'go)
           (begin
             (let loop ((l lst))
               (if (pair? l)
                   (begin
                     (call/cc (lambda (k) (set! resume k) (return (car l))))
                     (loop (cdr l)))))
             (set! resume (lambda (x) (return 'done)))
             (return 'done)))))))

(check 'generator
       (lambda ()
         (let ((next (make-generator '(a b c))))
           (let loop ((i 0) (acc (list)))
             (if (= i 5) (rev acc) (loop (+ i 1) (cons (next) acc))))))
       '(a b c done done))

;; two generators interleaved keep their own places
(check 'generators-interleaved
       (lambda ()
         (let ((g1 (make-generator '(1 2 3))) (g2 (make-generator '(x y))))
           (let loop ((order (list g1 g2 g1 g2 g2 g1)) (acc (list)))
             (if (null? order) (rev acc) (loop (cdr order) (cons ((car order)) acc))))))
       '(1 x 2 y done 3))

;; ---- a deep stack captured and restored (argument lists in every frame) ----
(define saved-k #f)
(define (deep n)
  (if (= n 0)
      (+ 0 (call/cc (lambda (k) (set! saved-k k) 0)))
      (+ 1 (deep (- n 1)))))
(check 'deep-capture
       (lambda ()
         (let ((results (list)))
           (set! results (cons (deep 30000) results))
           (if (< (length results) 3) (saved-k (length results)))
           results))
       '(30002 30001 30000))

;; ---- call/cc errors ----
(check 'call/cc-two-params (lambda () (error-type (lambda () (call/cc (lambda (a b) a))))) 'wrong-type-arg)
(check 'call/cc-two-params-text
       (lambda () (error-control (lambda () (call/cc (lambda (a b) a)))))
       '(wrong-type-arg "call/cc procedure, ~A, should take one argument"))
(check 'call/cc-non-procedure (lambda () (error-type (lambda () (call/cc 1)))) 'wrong-type-arg)

;; ---- predicates and printed names ----
(check 'continuation? (lambda () (list (continuation? (call/cc (lambda (k) k))) (continuation? car) (continuation? 1)))
       '(#t #f #f))
(check 'goto? (lambda () (list (goto? (call-with-exit (lambda (e) e))) (goto? car) (goto? (call/cc (lambda (k) k)))))
       '(#t #f #f))
(check 'continuation-name (lambda () (object->string (call/cc (lambda (here) here)))) "#<continuation here>")
(check 'goto-name (lambda () (object->string (call-with-exit (lambda (ret) ret)))) "#<goto ret>")

;; ---- call-with-exit ----
(check 'exit-value (lambda () (call-with-exit (lambda (return) (+ 1 (return 42))))) 42)
(check 'exit-unused (lambda () (call-with-exit (lambda (return) 1 2 3))) 3)
(check 'exit-no-args (lambda () (call-with-exit (lambda (return) (return)))) '())
(check 'exit-nested-loops
       (lambda ()
         (call-with-exit
          (lambda (found)
            (let outer ((i 0))
              (if (< i 10)
                  (begin
                    (let inner ((j 0))
                      (if (< j 10)
                          (begin
                            (if (= (* i j) 42) (found (list i j)))
                            (inner (+ j 1)))))
                    (outer (+ i 1)))))
            'none)))
       '(6 7))
(check 'exit-inner-of-two
       (lambda ()
         (call-with-exit
          (lambda (outer)
            (+ 1 (call-with-exit (lambda (inner) (inner 10) 20))))))
       11)
(check 'exit-outer-of-two
       (lambda ()
         (call-with-exit
          (lambda (outer)
            (+ 1 (call-with-exit (lambda (inner) (outer 10) 20))))))
       10)
(check 'exit-through-catch
       (lambda () (call-with-exit (lambda (e) (catch #t (lambda () (e 1)) (lambda (type info) 2)))))
       1)

;; an escape used after its extent ends
(check 'exit-after-extent
       (lambda () (let ((e (call-with-exit (lambda (r) r)))) (error-control (lambda () (e 1)))))
       '(invalid-escape-function "call-with-exit escape procedure called outside its block"))
(check 'exit-used-twice
       (lambda ()
         (let ((saved #f))
           (call-with-exit (lambda (r) (set! saved r) (r 1)))
           (error-type (lambda () (saved 2)))))
       'invalid-escape-function)
;; an escape left by an error is retired too
(check 'exit-after-error
       (lambda ()
         (let ((saved #f))
           (catch #t (lambda () (call-with-exit (lambda (r) (set! saved r) (car 1)))) (lambda (type info) #f))
           (error-type (lambda () (saved 2)))))
       'invalid-escape-function)
;; a C function of one argument is called at once, with an escape already retired
(check 'exit-c-function (lambda () (call-with-exit goto?)) #t)
(check 'exit-non-procedure (lambda () (error-type (lambda () (call-with-exit 1)))) 'wrong-type-arg)

;; a continuation that jumps back into an escape's extent makes it usable again
(check 'continuation-reactivates-exit
       (lambda ()
         (let ((k #f) (n 0))
           (let ((v (call-with-exit
                     (lambda (ret)
                       (call/cc (lambda (c) (set! k c)))
                       (set! n (+ n 1))
                       (ret n)))))
             (if (< v 3) (k #f) v))))
       3)

;; ---- several values through a continuation or an exit ----
(check 'values-through-k
       (lambda ()
         (list (+ 1 (call/cc (lambda (k) (k 2 3)))) (list (call/cc (lambda (k) (k 1 2))))
               (list (call/cc (lambda (k) (values 1 2)))) (call-with-values (lambda () (call/cc (lambda (k) (k 1 2)))) list)
               (if (call/cc (lambda (k) (k #f 1))) 'y 'n) (case (call/cc (lambda (k) (k 2 1))) ((1) 'a) (else 'b))))
       '(6 (1 2) (1 2) (1 2) n b))
(check 'values-through-exit
       (lambda ()
         (list (list (call-with-exit (lambda (k) (k 1 2)))) (+ (call-with-exit (lambda (k) (k 1 2))) 10)
               (list (call-with-exit (lambda (k) (values 1 2))))
               (and (call-with-exit (lambda (k) (k 1 #f))) 'y) (or (call-with-exit (lambda (k) (k #f 2))) 'y)
               (list (call-with-exit (lambda (ret) (do ((i 0 (+ i 1))) ((= i 10) 'no) (if (= i 3) (ret i 'early))))))))
       '((1 2) 13 (1 2) #f 2 (3 early)))
(check 'values-through-apply-eval-map
       (lambda ()
         (list (apply call/cc (list (lambda (k) (k 1 2)))) (apply call-with-exit (list (lambda (k) (k 3 4))))
               (eval '(call/cc (lambda (k) (k 5 6))))
               (map (lambda (x) (call/cc (lambda (k) (k x x)))) '(1 2))
               (map (lambda (x) (call-with-exit (lambda (k) (k x (* 10 x))))) '(1 2))))
       '(1 2 3 4 5 6 (1 1 2 2) (1 10 2 20)))
;; a list under construction by quasiquote, re-entered
(check 'reenter-quasiquote
       (lambda ()
         (let ((k2 #f) (n 0))
           (let ((r `(a ,(call/cc (lambda (k) (set! k2 k) 0)) b)))
             (set! n (+ n 1))
             (if (< n 3) (k2 n) (list r n)))))
       '((a 2 b) 3))

;; ---- with-baffle ----
(check 'baffle-value (lambda () (with-baffle 1 2)) 2)
(check 'baffle-empty (lambda () (with-baffle)) '())
(check 'baffle-inside
       (lambda ()
         (with-baffle
          (let ((k #f) (n 0))
            (call/cc (lambda (c) (set! k c)))
            (set! n (+ n 1))
            (if (< n 3) (k #f))
            n)))
       3)
(check 'baffle-blocks
       (lambda ()
         (let ((k (with-baffle (call/cc (lambda (inside) inside)))))
           (error-control (lambda () (k 1)))))
       '(baffled! "continuation ~S can't jump into with-baffle"))
(check 'baffle-blocks-unnamed
       (lambda ()
         (let ((k (with-baffle (call/cc (lambda args (car args))))))
           (error-control (lambda () (k 1)))))
       '(baffled! "continuation can't jump into with-baffle"))
(check 'baffle-escape-out
       (lambda () (call/cc (lambda (k) (with-baffle (k 'left)))))
       'left)
(check 'baffle-dotted (lambda () (error-control (lambda () (with-baffle 1 . 2))))
       '(syntax-error "with-baffle: unexpected dot? ~A"))

(finish)
