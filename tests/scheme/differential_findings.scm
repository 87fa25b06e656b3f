;; Programs on which the fast paths once went another way than the general
;; path: each gives the general path's value or error on every run.

(load "lib/check.scm")

;; a define inside a loop's expressions binds in a let that the later
;; iterations see, so calls before it in the text reach it too
(define (define-in-named-let-arguments)
  (let loop ((i 0) (acc 0))
    (if (>= i 2) (caar 0) (loop (+ i 1) (define caar "x")))))
(define (define-in-named-let-body)
  (let loop ((i 0))
    (if (>= i 2) (cdar 0) (begin (define cdar "y") (loop (+ i 1))))))
(define (define-in-loop-then-fx-branch)
  (let loop ((i 0) (a 0))
    (if (< i 3) (loop (+ i 1) (cond ((define cadar 0)))) (vector (cadar '((1 2)))))))
(define (later-runs-of-a-loop-define)
  (list (error-message define-in-loop-then-fx-branch) (error-message define-in-loop-then-fx-branch)))
(check 'defines-in-loops-on-later-runs later-runs-of-a-loop-define
       (let ((e '(syntax-error "attempt to apply an integer 0 to (((1 2))) in (cadar '((1 2)))?"))) (list e e)))
(check 'defines-in-loops
       (lambda () (list (define-in-named-let-arguments) (define-in-named-let-body)))
       '(#\x #\y))

;; a let* that binds a name twice takes one value per binding
(define (shadowed-let-star) (let* ((z 0) (z (values 0 0))) z))
;; and a let* of one binding, though it runs as a let, names let*
(define (one-binding-let-star x) (let* ((z (values x 0))) z))
(define (one-binding-let x) (let ((z (values x 0))) z))
(check 'shadowed-let-star-with-values
       (lambda () (map error-message (list shadowed-let-star
                                           (lambda () (one-binding-let-star 1))
                                           (lambda () (one-binding-let 2)))))
       '((syntax-error "let*: can't bind z to (values 0 0)")
         (syntax-error "let*: can't bind z to (values 1 0)")
         (syntax-error "let: can't bind z to (values 2 0)")))

;; an error in the last argument of a three-argument subtraction leaves the
;; next arithmetic call counting from its own first argument
(define ab (string #\a #\b))
(define (after-a-failed-difference)
  (catch #t (lambda () (- 0 0 hash-table)) (lambda args #f))
  (* 0 ab))
(check 'argument-position-after-an-arithmetic-error
       (lambda () (error-message after-a-failed-difference))
       '(wrong-type-arg "* second argument, \"ab\", is a string but should be a number"))

;; a global rebinding in a body reaches an in-place lambda that runs after
;; it while a one-argument call of the body's caller waits
(define saved-list list)
(define (rebind-then-call) (set! list values) ((lambda rest (cddr (list 0 (cond (0 0)))))))
(define (rebind-caller)
  (catch #t
         (lambda () (abs (rebind-then-call)) 0)
         (lambda (type info) (set! list saved-list) (format #f "~S ~A" type (apply format #f info)))))
(check 'rebinding-reaches-a-later-in-place-lambda rebind-caller
       "wrong-number-of-args cddr: too many arguments: (cddr 0 0)")

;; a rule that names a built-in picks its fast path only while the name
;; still means it: vector-set! bound to list-set! before the body is made
(define saved-vector-set! vector-set!)
(define vector-set! list-set!)
(define vector-target (list 1 2 3))
(define (nested-vector-set i) (list (vector-set! vector-target i i)))
(define vector-set-result (list (nested-vector-set 1) vector-target))
(set! vector-set! saved-vector-set!)
(check 'rules-see-rebound-names (lambda () vector-set-result) '((1) (1 1 3)))

;; an error's data never shares a list that the caller lends to later calls
(define kept-info #f)
(define (ref-too-deep . args) (hash-table-ref (hash-table 0 0) 0 0))
(define (keep-info) (catch #t ref-too-deep (lambda (type info) (set! kept-info info))))
(define (error-data-after-more-calls)
  (keep-info)
  (hash-table-ref (hash-table 1 2) 1)
  (list (hash-table-ref (hash-table 'a 1) 'a) (vector-ref (vector 5 6) 1))
  (format #f "~S" kept-info))
(check 'error-data-is-its-own error-data-after-more-calls
       "(\"~$ becomes ~$, but ~S can't take arguments\" (hash-table-ref (hash-table 0 0) 0 0) (0 0) 0)")
;; a call of constants whose callee hands its argument list back gives a
;; fresh list: changing it never changes the code
(define (change-list-values)
  (let ((l (list-values 0)))
    (set-car! l (+ (car l) 1))
    (set-car! (list-values 0) ((lambda return (cons 1 2))))
    l))
(check 'constant-arguments-stay-code (lambda () (change-list-values) (change-list-values)) '(1))

;; a built-in rebound by a procedure that a test or a let's value calls is
;; seen by the rest of the form waiting on it (an if's branches, a let's
;; body), in plain bodies, tail loops and recursions alike
(define saved-* *)
(define saved-+ +)
(define saved-write-char write-char)
(define (restore-rebound r) (set! * saved-*) (set! + saved-+) (set! write-char saved-write-char) r)
(define (rebind-times) (set! * list) #f)
(define (times-after-an-if-test n) (if (rebind-times) 0 (* n 2)))
(define hook-count 0)
;; (f args) with test-op replaced, while f runs, by a wrapper that on its
;; k-th use rebinds name to new
(define (with-hook test-op k name new f . args)
  (set! hook-count 0)
  (let ((old (let-ref (rootlet) test-op)))
    (let ((r (dynamic-wind
               (lambda ()
                 (let-set! (rootlet) test-op
                           (lambda xs
                             (set! hook-count (#_+ hook-count 1))
                             (if (#_= hook-count k) (#_let-set! (#_rootlet) name new))
                             (#_apply old xs))))
               (lambda () (apply f args))
               (lambda () (#_let-set! (#_rootlet) test-op old)))))
      (restore-rebound r))))
(define (fact-by-= n) (if (= n 0) 1 (* n (fact-by-= (- n 1)))))
(define (len-by-null l) (if (null? l) 0 (+ 1 (len-by-null (cdr l)))))
(define (sum-let* n acc) (let* ((m (- n 1)) (a (+ acc m))) (if (<= n 1) acc (sum-let* m a))))
(define (copy-chars in out) (let ((c (read-char in))) (unless (eof-object? c) (write-char c out) (copy-chars in out))))
(define (copy-string s) (call-with-output-string (lambda (out) (copy-chars (open-input-string s) out))))
(check 'rebinding-inside-a-called-procedure
       (lambda ()
         (list (restore-rebound (times-after-an-if-test 3))
               (with-hook '= 1 '* list fact-by-= 4)
               (with-hook 'null? 1 '+ list len-by-null '(a b))
               (with-hook '- 2 '+ list sum-let* 4 -1)
               (with-hook 'read-char 1 'write-char list copy-string "abc")
               (list (fact-by-= 4) (len-by-null '(a b)) (sum-let* 4 -1) (copy-string "abc"))))
       '((3 2) (4 (3 (2 (1 1)))) (1 (1 0)) ((2 2) 1) "" (24 2 5 "abc")))

;; a do loop whose body calls a continuation made in it goes on with its
;; test and steps though the call took their annotations away
(define (do-escaping-body) (do ((i 0 (car (list (+ i 1))))) ((>= i 2) i) (call/cc (lambda (ret) (ret)))))
(define (do-escaping-body-bad-step) (do ((i 0 +)) ((>= i 2) i) (call/cc (lambda (ret) (ret)))))
(check 'do-loop-with-an-escaping-body
       (lambda () (list (do-escaping-body) (do-escaping-body) (error-message do-escaping-body-bad-step)))
       '(2 2 (wrong-type-arg ">= first argument, +, is a c-function but should be a real")))

;; list-values gives a fresh list whatever list its call path lends it
(define (lv-reversed) (reverse! (list-values 1 2 3)))
(define (lv-nested n) (if (= n 0) '() (list-values n (lv-nested (- n 1)))))
(check 'list-values-fresh
       (lambda () (list (lv-reversed) (lv-reversed) (lv-nested 3) (lv-nested 2)))
       '((3 2 1) (3 2 1) (3 (2 (1 ()))) (2 (1 ()))))

;; a compiled comparison whose first operand stops the chain (an overflow the
;; general path raises) never runs its second operand first
(define cmp-nothing #f)
(define cmp-most-negative -9223372036854775808)
(define (cmp-first-error) (for-each (lambda (y) (< (abs cmp-most-negative) (string->list cmp-nothing))) '(1)))
(define (cmp-error-type thunk) (catch #t thunk (lambda (type info) type)))
(check 'compare-operands-in-order
       (lambda () (list (cmp-error-type cmp-first-error) (cmp-error-type cmp-first-error)
                        (cmp-error-type (lambda () (eqv? (abs cmp-most-negative) (car cmp-nothing))))))
       '(out-of-range out-of-range out-of-range))

;; let-temporarily restores its variables by name: a body that defines one
;; anew gets the old value back in its new binding, as the general path does
(define (temp-shadowed) (define h 5) (let () (let-temporarily ((h 1)) (define (h) 0) (curlet))))
(check 'let-temporarily-restores-by-name
       (lambda () (list (let-ref (temp-shadowed) 'h) (let-ref (temp-shadowed) 'h)))
       '(5 5))

;; a copy of a closure is named as the general path names it: the slots
;; its calls reuse are no names of the place it was made
(define (copied-arg b) (letrec ((b (lambda (a) (< a 0)))) (b (copy b))))
(check 'copied-closure-name
       (lambda () (error-message (lambda () (copied-arg 0))))
       '(wrong-type-arg "< first argument, #<lambda (a)>, is a function but should be a real"))

;; a one-armed if with a constant test, checked again on a later run after
;; its computed-head call failed, keeps the branch its operation reads
(define (constant-if-head) ((cond (0 0 (if 0 0))) (and)))
(check 'constant-if-checked-again
       (lambda () (map (lambda (i) (car (error-message constant-if-head))) '(1 2 3 4)))
       '(syntax-error syntax-error syntax-error syntax-error))

;; a body whose walk gives up (at an (or) of no arguments) is classified
;; afresh as it runs: the fx functions the walk gave its holders go with the
;; rest, or a cond's clause would run a one-armed if by the walk's layout
(define (walk-gave-up b c) (list (cond (#t c (if b c))) (or)))
(check 'walk-gave-up-then-classified-afresh
       (lambda () (list (walk-gave-up 2 0) (walk-gave-up 2 0) (walk-gave-up #f 1)))
       '((0 #f) (0 #f) (#<unspecified> #f)))

(finish)
