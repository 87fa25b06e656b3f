;; catch whose thunk and handler are lambdas written in place: tag #t and
;; other tags, handlers whose result is a datum, the error type or a
;; computed value, errors in the thunk and in the handler, nested catches,
;; throw, and continuations and exits that cross a catch. Each case runs at
;; top level and as a function body called twice: the general call and the
;; catch steps must give the same values and errors.

(load "lib/check.scm")

(define v (vector 1 2 3))
(define lst '(1 2))
(define tag 'my-tag)

(check 'tag-t-datum-handlers
       (lambda ()
         (list (catch #t (lambda () (car lst)) (lambda (type info) 'never))
               (catch #t (lambda () (vector-ref v 5)) (lambda (type info) 'caught))
               (catch #t (lambda () (vector-ref v 5)) (lambda (type info) 42))
               (catch #t (lambda () (vector-ref v 5)) (lambda (type info) "text"))
               (catch #t (lambda () (car 1)) (lambda (type info) type))
               (catch #t (lambda () (car 1)) (lambda args (car args)))
               (catch #t (lambda () (car 1)) (lambda (type info) '(a b)))
               (catch #t (lambda () (car 1)) (lambda (type info) ()))
               (catch #t (lambda () (car 1)) (lambda (type info) #f))))
       '(1 caught 42 "text" wrong-type-arg wrong-type-arg (a b) () #f))

(check 'tag-t-body-shapes
       (lambda ()
         (list (catch #t (lambda () (+ 1 (car lst))) (lambda (type info) type))
               (catch #t (lambda () (display "") (+ 'a 1)) (lambda (type info) type))
               (catch #t (lambda () (let ((x 2)) (* x 3))) (lambda (type info) type))
               (catch #t (lambda () (error 'mine "no ~A" 1)) (lambda (type info) type))
               (catch #t (lambda () (throw 'thrown 1 2)) (lambda (type info) type))
               (catch #t (lambda () (values 1 2)) (lambda (type info) type))))
       '(2 wrong-type-arg 6 mine thrown 1 2))

(check 'handlers-that-are-called
       (lambda ()
         (list (catch #t (lambda () (car 1)) (lambda (type info) (list type (length info))))
               (catch #t (lambda () (error 'e1 "x")) (lambda args (length args)))
               (catch #t (lambda () (throw 'th 1 2 3)) (lambda (type info) info))
               (catch #t (lambda () (throw 'th 1 2 3)) (lambda args args))
               (catch #t (lambda () (car 1)) (lambda (type info) 'first 'second))
               (catch #t (lambda () (car 1)) (lambda (type info) info))))
       '((wrong-type-arg 5) 2 (1 2 3) (th (1 2 3)) second
         ("~A argument, ~S, is ~A but should be ~A" "car" 1 "an integer" "a pair")))

(check 'other-tags
       (lambda ()
         (list (catch 'my-tag (lambda () (throw 'my-tag 1)) (lambda (type info) (list type info)))
               (catch tag (lambda () (throw tag 2)) (lambda (type info) info))
               (catch :key (lambda () (throw :key 3)) (lambda (type info) info))
               (catch 'wrong-type-arg (lambda () (car 1)) (lambda (type info) type))
               (catch 'my-tag (lambda () 'no-throw) (lambda (type info) type))
               ;; a tag that does not match lets the error through to the outer catch
               (catch #t
                      (lambda () (catch 'other (lambda () (car 1)) (lambda (type info) 'inner)))
                      (lambda (type info) (list 'outer type)))))
       '((my-tag (1)) (2) (3) wrong-type-arg no-throw (outer wrong-type-arg)))

(check 'nested-and-rethrown
       (lambda ()
         (list (catch #t
                      (lambda () (+ 1 (catch #t (lambda () (car 1)) (lambda (type info) 10))))
                      (lambda (type info) 'outer))
               (catch #t
                      (lambda () (catch #t (lambda () (car 1)) (lambda (type info) (throw 'again type))))
                      (lambda (type info) (list type info)))
               (catch #t
                      (lambda () (catch #t (lambda () (car 1)) (lambda (type info) (vector-ref v 9))))
                      (lambda (type info) type))
               (catch 'my-tag
                      (lambda () (catch #t (lambda () (throw 'my-tag 4)) (lambda (type info) type)))
                      (lambda (type info) 'not-here))))
       '(11 (again (wrong-type-arg)) out-of-range my-tag))

;; an error in the handler, or an uncaught one, leaves through the catch
(check 'errors-leave-the-catch
       (lambda ()
         (list (error-message (lambda () (catch #t (lambda () (car 1)) (lambda (type info) (cdr 1)))))
               (error-message (lambda () (catch 'other (lambda () (car 1)) (lambda (type info) type))))
               ;; a handler of one parameter returning it is not called at all
               (catch #t (lambda () (car 1)) (lambda (type) type))
               (error-message (lambda () (catch #t (lambda () (car 1)) (lambda (type) (list type)))))
               (error-type (lambda () (catch undefined-tag-var (lambda () 1) (lambda (type info) type))))))
       '((wrong-type-arg "cdr argument, 1, is an integer but should be a pair")
         (wrong-type-arg "car argument, 1, is an integer but should be a pair")
         wrong-type-arg
         (wrong-number-of-args "catch error handler should accept two arguments: #<lambda (type)>")
         unbound-variable))

;; exits and continuations that cross a catch frame
(check 'exits-across-catch
       (lambda ()
         (list (call-with-exit
                (lambda (k) (catch #t (lambda () (k 'escaped) 'not) (lambda (type info) 'handler))))
               (catch #t (lambda () (call-with-exit (lambda (k) (k 5)))) (lambda (type info) type))
               (let ((n 0) (saved #f))
                 (let ((r (catch #t (lambda () (call/cc (lambda (k) (set! saved k) 0))) (lambda (type info) type))))
                   (set! n (+ n 1))
                   (if (< r 2) (saved (+ r 1)) (list r n))))
               (let ((saved #f) (count 0))
                 (let ((r (catch #t
                                 (lambda ()
                                   (+ 100 (call/cc (lambda (k) (set! saved k) 1)) (if (> count 0) (car 1) 0)))
                                 (lambda (type info) type))))
                   (set! count (+ count 1))
                   (if (= count 1) (saved 2) (list r count))))))
       '(escaped 5 (2 3) (wrong-type-arg 2)))

;; the body of the thunk sees the caller's variables, and set! reaches them
(check 'thunk-body-scope
       (lambda ()
         (let ((x 1))
           (list (catch #t (lambda () x) (lambda (type info) type))
                 (catch #t (lambda () (set! x (+ x 1)) x) (lambda (type info) type))
                 (catch #t (lambda () (define y 5) (+ x y)) (lambda (type info) type))
                 x)))
       '(1 2 7 2))

(finish)
