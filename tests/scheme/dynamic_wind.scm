;; dynamic-wind: the order of before, body and after with a normal return,
;; an error caught outside, an exit procedure, and continuations leaving and
;; re-entering the body; before- and after-thunks always alternate. Each
;; case runs three ways (see lib/check.scm), each with a fresh log.

(load "lib/check.scm")

(define (rev l)
  (let loop ((l l) (r (list)))
    (if (null? l) r (loop (cdr l) (cons (car l) r)))))

;; (with-log (lambda (note) ...)) runs the body with a note procedure and
;; returns (value log), the log in order of the notes
(define (with-log body)
  (let ((log (list)))
    (let ((v (body (lambda (x) (set! log (cons x log))))))
      (list v (rev log)))))

;; the befores and afters of a log alternate, starting with a before
(define (alternates? log)
  (let loop ((l log) (inside #f))
    (if (null? l)
        #t
        (if (eq? (car l) 'in)
            (and (not inside) (loop (cdr l) #t))
            (if (eq? (car l) 'out)
                (and inside (loop (cdr l) #f))
                (loop (cdr l) inside))))))

;; calls f inside n nested non-tail calls, so that the stack is deeper there
(define (deeper n f)
  (if (= n 0) (f) (+ 0 (deeper (- n 1) f))))

;; ---- normal return ----
(check 'order-normal
       (lambda ()
         (with-log (lambda (note)
                     (dynamic-wind (lambda () (note 'in)) (lambda () (note 'body) 'v) (lambda () (note 'out))))))
       '(v (in body out)))
(check 'constant-thunks (lambda () (dynamic-wind (lambda () 1) (lambda () 2) (lambda () 3))) 2)
(check 'no-thunks (lambda () (dynamic-wind #f (lambda () 2) #f)) 2)
(check 'no-after
       (lambda () (with-log (lambda (note) (dynamic-wind (lambda () (note 'in)) (lambda () (note 'body) 5) #f))))
       '(5 (in body)))
(check 'nested-normal
       (lambda ()
         (with-log (lambda (note)
                     (dynamic-wind (lambda () (note 'in1))
                                   (lambda () (dynamic-wind (lambda () (note 'in2)) (lambda () 'v) (lambda () (note 'out2))))
                                   (lambda () (note 'out1))))))
       '(v (in1 in2 out2 out1)))

;; ---- an error caught outside ----
(check 'error-caught-outside
       (lambda ()
         (with-log (lambda (note)
                     (catch #t
                            (lambda ()
                              (dynamic-wind (lambda () (note 'in)) (lambda () (car 1) (note 'not-here)) (lambda () (note 'out))))
                            (lambda (type info) (note 'handler) type)))))
       '(wrong-type-arg (in out handler)))
(check 'error-in-before
       (lambda ()
         (with-log (lambda (note)
                     (catch #t
                            (lambda () (dynamic-wind (lambda () (note 'in) (car 1)) (lambda () (note 'body)) (lambda () (note 'out))))
                            (lambda (type info) type)))))
       '(wrong-type-arg (in)))
(check 'throw-out
       (lambda ()
         (with-log (lambda (note)
                     (catch 'tag
                            (lambda () (dynamic-wind (lambda () (note 'in)) (lambda () (throw 'tag 1)) (lambda () (note 'out))))
                            (lambda (type info) type)))))
       '(tag (in out)))

;; ---- an exit procedure ----
(check 'exit-out
       (lambda ()
         (with-log (lambda (note)
                     (call-with-exit
                      (lambda (e)
                        (dynamic-wind (lambda () (note 'in)) (lambda () (e 'esc) (note 'not-here)) (lambda () (note 'out))))))))
       '(esc (in out)))
(check 'exit-out-of-two
       (lambda ()
         (with-log (lambda (note)
                     (call-with-exit
                      (lambda (e)
                        (dynamic-wind (lambda () (note 'in1))
                                      (lambda () (dynamic-wind (lambda () (note 'in2)) (lambda () (e 'esc)) (lambda () (note 'out2))))
                                      (lambda () (note 'out1))))))))
       '(esc (in1 in2 out2 out1)))
(check 'exit-inside-body
       (lambda ()
         (with-log (lambda (note)
                     (dynamic-wind (lambda () (note 'in))
                                   (lambda () (call-with-exit (lambda (e) (e 'inner))))
                                   (lambda () (note 'out))))))
       '(inner (in out)))

;; ---- continuations leaving and re-entering ----
(check 'escape-out
       (lambda ()
         (with-log (lambda (note)
                     (call/cc (lambda (k)
                                (dynamic-wind (lambda () (note 'in)) (lambda () (k 'esc)) (lambda () (note 'out))))))))
       '(esc (in out)))
(check 're-enter
       (lambda ()
         (with-log (lambda (note)
                     (let ((k #f) (n 0))
                       (dynamic-wind (lambda () (note 'in))
                                     (lambda () (call/cc (lambda (c) (set! k c))) (note 'body))
                                     (lambda () (note 'out)))
                       (set! n (+ n 1))
                       (if (< n 3) (k #f))
                       n))))
       '(3 (in body out in body out in body out)))
;; re-entered from a deeper stack than the one the body ran on
(check 're-enter-from-deeper
       (lambda ()
         (with-log (lambda (note)
                     (let ((k #f) (n 0))
                       (dynamic-wind (lambda () (note 'in))
                                     (lambda () (call/cc (lambda (c) (set! k c))) (note 'body))
                                     (lambda () (note 'out)))
                       (set! n (+ n 1))
                       (if (< n 3) (deeper 40 (lambda () (k #f))))
                       n))))
       '(3 (in body out in body out in body out)))
;; a jump inside the body to a continuation taken in the same body neither
;; leaves nor re-enters it
(check 'jump-within-body
       (lambda ()
         (with-log (lambda (note)
                     (dynamic-wind (lambda () (note 'in))
                                   (lambda ()
                                     (let ((k #f) (n 0))
                                       (call/cc (lambda (c) (set! k c)))
                                       (set! n (+ n 1))
                                       (note n)
                                       (if (< n 3) (k #f))
                                       n))
                                   (lambda () (note 'out))))))
       '(3 (in 1 2 3 out)))
;; the same with the jump as the body's last form (the winder's frame is then the top one)
(check 'jump-within-body-tail
       (lambda ()
         (with-log (lambda (note)
                     (let ((k #f) (n 0))
                       (dynamic-wind (lambda () (note 'in))
                                     (lambda ()
                                       (call/cc (lambda (c) (set! k c)))
                                       (set! n (+ n 1))
                                       (if (< n 3) (k #f) n))
                                     (lambda () (note 'out)))))))
       '(3 (in out)))
(check 'jump-within-body-from-deeper
       (lambda ()
         (with-log (lambda (note)
                     (dynamic-wind (lambda () (note 'in))
                                   (lambda ()
                                     (let ((k #f) (n 0))
                                       (call/cc (lambda (c) (set! k c)))
                                       (set! n (+ n 1))
                                       (if (< n 3) (deeper 30 (lambda () (k #f))))
                                       n))
                                   (lambda () (note 'out))))))
       '(3 (in out)))
;; out of one winder and into another: the log stays balanced per winder
(check 'jump-between-winders
       (lambda ()
         (let ((log (list)) (k #f) (n 0))
           (define (note x) (set! log (cons x log)))
           (dynamic-wind (lambda () (note 'in))
                         (lambda () (call/cc (lambda (c) (set! k c))))
                         (lambda () (note 'out)))
           (set! n (+ n 1))
           (if (< n 3)
               (dynamic-wind (lambda () (note 'in))
                             (lambda () (deeper 10 (lambda () (k #f))))
                             (lambda () (note 'out))))
           (let ((l (rev log)))
             (list (length l) (alternates? l)))))
       '(10 #t))
;; a generator whose body is inside a dynamic-wind: every resumption enters
;; and every yield leaves
(check 'generator-winds
       (lambda ()
         (let ((log (list)) (return #f) (resume #f))
           (define (note x) (set! log (cons x log)))
           (define (next)
             (call/cc
              (lambda (r)
                (set! return r)
                (if resume
                    (resume #f)
                    (dynamic-wind
                     (lambda () (note 'in))
                     (lambda ()
                       (let loop ((i 0))
                         (if (< i 2)
                             (begin (call/cc (lambda (k) (set! resume k) (return i)))
                                    (loop (+ i 1)))))
                       (return 'done))
                     (lambda () (note 'out)))))))
           (let ((a (next)))
             (let ((b (next)))
               (let ((c (next)))
                 (list a b c (rev log)))))))
       '(0 1 done (in out in out in out)))

;; ---- jumps out of an after-thunk run by an unwind (a nested evaluation) ----
(check 'exit-from-after-thunk
       (lambda ()
         (call-with-exit
          (lambda (outer)
            (+ 10 (call-with-exit
                   (lambda (inner) (dynamic-wind #f (lambda () (inner 1)) (lambda () (outer 2)))))))))
       2)
(check 'continuation-from-after-thunk
       (lambda ()
         (list 'a (call/cc
                   (lambda (k)
                     (call-with-exit
                      (lambda (e) (dynamic-wind #f (lambda () (e 1)) (lambda () (k 2)))))))))
       '(a 2))
(check 'continuation-from-after-thunk-on-error
       (lambda ()
         (list 'b (call/cc
                   (lambda (k)
                     (catch #t
                            (lambda () (dynamic-wind #f (lambda () (car 1)) (lambda () (k 3))))
                            (lambda (type info) 'handler))))))
       '(b 3))

;; a before-thunk runs under a baffle of its own: a continuation taken in it
;; cannot be re-entered from outside
(check 'before-thunk-baffled
       (lambda ()
         (let ((k #f))
           (dynamic-wind (lambda () (call/cc (lambda (c) (set! k c)))) (lambda () 1) #f)
           (error-type (lambda () (k 1)))))
       'baffled!)

;; ---- several values from the body ----
(check 'body-values
       (lambda ()
         (list (list (dynamic-wind (lambda () #f) (lambda () (values 1 2)) (lambda () #f)))
               (+ 1 (dynamic-wind (lambda () #f) (lambda () (values 2 3)) (lambda () 'x)))
               (+ 1 (dynamic-wind #f (lambda () (values 2 3)) #f))
               ;; the thunks' own values are dropped
               (dynamic-wind (lambda () (values 1 2)) (lambda () 3) (lambda () (values 4 5)))))
       '((1 2) 6 6 3))
(check 'body-values-logged
       (lambda ()
         (with-log (lambda (note)
                     (list (dynamic-wind (lambda () (note 'in)) (lambda () (values 'a 'b)) (lambda () (note 'out)))))))
       '((a b) (in out)))
(check 'values-leave-by-jump
       (lambda ()
         (with-log (lambda (note)
                     (list (call/cc (lambda (k) (dynamic-wind (lambda () (note 'in)) (lambda () (k 1 2)) (lambda () (note 'out)))))
                           (call-with-exit (lambda (k) (dynamic-wind (lambda () #f) (lambda () (k 3 4)) (lambda () (values 8 9)))))))))
       '((1 2 3 4) (in out)))

;; ---- errors caught outside, from nested winds and the after-thunk ----
(check 'error-nested-caught-outside
       (lambda ()
         (with-log (lambda (note)
                     (catch #t
                            (lambda ()
                              (dynamic-wind (lambda () (note 'in1))
                                            (lambda () (dynamic-wind (lambda () (note 'in2)) (lambda () (car 1)) (lambda () (note 'out2))))
                                            (lambda () (note 'out1))))
                            (lambda (type info) type)))))
       '(wrong-type-arg (in1 in2 out2 out1)))
(check 'error-in-after
       (lambda ()
         (with-log (lambda (note)
                     (catch #t
                            (lambda () (dynamic-wind (lambda () (note 'in)) (lambda () (note 'body)) (lambda () (error 'in-after))))
                            (lambda (type info) type)))))
       '(in-after (in body)))
;; an error inside a let-temporarily inside the body: both are undone before the handler runs
(define lt-var 0)
(check 'error-through-let-temporarily
       (lambda ()
         (with-log (lambda (note)
                     (catch #t
                            (lambda ()
                              (dynamic-wind (lambda () (note lt-var))
                                            (lambda () (let-temporarily ((lt-var 7)) (error 'boom)))
                                            (lambda () (note lt-var))))
                            (lambda (type info) (note lt-var) type)))))
       '(boom (0 0 0)))
;; a continuation re-entering the body, then an error caught outside
(check 'reenter-then-error
       (lambda ()
         (let ((k #f) (n 0))
           (with-log (lambda (note)
                       (catch #t
                              (lambda ()
                                (dynamic-wind (lambda () (note 'in))
                                              (lambda () (call/cc (lambda (c) (set! k c))) (set! n (+ n 1)))
                                              (lambda () (note 'out)))
                                (if (< n 2) (k #f) (error 'done n)))
                              (lambda (type info) (list type n)))))))
       '((done 2) (in out in out)))

;; ---- argument checks ----
(check 'bad-before (lambda () (error-type (lambda () (dynamic-wind 1 (lambda () 2) #f)))) 'wrong-type-arg)
(check 'bad-body (lambda () (error-type (lambda () (dynamic-wind #f (lambda (x) 2) #f)))) 'wrong-type-arg)
(check 'bad-after (lambda () (error-type (lambda () (dynamic-wind #f (lambda () 2) 'a)))) 'wrong-type-arg)
(check 'continuation-body-refused
       (lambda () (error-type (lambda () (dynamic-wind #f (call/cc (lambda (k) k)) #f))))
       'wrong-type-arg)

(finish)
