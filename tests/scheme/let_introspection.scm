;; set! of a name that only an open let's let-set-fallback knows, and the
;; report of a let* whose body ends in a dot.

(load "lib/check.scm")

;; ---- set! through let-set-fallback ----
;; The method's result is the form's value, whatever shape the value
;; expression has (a constant, a bound variable, an fx-computed call, a call
;; that needs the evaluator, an increment, a cons onto the name), and the
;; name stays unbound in the let.
(define fallback-calls 0)
(define fallback-let
  (openlet (inlet 'let-ref-fallback (lambda (e s) 10)
                  'let-set-fallback (lambda (e s v) (set! fallback-calls (+ fallback-calls 1)) (list 'fb s v)))))
(define fallback-y 5)
(define (fallback-slow x) (car (list x)))

(check 'set!-through-fallback-value
       (lambda ()
         (with-let fallback-let
           (list (set! zzz 3)
                 (set! zzz 'sym)
                 (set! zzz fallback-y)
                 (set! zzz (+ fallback-y 1))
                 (set! zzz (fallback-slow 7))
                 (set! zzz (+ zzz 1))
                 (set! zzz (cons fallback-y zzz))
                 (let-set! (curlet) 'zzz 8)
                 (defined? 'zzz (curlet) #t))))
       '((fb zzz 3) (fb zzz sym) (fb zzz 5) (fb zzz 6) (fb zzz 7) (fb zzz 11) (fb zzz (5 . 10)) (fb zzz 8) #f))

(check 'set!-through-fallback-sublet-and-count
       (lambda ()
         (let ((before fallback-calls))
           (list (with-let (sublet fallback-let 'a 1) (set! a 2) (list a (set! zzz a)))
                 (- fallback-calls before))))
       '((2 (fb zzz 2)) 1))

;; ---- let* with a dotted body ----
;; The report shows the list after the bindings, or, for a named let*,
;; the list after the name.
(check 'let*-stray-dot-in-body
       (lambda ()
         (map (lambda (form) (error-message (lambda () (eval form))))
              '((let* loop ((x 1)) x . 2)
                (let* loop () 1 . 2)
                (let* ((x 1)) x . 2)
                (let* () 1 . 2))))
       '((syntax-error "stray dot in let* body: (((x 1)) x . 2)")
         (syntax-error "stray dot in let* body: (() 1 . 2)")
         (syntax-error "stray dot in let* body: (x . 2)")
         (syntax-error "stray dot in let* body: (1 . 2)")))

;; A fallback whose run grows the evaluation stack, and so may move it:
;; what the call kept on the stack is read back from where it is now.
(define (deep-count n) (if (= n 0) 0 (+ 1 (deep-count (- n 1)))))
(deep-count 20000)
(define deep-fallbacks
  (openlet (inlet 'let-ref-fallback (lambda (e s) (deep-count 40000))
                  'let-set-fallback (lambda (e s v) (deep-count 40000)))))
(check 'fallback-moving-the-stack
       (lambda () (list (let-ref deep-fallbacks 'nothere) (deep-fallbacks 'nothere) (let-set! deep-fallbacks 'nothere 1)))
       '(40000 40000 40000))

(finish)
