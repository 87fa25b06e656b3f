;; The unbound-variable error, in the places a variable without a binding is
;; read (a call's head and operands, binding values, tests and branches, do
;; steps and ends, set! values, clause bodies), and after the evaluator's
;; records were disturbed (long loops, continuations, caught errors, nested
;; evaluations). Its message names the form the history recorded last when
;; the symbol occurs in it, else the evaluator's code when the symbol occurs
;; there; else it suspects a stray comma when the name without its last comma
;; is bound; else it names the symbol alone. The general path (the build
;; without the optimizer) words each case exactly so, and the rows give its
;; text; a first run records every form it starts and a later run only body
;; forms, so a row may give one text per way (at top level, by a function's
;; first call, by its second). The fast paths record fewer forms: there a
;; row checks the error's type and symbol, and that a form named after "in"
;; holds the symbol.

(load "lib/check.scm")

;; the general path compiles nothing
(define general-path (eq? (zv-optimize (list 1)) #<undefined>))

;; the error a thunk raises: on the general path its type and message; on the
;; fast paths an unbound-variable error's type, symbol and whether its words
;; after the symbol are sound
(define (unbound thunk)
  (catch #t
    (lambda () (thunk) 'no-error)
    (lambda (type info)
      (if (or general-path (not (eq? type 'unbound-variable)))
          (list type (apply format #f info))
          (list type (cadr info) (sound-wording? info))))))

(define (sound-wording? info)
  (let ((control (car info)))
    (cond ((member control '("unbound variable ~S" "unbound variable ~S (perhaps a stray comma?)")) #t)
          ((equal? control "unbound variable ~S in ~S") (tree-memq (cadr info) (caddr info)))
          (else control))))

;; what a row expects of the error whose general-path message is text
(define (expect text)
  (if general-path
      (list 'unbound-variable text)
      (let* ((start (string-length "unbound variable "))
             (end (or (char-position #\space text start) (string-length text))))
        (list 'unbound-variable (string->symbol (substring text start end)) #t))))

;; check with one want per way
(define (check-ways name thunk wants)
  (let ((ok #t))
    (for-each (lambda (result want)
                (unless (equal? (cdr result) want)
                  (set! ok #f)
                  (display "FAIL ") (write name) (display " ") (display (car result))
                  (display ": got ") (write (cdr result)) (display ", want ") (write want) (newline)))
              (check-three-ways thunk (check-body thunk))
              wants)
    (if ok
        (set! passed (+ passed 1))
        (set! failed (+ failed 1)))))

;; (unbound-case name form text) checks that form raises the error whose
;; general-path message is text, run three ways; (unbound-case name form
;; top first later) gives the text of each way.
(define-macro (unbound-case name form . texts)
  (if (null? (cdr texts))
      `(check ,name (lambda () (unbound (lambda () ,form))) (expect ,(car texts)))
      `(check-ways ,name (lambda () (unbound (lambda () ,form))) (map expect (list ,@texts)))))

;; (unbound-cases name (form text ...) ...): a table of cases
(define-macro (unbound-cases name . rows)
  (cons 'begin
        (map (lambda (row k) `(unbound-case (list ,name ,k) ,@row))
             rows
             (let loop ((k (length rows)) (r ())) (if (= k 0) r (loop (- k 1) (cons k r)))))))

;; ---- the four rules ----

;; eval of a symbol alone: nothing recorded holds it, nor does the code, in
;; either build; a name ending in a comma whose plain name is bound is then
;; taken for a stray comma
(define stray 1)
(define stray-comma (string->symbol "stray,"))
(define plain-comma (string->symbol "nowhere,"))
(check 'nothing-holds-it
       (lambda ()
         (list (error-message (lambda () (eval 'nowhere))) (error-message (lambda () (eval stray-comma)))
               (error-message (lambda () (eval plain-comma)))))
       '((unbound-variable "unbound variable nowhere")
         (unbound-variable "unbound variable stray, (perhaps a stray comma?)")
         (unbound-variable "unbound variable nowhere,")))

;; a body form that is the symbol alone; a stray comma there and in a call
(define (body-alone) nowhere)
(define (body-after-form) (list 1) nowhere)
(define body-stray (eval `(lambda () ,stray-comma)))
(define call-stray (eval `(lambda () (list 1 ,stray-comma))))
(unbound-cases 'body-forms
  ((body-alone) "unbound variable nowhere")
  ((body-after-form) "unbound variable nowhere")
  ((body-stray) "unbound variable stray, (perhaps a stray comma?)")
  ((call-stray) "unbound variable stray, in (list 1 stray,)"))

;; a form whose code is cyclic: the error stays unbound-variable
(define cycle (list 1 2))
(set-cdr! (cdr cycle) cycle)
(define cyclic-branch (eval `(lambda () (if #t (car nowhere) ,cycle))))
(unbound-case 'cyclic-code (cyclic-branch)
  "unbound variable nowhere in (car nowhere)"
  "unbound variable nowhere in (nowhere)"
  "unbound variable nowhere in (nowhere)")

;; ---- places ----

(unbound-cases 'places
  (((lambda (x) x) nowhere) "unbound variable nowhere in ((lambda (x) x) nowhere)")
  (((lambda (x y) y) 1 nowhere) "unbound variable nowhere in ((lambda (x y) y) 1 nowhere)")
  ((let ((x nowhere)) x) "unbound variable nowhere in (let ((x nowhere)) x)")
  ((let* ((x 1) (y nowhere)) y) "unbound variable nowhere in (let* ((x 1) (y nowhere)) y)")
  ((if nowhere 1 2) "unbound variable nowhere in (if nowhere 1 2)")
  ((when nowhere 1) "unbound variable nowhere in (when nowhere 1)")
  ((and 1 nowhere) "unbound variable nowhere in (and 1 nowhere)")
  ((or #f nowhere) "unbound variable nowhere in (or #f nowhere)")
  ((cond (#f 1) (nowhere 2)) "unbound variable nowhere in (cond (#f 1) (nowhere 2))")
  ((let ((x 1)) (set! x nowhere) x) "unbound variable nowhere in (set! x nowhere)")
  ((list 1 nowhere) "unbound variable nowhere in (list 1 nowhere)")
  ((list 1 (car nowhere))
    "unbound variable nowhere in (car nowhere)"
    "unbound variable nowhere in (car nowhere)"
    "unbound variable nowhere in (list 1 (car nowhere))")
  ((list (car nowhere) 'nowhere nowhere)
    "unbound variable nowhere in (car nowhere)"
    "unbound variable nowhere in (car nowhere)"
    "unbound variable nowhere in (list (car nowhere) 'nowhere nowhere)")
  (nowhere "unbound variable nowhere")
  ((nowhere 1) "unbound variable nowhere in (nowhere 1)")
  ((let () nowhere 1) "unbound variable nowhere")
  ((let ((a 1)) a nowhere) "unbound variable nowhere")
  ((cond (#t nowhere 'else)) "unbound variable nowhere in (cond (#t nowhere 'else))")
  ((cond (#t 'else nowhere)) "unbound variable nowhere")
  ((cond (0 nowhere) (0)) "unbound variable nowhere in (cond (0 nowhere) (0))")
  ((cond (nowhere nowhere)) "unbound variable nowhere in (cond (nowhere nowhere))")
  ((cond (nowhere 1)) "unbound variable nowhere in (cond (nowhere 1))")
  ((case 1 ((1) 'a nowhere)) "unbound variable nowhere")
  ((if #t nowhere) "unbound variable nowhere in (if #t nowhere)")
  ((list (cond (#t 'else nowhere))) "unbound variable nowhere")
  ((do ((x 0 nowhere)) ((>= 0 1)) (set! x (call/cc (lambda (k) 0)))) "unbound variable nowhere")
  ((do ((x 0 nowhere)) ((eq? x 1)) (set! x 2)) "unbound variable nowhere")
  ((do ((nowhere (+ nowhere))) (0))
    "unbound variable nowhere in (+ nowhere)"
    "unbound variable nowhere in (+ nowhere)"
    "unbound variable nowhere in (do ((nowhere (+ nowhere))) (0))")
  ((let ((nowhere (car nowhere))) 0)
    "unbound variable nowhere in (car nowhere)"
    "unbound variable nowhere in (car nowhere)"
    "unbound variable nowhere in (let ((nowhere (car nowhere))) 0)")
  ((do () (nowhere) nowhere) "unbound variable nowhere in (do () (nowhere) nowhere)")
  ((do ((x 0 nowhere)) ((>= 0 1)) (set! x (call/cc (lambda ret (define b 0) 0)))) "unbound variable nowhere")
  ((if (not 0) nowhere (let ((acc nowhere)) 0))
    "unbound variable nowhere in (let ((acc nowhere)) 0)"
    "unbound variable nowhere in (let ((acc nowhere)) 0)"
    "unbound variable nowhere in (if (not 0) nowhere (let ((acc nowhere)) 0))")
  ((if (< 0 0) nowhere (let ((z 0) (x nowhere) (a 1)) 0))
    "unbound variable nowhere in (let ((z 0) (x nowhere) (a 1)) 0)"
    "unbound variable nowhere in (let ((z 0) (x nowhere) (a 1)) 0)"
    "unbound variable nowhere in (if (< 0 0) nowhere (let ((z 0) (x nowhere) (a 1)) 0))")
  ((if (not 0) nowhere (unless nowhere 0))
    "unbound variable nowhere in (unless nowhere 0)"
    "unbound variable nowhere in (unless nowhere 0)"
    "unbound variable nowhere in (if (not 0) nowhere (unless nowhere 0))"))

;; a symbol read as an operand of a call, wherever it stands, after forms of
;; several kinds among the operands before it
(define (f4 a b c d) a)
(define (f* . args) args)
(define g-true 1)
(unbound-cases 'operands
  ((f4 1 (let () 2) zz-nope 4) "unbound variable zz-nope in (zz-nope 4)")
  ((f4 1 (begin 2) zz-nope 4) "unbound variable zz-nope in (zz-nope 4)")
  ((f* 1 (if (f* 1) 2 3) zz-nope 4) "unbound variable zz-nope in (zz-nope 4)")
  ((f* 1 (car '(1)) zz-nope 4)
    "unbound variable zz-nope in (zz-nope 4)"
    "unbound variable zz-nope in (zz-nope 4)"
    "unbound variable zz-nope in (f* 1 (car '(1)) zz-nope 4)")
  ((+ 1 (let () 2) zz-nope 4) "unbound variable zz-nope in (zz-nope 4)")
  ((f* 1 2 zz-nope 4) "unbound variable zz-nope in (f* 1 2 zz-nope 4)")
  ((f* 1 (f* (let () 2) zz-nope 3) 4) "unbound variable zz-nope in (zz-nope 3)")
  ((f* 1 (let () 2) (zz-nope 4)) "unbound variable zz-nope in (zz-nope 4)")
  ((f* 1 zz-nope) "unbound variable zz-nope in (f* 1 zz-nope)")
  ((zz-nope 1) "unbound variable zz-nope in (zz-nope 1)")
  ((cond ((values g-true) zz-nope 2) (else 3))
    "unbound variable zz-nope"
    "unbound variable zz-nope"
    "unbound variable zz-nope in (cond ((values g-true) zz-nope 2) (else 3))")
  ((cond ((call-with-values (lambda () (values g-true)) (lambda args args)) zz-nope 2)) "unbound variable zz-nope")
  (((lambda (a c . r) 0) (call/cc (lambda (k) 1)) (cond (#f 'x) (#t 'else zz-nope))) "unbound variable zz-nope"))


;; ---- after other forms ran ----

(define (k-in-begin) (begin nowhere-k))
(define (k-in-let) (let ((a 1)) nowhere-k))
(define (k-after-form) (list 1 (let () 2) nowhere-k))
(define (k-after-call) (list (car '(1)) nowhere-k 3))
(define (k-as-head) (nowhere-k 1 2))
(define (k-c-after-pair) (list (car '(1)) nowhere-k))
(define (k-exit-body-alone) (call-with-exit (lambda (k) nowhere-k)))
;; a constant body form run just before (let-temporarily's 0), a symbol run
;; as an inner body form (the lambda's ret)
(define (k-after-constant-body) ((let-temporarily () 0) (if #t nowhere-k)))
(define (k-binding-after-constant-body) ((let-temporarily () 0) (let ((y nowhere-k)) 0)))
(define (k-after-symbol-body) (((lambda ret ret)) (if nowhere-k 1)))
(unbound-cases 'after-forms
  ((k-in-begin) "unbound variable nowhere-k")
  ((k-in-let) "unbound variable nowhere-k")
  ((k-after-form) "unbound variable nowhere-k")
  ((k-after-call)
    "unbound variable nowhere-k in (nowhere-k 3)"
    "unbound variable nowhere-k in (list (car '(1)) nowhere-k 3)"
    "unbound variable nowhere-k in (list (car '(1)) nowhere-k 3)")
  ((k-as-head) "unbound variable nowhere-k in (nowhere-k 1 2)")
  ((k-c-after-pair)
    "unbound variable nowhere-k"
    "unbound variable nowhere-k in (list (car '(1)) nowhere-k)"
    "unbound variable nowhere-k in (list (car '(1)) nowhere-k)")
  ((k-exit-body-alone) "unbound variable nowhere-k")
  ((k-after-constant-body)
    "unbound variable nowhere-k in (if #t nowhere-k)"
    "unbound variable nowhere-k"
    "unbound variable nowhere-k")
  ((k-binding-after-constant-body)
    "unbound variable nowhere-k in (let ((y nowhere-k)) 0)"
    "unbound variable nowhere-k"
    "unbound variable nowhere-k")
  ((k-after-symbol-body)
    "unbound variable nowhere-k in (if nowhere-k 1)"
    "unbound variable nowhere-k"
    "unbound variable nowhere-k"))

;; an operand of a call nested in another call's operands, the function
;; having read the name elsewhere on an earlier run; a body form of a begin
;; in a binding
(define g-list (list 1))
(define (nested-read n b d)
  (if (or (not (integer? n)) (< n 1) (< 9 n))
      (if d (and g-true zz-nope))
      (list (nested-read (- n 1) (caar zz-nope) (copy g-list)) (set! b n))))
(define (begin-in-binding b a) (if (let* ((w (begin zz-nope a)) (b 2) (a a)) (set! b 3)) 1 2))
(unbound-cases 'nested
  ((nested-read 3 0 #t)
    "unbound variable zz-nope in (caar zz-nope)"
    "unbound variable zz-nope in (if (or (not (integer? n)) (< n 1) (< 9 n)) (if d (and g-true zz-nope)) (list (nested-read (- n 1) (caar zz-nope) (copy g-list)) (set! b n)))"
    "unbound variable zz-nope in (if (or (not (integer? n)) (< n 1) (< 9 n)) (if d (and g-true zz-nope)) (list (nested-read (- n 1) (caar zz-nope) (copy g-list)) (set! b n)))")
  ((nested-read 0 0 #t)
    "unbound variable zz-nope in (and g-true zz-nope)"
    "unbound variable zz-nope in (if (or (not (integer? n)) (< n 1) (< 9 n)) (if d (and g-true zz-nope)) (list (nested-read (- n 1) (caar zz-nope) (copy g-list)) (set! b n)))"
    "unbound variable zz-nope in (if (or (not (integer? n)) (< n 1) (< 9 n)) (if d (and g-true zz-nope)) (list (nested-read (- n 1) (caar zz-nope) (copy g-list)) (set! b n)))")
  ((begin-in-binding 1 2)
    "unbound variable zz-nope"
    "unbound variable zz-nope in (if (let* ((w (begin zz-nope a)) (b 2) (a a)) (set! b 3)) 1 2)"
    "unbound variable zz-nope in (if (let* ((w (begin zz-nope a)) (b 2) (a a)) (set! b 3)) 1 2)"))

;; a let-temporarily's body form and an exit procedure's
(define lt-place 0)
(define lt-value 1)
(define (unbound-in-let-temporarily) (let-temporarily ((lt-place lt-value)) unbound-in-lt))
(define (unbound-in-an-exit-body) (call-with-exit (lambda (k) unbound-in-lt)))
(unbound-cases 'let-temporarily-and-exit-bodies
  ((unbound-in-let-temporarily) "unbound variable unbound-in-lt")
  ((unbound-in-an-exit-body) "unbound variable unbound-in-lt"))

;; an operand after a sibling operand that holds the symbol but stopped
;; before it (the local car keeps the call on the general path)
(define (operand-after-stopped-sibling c) (define car 0) (0 (and c #f nowhere) ((lambda (a) 0) nowhere 0)))
;; a clause whose test is the symbol, after a test that held it but did not
;; read it returned false
(define lt-moved-too 0)
(define (clause-test-after-unread a d c)
  (cond ((let-temporarily ((lt-moved-too (if #f nowhere c))) (infinite? 0))) (nowhere)))
(define (clause-test-form-after-unread a d c)
  (cond ((let-temporarily ((lt-moved-too (if #f nowhere c))) (infinite? 0))) ((cadr nowhere))))
(define (clause-body-after-unread a d c)
  (cond ((let-temporarily ((lt-moved-too (if #f nowhere))) (infinite? 0))) (0 (cadr nowhere))))
;; the body of a clause whose test, holding the symbol where it is not read,
;; ran under the cond's frame (a loop in it) and gave true
(define (true-by-call c b) #t)
(define (clause-body-after-loop-test a c d b)
  (cond ((if (true-by-call c b) (let loop ((i 0)) (if (>= i 2) a (loop (+ i 1)))) (cond (d nowhere)))
         (hash-table-ref (hash-table 9223372036854775807 a 1 nowhere) 0))))
(define (clause-body-after-let-test a)
  (cond ((if 0 (let () 0) nowhere) (hash-table 9223372036854775807 0 1 nowhere))))
(define (clause-after-if-test a) (cond ((if 0 0 nowhere) (hash-table 9223372036854775807 0 1 nowhere))))
(define (clause-after-and-test a) (cond ((and 1 (or #f 2) (if #f nowhere 3)) (list 0 nowhere))))
(unbound-cases 'unread-holders
  ((operand-after-stopped-sibling 0)
    "unbound variable nowhere in ((lambda (a) 0) nowhere 0)"
    "unbound variable nowhere in (0 (and c #f nowhere) ((lambda (a) 0) nowhere 0))"
    "unbound variable nowhere in (0 (and c #f nowhere) ((lambda (a) 0) nowhere 0))")
  ((clause-test-after-unread 0 0 0) "unbound variable nowhere")
  ((clause-test-form-after-unread 0 0 0)
    "unbound variable nowhere in (cadr nowhere)"
    "unbound variable nowhere in (nowhere)"
    "unbound variable nowhere in (nowhere)")
  ((clause-body-after-unread 0 0 0)
    "unbound variable nowhere in (cadr nowhere)"
    "unbound variable nowhere in (nowhere)"
    "unbound variable nowhere in (nowhere)")
  ((clause-body-after-loop-test 0 0 0 0)
    "unbound variable nowhere in (hash-table 9223372036854775807 a 1 nowhere)"
    "unbound variable nowhere in (nowhere)"
    "unbound variable nowhere in (nowhere)")
  ((clause-body-after-let-test 0)
    "unbound variable nowhere in (hash-table 9223372036854775807 0 1 nowhere)"
    "unbound variable nowhere in (nowhere)"
    "unbound variable nowhere in (nowhere)")
  ((clause-after-if-test 0)
    "unbound variable nowhere in (hash-table 9223372036854775807 0 1 nowhere)"
    "unbound variable nowhere in (cond ((if 0 0 nowhere) (hash-table 9223372036854775807 0 1 nowhere)))"
    "unbound variable nowhere in (cond ((if 0 0 nowhere) (hash-table 9223372036854775807 0 1 nowhere)))")
  ((clause-after-and-test 0)
    "unbound variable nowhere in (list 0 nowhere)"
    "unbound variable nowhere in (cond ((and 1 (or #f 2) (if #f nowhere 3)) (list 0 nowhere)))"
    "unbound variable nowhere in (cond ((and 1 (or #f 2) (if #f nowhere 3)) (list 0 nowhere)))"))

;; ---- the branch and the operand read, by the values of tests ----
;; each place reads its own symbol, so the symbol says which ran

(define (branch-by-division a)
  (if (< 0 (remainder 0 7)) in-then
      (if (and (= (modulo -7 2) 1) (= (quotient -7 2) -3) (= (remainder -7 2) -1) (= (modulo 7 -2) -1))
          (car in-inner-then) (cdr in-inner-else))))
(define (branch-by-bits a)
  (if (< (lognot -9223372036854775808) 0) in-then
      (if (and (= (logxor 5) (logand 7 5) (logior 5) (lognot -6)) (= (ash 5 0) (ash 20 -2) (+ 6 (ash -5 -70)) (+ 6 (ash -1 -1))))
          (if (= 0 (ash 3 1)) in-inner-then (remainder in-inner-else -3))
          (cdr in-else))))
(define (else-branch-call) (if (> 0 0) in-then (logand in-else)))
(define (operand-after-branch) (vector-ref (if 0 0 in-then) in-operand))
(define (test-of-pure-calls)
  (if (> (integer-length 3) (integer-length 4611686018427387904)) (* (* 0 in-then) in-then) (+ 2 (remainder in-else 2))))
(define (branch-by-local x) (list (if (pair? x) (car in-then) (cdr in-else)) in-operand))
(define (and-then-operand) (list (and (< 1 2) (not #f) in-then) in-operand))
(define (arith-chain) (list (if (< -1 (- 3 1) 9) (car in-then) 1) in-operand))
(define (arith-real) (list (if (> (+ 1 1.5) (* 2 1)) (car in-then) 1) in-operand))
(define (arith-bits) (list (if (= (logior 1 2) (+ 1 2)) (cdr in-then) 1) in-operand))
(define (arith-overflow) (list (if (zero? (- 9223372036854775807 -1)) (cdr in-then) 1) in-operand))
(define (arith-abs) (list (when (negative? (abs -5)) (cdr in-then)) in-operand))
(define (arith-negated) (if (<= 1 (- 0)) in-then (abs (logior in-else 2))))
(define (symbol-read thunk)
  (catch #t (lambda () (thunk) 'no-error) (lambda (type info) (if (eq? type 'unbound-variable) (cadr info) type))))
(define (compiled-test-of-pure-calls)
  (let ((r (zv-optimize (#_list '(if (> (integer-length 3) (integer-length 4611686018427387904)) (* (* 0 in-then) in-then)
                                    (+ 2 (remainder in-else 2)))))))
    (if (eq? r #<undefined>)
        (if (> (integer-length 3) (integer-length 4611686018427387904)) (* (* 0 in-then) in-then) (+ 2 (remainder in-else 2)))
        r)))
(check 'branches-by-value
       (lambda ()
         (map symbol-read
              (list (lambda () (branch-by-division 0)) (lambda () (branch-by-bits 0)) else-branch-call operand-after-branch
                    test-of-pure-calls (lambda () (branch-by-local 1)) and-then-operand arith-chain arith-real arith-bits
                    arith-overflow arith-abs arith-negated compiled-test-of-pure-calls)))
       '(in-inner-then in-inner-else in-else in-operand in-else in-else in-then in-then in-then in-then in-operand
         in-operand in-else in-else))

;; (if test in-then (cdr in-else)) for tests of built-ins on constants and
;; variables: the branch read is the one the test's value picks, on every run
(define known-fv (float-vector 1.0))
(define known-ht (hash-table))
(define known-cycle (let ((l (list 1 2))) (set-cdr! (cdr l) l) l))
(define known-builtin-tests
  '((vector? known-fv) (vector? "a") (list? '(1 . 2)) (list? 5) (proper-list? '(1 . 2)) (procedure? car)
    (procedure? 'car) (boolean? #f) (boolean? ()) (keyword? :a) (char? #\a) (char? "a") (hash-table? known-ht)
    (real? 1.5) (real? (+ 1 2)) (rational? 1.5) (rational? 1/2) (float? (* 1.5 2)) (nan? 1) (infinite? 1e300)
    (complex? 'a) (null? (cddr '(1 2))) (pair? (cadr '(1 (2)))) (eq? (car '(a b)) 'a) (eq? (caar '((a))) 'b)
    (caddr '(1 2 #f)) (= (length '(1 2 3)) 3) (= (length '(1 . 2)) -1) (= (length "abc") 3)
    (= (length known-fv) 1) (length 5) (length 'a) (< (length known-cycle) 0) (= (floor 2.5) 2) (= (round 2.5) 2)
    (= (round 3.5) 4) (= (round -2.5) -2) (= (truncate -2.7) -2) (= (ceiling 2.1) 3) (exact? (floor 2.5))
    (= (floor 7) 7) (exact? 1) (exact? 1.0) (inexact? (+ 1.5 1)) (exact? 1/2) (= (numerator 7) 7)
    (= (denominator 7) 1) (= (magnitude -3) 3) (= (magnitude -2.5) 2.5) (= (exact->inexact 3) 3.0)
    (inexact? (exact->inexact 3)) (= (char->integer #\a) 97) (= (vector-length #(1 2 3)) 3)
    (= (string-length "abc") 3) (eq? (vector-ref #(a b) 1) 'b) (logbit? 5 0) (logbit? 5 1) (logbit? -1 100)
    (logbit? 5 64) (eqv? 1 1) (eqv? 1 1.0) (eqv? 0.0 -0.0) (eqv? (+ 1 1) 2) (eqv? (* 1.5 2) 3.0) (eqv? 'a 'a)
    (eqv? "a" "a") (equal? "a" "a") (equal? 1 1.0) (equal? #\a #\a) (char=? #\a #\a #\a) (char<? #\a #\b)
    (char>? #\a #\b) (char<=? #\b #\a) (char>=? #\b #\a #\a) (string=? "ab" "ab") (string=? "ab" "abc")
    (string<? "ab" "b") (string<? "b" "ab") (char-alphabetic? #\1) (char=? (char-upcase #\a) #\A)
    (memq 'c '(a b)) (memq 'b '(a b)) (memv 1.0 '(1 1.0 2)) (memv 1 '(1.0)) (member "b" '("a" "b")) (member 1 '(1.0))
    (assq 'b '((a 1) (b 2))) (assv 2 '((1 . a))) (assoc "a" '(("a" . 1))) (assoc 1 '((2) 3))
    (null? (memq 'b (cdr '(b a)))) (= (cadr (assq 'b '((a 1) (b 2)))) 2) (eq? (list-ref '(a b c) 2) 'c)
    (null? (list-tail '(1 2) 2)) (char=? (string-ref "abc" 1) #\b) (= (/ 6 -3) -2) (= (/ 7 2.0) 3.5) (= (/ 2.0) 0.5)
    (exact? (/ 6 3)) (= (gcd -12 18) 6) (= (lcm -4 6) 12) (= (gcd) 0) (= (lcm 0 5) 0) (= (inexact->exact 3.0) 3)
    (exact? (inexact->exact -0.0)) (= (sqrt 16) 4) (exact? (sqrt 16)) (exact? (sqrt 15)) (= (sqrt 2.25) 1.5)
    (= (sqrt 4611686018427387904) 2147483648) (inexact? (sqrt 1/3)) (= (numerator 6/4) 3) (= (denominator 6/4) 2)
    (eqv? (inexact->exact 1/2) 1/2) (= (exact->inexact 1/4) 0.25) (> (length known-ht) 4)
    (length car) (equal? 15 '(1 . 2)) (equal? #(1 2) 3.0)))
(define (branches-not-by-value)
  (let ((bad ()))
    (for-each (lambda (test)
                (let ((holds (and (eval test) #t)))
                  (for-each (lambda (t yes)
                              (eval `(define (known-probe a) (if ,t in-then (cdr in-else))))
                              (do ((run 0 (+ run 1))) ((= run 2))
                                (let ((read (symbol-read (lambda () (known-probe 0)))))
                                  (unless (eq? read (if yes 'in-then 'in-else))
                                    (set! bad (cons (list t run read) bad))))))
                            (list test (list 'not test)) (list holds (not holds)))))
              known-builtin-tests)
    (reverse bad)))
(check 'branch-by-built-in-test branches-not-by-value ())

;; ---- after the records were disturbed ----

(define top 'top-value)
(define (top-reader) top)

;; a later binding's value after an earlier one set a built-in: the values
;; are computed afresh by nested evaluations
(define saved-abs abs)
(check 'binding-after-built-in-set
       (lambda ()
         (let ((r (unbound (lambda ()
                             (let ((a (set! abs 0)) (x (do ((i 0 (+ i 1)) (acc #f)) ((>= i 4)) (set! acc 0)))
                                   (z nowhere))
                               0)))))
           (set! abs saved-abs)
           r))
       (expect "unbound variable nowhere"))

;; a set!'s value read after a test whose loop called a function often
;; enough to push the function's own forms out of the history
(define (ring-filler . args) (apply + args))
(define (set-value-after-long-test a)
  (cond ((let loop ((i 0)) (if (>= (ring-filler i 0) 3) 0 (loop (+ i 1)))) (set! a nowhere))))
;; a do step computed by its fx function, after an init holding the symbol
;; in a lambda ran under the loop's frame; a step that is the symbol itself
(define (step-after-lambda-init . rest) (do ((acc (lambda () nowhere) (list-ref rest nowhere))) ((>= 0 2))))
(define (plain-step-after-lambda-init) (do ((acc (lambda () nowhere) nowhere) (i 0 (+ i 1))) ((>= i 2) 0)))
;; an if branch that is the symbol, in a recursion whose caller's argument
;; holds the symbol in a branch not taken
(define (branch-in-recursion n . rest) (if (< n 0) nowhere (0 (branch-in-recursion (- 1) (if #f nowhere)))))
;; a do loop whose body holds the symbol but does not read it: a step read it
(define do-step-after-unread-body
  (lambda a (do ((acc 0 nowhere)) ((>= 0 1)) (if 0 0 (vector? nowhere)))))
(define do-step-form-after-unread-body
  (lambda a (do ((i 0 (+ i 1)) (acc 0 (+ acc nowhere))) ((>= 0 1)) (if 0 0 (vector? nowhere)))))
;; an argument whose form reads the symbol in its tail, after an error was caught
(define (caught-first) (catch #t (lambda () (car 0)) (lambda a list)))
(unbound-cases 'disturbed
  ((set-value-after-long-test 0)
    "unbound variable nowhere in (set! a nowhere)"
    "unbound variable nowhere in (a nowhere)"
    "unbound variable nowhere in (a nowhere)")
  ((step-after-lambda-init)
    "unbound variable nowhere in (list-ref rest nowhere)"
    "unbound variable nowhere in (do ((acc (lambda () nowhere) (list-ref rest nowhere))) ((>= 0 2)))"
    "unbound variable nowhere in (do ((acc (lambda () nowhere) (list-ref rest nowhere))) ((>= 0 2)))")
  ((plain-step-after-lambda-init)
    "unbound variable nowhere"
    "unbound variable nowhere in (do ((acc (lambda () nowhere) nowhere) (i 0 (+ i 1))) ((>= i 2) 0))"
    "unbound variable nowhere in (do ((acc (lambda () nowhere) nowhere) (i 0 (+ i 1))) ((>= i 2) 0))")
  ((branch-in-recursion 0) "unbound variable nowhere in (if (< n 0) nowhere (0 (branch-in-recursion (- 1) (if #f nowhere))))")
  ((do-step-after-unread-body) "unbound variable nowhere in (if 0 0 (vector? nowhere))")
  ((do-step-form-after-unread-body)
    "unbound variable nowhere in (+ acc nowhere)"
    "unbound variable nowhere in (if 0 0 (vector? nowhere))"
    "unbound variable nowhere in (if 0 0 (vector? nowhere))")
  (((caught-first) (and nowhere))
    "unbound variable nowhere in (and nowhere)"
    "unbound variable nowhere in (and nowhere)"
    "unbound variable nowhere")
  (((caught-first) (if nowhere 0))
    "unbound variable nowhere in (if nowhere 0)"
    "unbound variable nowhere in (if nowhere 0)"
    "unbound variable nowhere"))

;; the read after a call whose body was recorded last, and after a
;; continuation was re-entered
(define (count-down-4 n d b c) (if (< n 0) 0 (count-down-4 (- n 1) 0 0 #f)))
(define (lambda-argument-after-two-calls b) ((count-down-4 5 0 0 ((lambda b 0))) ((lambda (a) 0) nowhere)))
(define (cond-test-after-a-continuation)
  (let ((z (let ((n 0) (k #f)) (call/cc (lambda (c) (set! k c))) (set! n (+ n 1)) (if (< n 3) (k))))
        (w (cond (nowhere))))
    0))
;; a do's result form after a let
(define (do-result-after-let) (do ((x (let ((n 0)) 0 (set! n (+)) (if (< 0 0) 0)))) (0 nowhere)))
;; a let's body form read alone in the argument of a lambda written at the
;; head of its call, after a function call gave its variable's value
(define head-lambda-after-let-body
  (lambda b ((lambda b (nowhere)) (let ((v (let* ((a (top-reader))) nowhere))) 0))))
;; a closure call's later operand, after an earlier one gave several values
;; through a branch that did not read the symbol
(define (four-values-taken d b c a) 0)
(define values-again values)
(unbound-cases 'after-calls-and-continuations
  ((lambda-argument-after-two-calls 0)
    "unbound variable nowhere in ((lambda (a) 0) nowhere)"
    "unbound variable nowhere"
    "unbound variable nowhere")
  ((cond-test-after-a-continuation)
    "unbound variable nowhere in (cond (nowhere))"
    "unbound variable nowhere"
    "unbound variable nowhere")
  ((do-result-after-let) "unbound variable nowhere")
  ((head-lambda-after-let-body) "unbound variable nowhere")
  ((four-values-taken (values (if 0 0 nowhere) 0) 0 0 nowhere)
    "unbound variable nowhere in (if 0 0 nowhere)"
    "unbound variable nowhere in (if 0 0 nowhere)"
    "unbound variable nowhere in (four-values-taken (values (if 0 0 nowhere) 0) 0 0 nowhere)")
  ((four-values-taken (values-again (if 0 0 nowhere) 0) 0 0 nowhere)
    "unbound variable nowhere in (if 0 0 nowhere)"
    "unbound variable nowhere in (if 0 0 nowhere)"
    "unbound variable nowhere in (four-values-taken (values-again (if 0 0 nowhere) 0) 0 0 nowhere)"))

;; an if's branch after a test that the evaluator computed, a cond holding the
;; symbol in a clause that did not run
(define (cond-test-value x) x)
(define (branch-after-cond-test) (if (cond (0) (nowhere)) nowhere))
(define (branch-after-called-cond-test) (if (cond ((cond-test-value 0)) (nowhere)) nowhere))
(define (else-branch-after-not-test) (if (not (cond ((cond-test-value 0)) (nowhere))) 0 nowhere))
;; a do step after a body that the evaluator ran, in the argument of a call
;; whose head, an if, holds the symbol in a branch not taken
(define step-after-evaluated-body (lambda b ((if 0 0 nowhere) (let ((v (do ((y 0 nowhere)) ((>= 0 1)) 0))) 0))))
;; a do's result form after a redefined test, a stepper that a nested
;; evaluation runs, and a result after a continuation
(define (do-result-after-redefined-test)
  (let ((>= (lambda args (apply #_>= args)))) (do ((i 0 (+ i 1))) ((>= i 4) nowhere) 0)))
(define (do-step-by-nested-evaluation)
  ((set! max 0) (do ((acc (catch 0 (lambda () 0) (int-vector)) (throw 'out-of-range nowhere))) ((>= 0 3)) (infinite? 0))))
(define (do-result-after-continuation) (do ((x (let () (call/cc (lambda c 0)) 0 (if (< 0 0) (0))))) (0 nowhere)))
;; a cond test that is a form, and bodies after an internal define (run by a
;; nested evaluation)
(define (cond-test-begin) (cond ((begin 0 nowhere))))
(define (cond-test-if) (cond ((if 0 nowhere))))
(define (clause-body-after-define) (define abs 0) (cond (0 nowhere)))
(define (and-after-define) (define abs 0) (and nowhere))
(unbound-cases 'after-evaluated-tests
  ((branch-after-cond-test)
    "unbound variable nowhere in (cond (0) (nowhere))"
    "unbound variable nowhere in (if (cond (0) (nowhere)) nowhere)"
    "unbound variable nowhere in (if (cond (0) (nowhere)) nowhere)")
  ((branch-after-called-cond-test) "unbound variable nowhere")
  ((else-branch-after-not-test) "unbound variable nowhere")
  ((step-after-evaluated-body) "unbound variable nowhere")
  ((do-result-after-redefined-test) "unbound variable nowhere")
  ((do-step-by-nested-evaluation) "unbound variable nowhere")
  ((do-result-after-continuation) "unbound variable nowhere")
  ((cond-test-begin)
    "unbound variable nowhere"
    "unbound variable nowhere in (cond ((begin 0 nowhere)))"
    "unbound variable nowhere in (cond ((begin 0 nowhere)))")
  ((cond-test-if)
    "unbound variable nowhere in (if 0 nowhere)"
    "unbound variable nowhere in (cond ((if 0 nowhere)))"
    "unbound variable nowhere in (cond ((if 0 nowhere)))")
  ((clause-body-after-define) "unbound variable nowhere in (cond (0 nowhere))")
  ((and-after-define) "unbound variable nowhere in (and nowhere)"))

;; an operand that surely reads the symbol before a later operand; a case's
;; data are no reads; a let-temporarily's new value
(define (ignore-four a b c d) 0)
(define (earlier-operand) (define y (ignore-four (string-position 0 nowhere) 0 0 nowhere)))
(define (case-with-datum d a) (case 0 ((nowhere))))
(define (after-case-data rest) ((case-with-datum 0 0) (copy (make-string nowhere))))
(define lt-global 0)
(define (let-temporarily-value) (if (not 0) nowhere (let-temporarily ((lt-global nowhere)))))
;; the argument of a one-argument call, read after a for-each in its test
;; whose closure ran often enough to fill the history
(define fe-text "Hello World, and more")
;; after loops long enough to push the reading form out of the history
(define (+* . args) (#_apply #_+ args))
(define (loop-then-do-step)
  ((let loop ((i 0)) (if (>= i 4) 0 (loop (+* i 1)))) (do ((x 0 nowhere)) ((>= 0 3)))))
(define (loops-then-if-test a b)
  (loops-then-if-test (let outer ((i 0) (acc 0)) (if (< i 3) (outer (+ i 1) (let inner ((j 0)) (if (>= j 2) 0 (inner (+ j 1)))))))
                      (if (if 0 nowhere) 0)))
(define (if-test-after-loops) (loops-then-if-test 0 0))
(define (do-without-end-test) (do ((acc 0 nowhere)) () ()))
(define (do-step-call-in-binding) (letrec* ((y (let ((a 0)) (do ((acc 0 (/ a nowhere))) () ())))) 0))
;; a set!'s new value after a caught error cleared the history
(define set-value-target 0)
(define (set-value-after-caught n)
  (if (< n 0) (catch #t 0 lambda) ((set-value-after-caught -1) (set! set-value-target (and #t nowhere)))))
(unbound-cases 'after-long-runs
  ((earlier-operand)
    "unbound variable nowhere in (string-position 0 nowhere)"
    "unbound variable nowhere in (define y (ignore-four (string-position 0 nowhere) 0 0 nowhere))"
    "unbound variable nowhere in (define y (ignore-four (string-position 0 nowhere) 0 0 nowhere))")
  ((after-case-data 0)
    "unbound variable nowhere in (make-string nowhere)"
    "unbound variable nowhere in (case 0 ((nowhere)))"
    "unbound variable nowhere in (case 0 ((nowhere)))")
  ((let-temporarily-value)
    "unbound variable nowhere in (let-temporarily ((lt-global nowhere)))"
    "unbound variable nowhere in (if (not 0) nowhere (let-temporarily ((lt-global nowhere))))"
    "unbound variable nowhere in (if (not 0) nowhere (let-temporarily ((lt-global nowhere))))")
  ((#_write (if (for-each (lambda args 0) fe-text) nowhere)) "unbound variable nowhere")
  ((loop-then-do-step) "unbound variable nowhere")
  ((if-test-after-loops)
    "unbound variable nowhere in (if 0 nowhere)"
    "unbound variable nowhere"
    "unbound variable nowhere")
  ((do-without-end-test) "unbound variable nowhere")
  ((do-step-call-in-binding)
    "unbound variable nowhere in (/ a nowhere)"
    "unbound variable nowhere in (nowhere)"
    "unbound variable nowhere in (nowhere)")
  ((set-value-after-caught 0)
    "unbound variable nowhere in (and #t nowhere)"
    "unbound variable nowhere"
    "unbound variable nowhere"))

;; a case selector, an if test and a C call's argument read after a
;; continuation was re-entered
(define (case-after-continuation . r)
  ((let ((n 0) (k #f)) (call/cc (lambda (c) (set! k c))) (set! n (+ n 1)) (if (< n 3) (k))) (case nowhere (else))))
(define if-after-continuation
  (lambda b (when (let ((n 0) (k #f)) (call/cc (lambda (c) (set! k c))) (set! n (+ n 1)) (if (< n 3) (k))) (if nowhere 1 2))))
(define (c-argument-after-continuation n d a r)
  ((let ((n 0) (k #f)) (call/cc (lambda (c) (set! k c))) (set! n (+ n 1)) (if (< n 3) (k))) (vector-set! 0 0 (if a nowhere))))
;; the history holding only what a caught error's handler ran
(define caught-info #f)
(catch #t 0 (lambda info (set! caught-info info)))
(define first-caught (unbound (lambda () (c-argument-after-continuation 0 0 0 0))))
(check 'c-argument-after-caught-error (lambda () first-caught) (expect "unbound variable nowhere in (if a nowhere)"))
;; a closure call whose step computes the operands after an evaluated one
(define (four-params n a c d) 0)
(define (two-params a b) 0)
;; a read in tail position after a first run recorded more forms than the
;; history holds (a nested evaluation, a closure run per element)
(define lookup-table (hash-table 0 0 0 0))
(define (or-after-nested-define b d a)
  (or (cond ((let* () 0 (cond (0 (define b 0) 0))) (lookup-table #()))) nowhere))
(define (if-after-for-each n) (if (for-each (lambda x 0) ((lambda () (byte-vector 0 0 0)))) nowhere))
;; a syntax keyword as a cond test is a true value
(define (keyword-test-in-branch n) (if (not 0) (eqv? nowhere) (cond (do nowhere))))
(define (keyword-test n) (cond (do nowhere)))
(unbound-cases 'after-continuations
  ((case-after-continuation)
    "unbound variable nowhere in (case nowhere (else))"
    "unbound variable nowhere"
    "unbound variable nowhere")
  ((if-after-continuation)
    "unbound variable nowhere in (if nowhere 1 2)"
    "unbound variable nowhere"
    "unbound variable nowhere")
  ((c-argument-after-continuation 0 0 0 0) "unbound variable nowhere")
  ((four-params 0 (if 0 0 nowhere) 0 nowhere)
    "unbound variable nowhere in (if 0 0 nowhere)"
    "unbound variable nowhere in (if 0 0 nowhere)"
    "unbound variable nowhere in (four-params 0 (if 0 0 nowhere) 0 nowhere)")
  ((two-params (if 0 0 nowhere) nowhere)
    "unbound variable nowhere in (if 0 0 nowhere)"
    "unbound variable nowhere in (if 0 0 nowhere)"
    "unbound variable nowhere in (two-params (if 0 0 nowhere) nowhere)")
  ((or-after-nested-define 0 0 0) "unbound variable nowhere")
  ((if-after-for-each 0) "unbound variable nowhere")
  ((keyword-test-in-branch 0)
    "unbound variable nowhere in (cond (do nowhere))"
    "unbound variable nowhere in (if (not 0) (eqv? nowhere) (cond (do nowhere)))"
    "unbound variable nowhere in (if (not 0) (eqv? nowhere) (cond (do nowhere)))")
  ((keyword-test 0) "unbound variable nowhere in (cond (do nowhere))"))

;; a do without an end test whose step is a call of three arguments, on a
;; later run, after a body that ran () as a form
(define (two-args a d) 0)
(define do-step-of-three
  (lambda (n) (if (< n 0) (begin 0 () (two-args 0 0)) ((do-step-of-three -1) (do ((acc 0 (hash-table-set! 0 0 nowhere))) () 0)))))
;; a C call's later operand computed by its step after a lambda operand
(define (operand-after-lambda r) (define car 0) (for-each (lambda y (set! car nowhere)) (vector-append nowhere)))
;; the second operand read by the step resumed after the first
(define (operand-after-cond b d) (vector-ref (cond ((do () (0))) (nowhere)) (< 0 nowhere)))
;; a do's end test that reads the symbol, the body reading it too
(define (end-test-and-body r) (do () ((>= nowhere 0)) nowhere))
(define (end-test-with-variable n) (do ((i 0 (+ i 1))) ((>= i nowhere)) (set! n i)))
;; a cond clause's body form read by the cond step after a test whose value
;; is not known
(define clause-body-after-case
  (lambda a (if (cond ((case (let loop ((i 0)) (if (< i 2) (loop (+ i 1)))) ((#f))) nowhere)) (or))))
;; two body forms that read the symbol, the first running after a long run
(define (first-of-two-body-forms r)
  (if (do ((i 0 (+ i 1)) (x (do () (0)))) ((>= i 2)) (set! x (case 0 (else)))) nowhere)
  (nowhere))
;; a clause's body form as an argument, read by the general cond step
(define (count-down-4b n c b d) (if (< n 0) 0 (count-down-4b (- n 1) 0 0 0)))
(define (clause-body-argument d) (values (count-down-4b 7 0 0 0) (cond (#t nowhere) (0 => 0))))
;; a binding's value read after a call whose body holds the symbol (but never
;; read it) returned
(define (holds-unread d) (if 0 0 nowhere))
(define (let-after-returned-call) ((holds-unread 0) (let ((acc nowhere)) 0)))
(define (let-star-after-returned-call) ((holds-unread 0) (let* ((a 0) (acc (+ a nowhere))) 0)))
(define (named-let-after-returned-call) ((holds-unread 0) (let loop ((acc nowhere)) 0)))
;; a read in a branch's branch, a begin's last form and a cond clause's body
(define (branch-in-branch) (if (< 0 0) nowhere (if 0 nowhere)))
(define (body-after-branch) (begin (if 0 1 nowhere) nowhere))
(define (clause-body-after-call) (if (not 0) (eqv? nowhere) (cond (0 nowhere))))
;; the second operand of a closure call whose first is a form; a
;; let-temporarily's later binding after an earlier one moved a global; an
;; in-place lambda's argument
(define (closure-call-second-operand)
  (let loop ((i 0) (a 0)) (cond ((>= 0 1) nowhere) ((loop (+ 0) nowhere)))))
(define lt-moved 0)
(define (let-temporarily-after-moved d b) (let-temporarily ((lt-moved b) (d nowhere))))
(define (inline-lambda-argument) ((lambda (y) (set! car nowhere)) nowhere))
(unbound-cases 'steps-and-bodies
  ((do-step-of-three 0)
    "unbound variable nowhere in (hash-table-set! 0 0 nowhere)"
    "unbound variable nowhere in (nowhere)"
    "unbound variable nowhere in (nowhere)")
  ((operand-after-lambda 0)
    "unbound variable nowhere in (vector-append nowhere)"
    "unbound variable nowhere in (for-each (lambda y (set! car nowhere)) (vector-append nowhere))"
    "unbound variable nowhere in (for-each (lambda y (set! car nowhere)) (vector-append nowhere))")
  ((operand-after-cond 0 0)
    "unbound variable nowhere in (< 0 nowhere)"
    "unbound variable nowhere in (vector-ref (cond ((do () (0))) (nowhere)) (< 0 nowhere))"
    "unbound variable nowhere in (vector-ref (cond ((do () (0))) (nowhere)) (< 0 nowhere))")
  ((end-test-and-body 0)
    "unbound variable nowhere in (>= nowhere 0)"
    "unbound variable nowhere in (do () ((>= nowhere 0)) nowhere)"
    "unbound variable nowhere in (do () ((>= nowhere 0)) nowhere)")
  ((end-test-with-variable 0)
    "unbound variable nowhere in (>= i nowhere)"
    "unbound variable nowhere in (do ((i 0 (+ i 1))) ((>= i nowhere)) (set! n i))"
    "unbound variable nowhere in (do ((i 0 (+ i 1))) ((>= i nowhere)) (set! n i))")
  ((clause-body-after-case) "unbound variable nowhere")
  ((first-of-two-body-forms 0) "unbound variable nowhere")
  ((clause-body-argument 0)
    "unbound variable nowhere in (cond (#t nowhere) (0 => 0))"
    "unbound variable nowhere"
    "unbound variable nowhere")
  ((let-after-returned-call)
    "unbound variable nowhere in (let ((acc nowhere)) 0)"
    "unbound variable nowhere in (if 0 0 nowhere)"
    "unbound variable nowhere in (if 0 0 nowhere)")
  ((let-star-after-returned-call)
    "unbound variable nowhere in (+ a nowhere)"
    "unbound variable nowhere in (if 0 0 nowhere)"
    "unbound variable nowhere in (if 0 0 nowhere)")
  ((named-let-after-returned-call)
    "unbound variable nowhere in (let loop ((acc nowhere)) 0)"
    "unbound variable nowhere in (if 0 0 nowhere)"
    "unbound variable nowhere in (if 0 0 nowhere)")
  ((branch-in-branch)
    "unbound variable nowhere in (if 0 nowhere)"
    "unbound variable nowhere in (if (< 0 0) nowhere (if 0 nowhere))"
    "unbound variable nowhere in (if (< 0 0) nowhere (if 0 nowhere))")
  ((body-after-branch)
    "unbound variable nowhere"
    "unbound variable nowhere in (begin (if 0 1 nowhere) nowhere)"
    "unbound variable nowhere in (begin (if 0 1 nowhere) nowhere)")
  ((clause-body-after-call)
    "unbound variable nowhere in (cond (0 nowhere))"
    "unbound variable nowhere in (if (not 0) (eqv? nowhere) (cond (0 nowhere)))"
    "unbound variable nowhere in (if (not 0) (eqv? nowhere) (cond (0 nowhere)))")
  ((closure-call-second-operand)
    "unbound variable nowhere"
    "unbound variable nowhere in (cond ((>= 0 1) nowhere) ((loop (+ 0) nowhere)))"
    "unbound variable nowhere in (cond ((>= 0 1) nowhere) ((loop (+ 0) nowhere)))")
  ((let-temporarily-after-moved 0 0) "unbound variable nowhere in (let-temporarily ((lt-moved b) (d nowhere)))")
  ((let-temporarily-after-moved #f make-int-vector) "unbound variable nowhere in (let-temporarily ((lt-moved b) (d nowhere)))")
  ((inline-lambda-argument) "unbound variable nowhere in ((lambda (y) (set! car nowhere)) nowhere)"))

;; ---- the shapes of calls the optimizer makes ----

;; C calls of one to four and more arguments, on globals and locals
(define g-n 5)
(define g-xs '(1 2))
(unbound-cases 'c-calls
  ((car no-such-variable) "unbound variable no-such-variable in (car no-such-variable)")
  ((+ no-such-variable 1) "unbound variable no-such-variable in (+ no-such-variable 1)")
  ((cons g-n no-such-variable) "unbound variable no-such-variable in (cons g-n no-such-variable)")
  ((list 1 g-n no-such-variable) "unbound variable no-such-variable in (list 1 g-n no-such-variable)")
  ((list 1 2 3 no-such-variable) "unbound variable no-such-variable in (list 1 2 3 no-such-variable)")
  ((let ((n 5)) (+ n no-such-variable)) "unbound variable no-such-variable in (+ n no-such-variable)")
  ((car (list (car no-such-list) 1 2 3))
    "unbound variable no-such-list in (car no-such-list)"
    "unbound variable no-such-list in (car no-such-list)"
    "unbound variable no-such-list in (car (list (car no-such-list) 1 2 3))")
  ((car (list (pair? (cdr no-such-list)) 1 2 3))
    "unbound variable no-such-list in (cdr no-such-list)"
    "unbound variable no-such-list in (cdr no-such-list)"
    "unbound variable no-such-list in (car (list (pair? (cdr no-such-list)) 1 2 3))")
  ((car (list (not (null? no-such-list)) 1 2 3))
    "unbound variable no-such-list in (null? no-such-list)"
    "unbound variable no-such-list in (null? no-such-list)"
    "unbound variable no-such-list in (car (list (not (null? no-such-list)) 1 2 3))")
  ((car (list (cons 1 no-such-list) 1 2 3))
    "unbound variable no-such-list in (cons 1 no-such-list)"
    "unbound variable no-such-list in (cons 1 no-such-list)"
    "unbound variable no-such-list in (car (list (cons 1 no-such-list) 1 2 3))")
  ((car (list (cons no-such-list no-such-list) 1 2 3))
    "unbound variable no-such-list in (cons no-such-list no-such-list)"
    "unbound variable no-such-list in (cons no-such-list no-such-list)"
    "unbound variable no-such-list in (car (list (cons no-such-list no-such-list) 1 2 3))"))

;; a binding removed from the let that a call reads it from
(define (cut-call)
  (let ((k 1))
    (cutlet (curlet) 'k)
    (unbound (lambda () (+ k 1)))))
(check 'removed-binding cut-call (expect "unbound variable k in (+ k 1)"))

;; arithmetic and comparisons inlined on their operands, in the general
;; path's order of evaluation; a global bound after the function was made
(define g-lo 100000)
(define (gt-global t) (list (> t bound-later) t t t t))
(define (lt-global-3 t) (list (< g-lo t bound-later) t t t t))
(unbound-cases 'inline-arithmetic
  ((gt-global 1)
    "unbound variable bound-later in (> t bound-later)"
    "unbound variable bound-later in (list (> t bound-later) t t t t)"
    "unbound variable bound-later in (list (> t bound-later) t t t t)")
  ((lt-global-3 1)
    "unbound variable bound-later in (< g-lo t bound-later)"
    "unbound variable bound-later in (list (< g-lo t bound-later) t t t t)"
    "unbound variable bound-later in (list (< g-lo t bound-later) t t t t)")
  ((let ((a 1)) (list (+ a nowhere) a a a a))
    "unbound variable nowhere in (+ a nowhere)"
    "unbound variable nowhere in (+ a nowhere)"
    "unbound variable nowhere in (list (+ a nowhere) a a a a)")
  ((let ((a 1)) (list (- (* a a) (* nowhere a)) a a a a))
    "unbound variable nowhere in (* nowhere a)"
    "unbound variable nowhere in (* nowhere a)"
    "unbound variable nowhere in (list (- (* a a) (* nowhere a)) a a a a)")
  ((let ((a 1)) (list (< (- a nowhere) (- nowhere2 a)) a a a a))
    "unbound variable nowhere in (- a nowhere)"
    "unbound variable nowhere in (- a nowhere)"
    "unbound variable nowhere in (list (< (- a nowhere) (- nowhere2 a)) a a a a)")
  ((let ((a 1)) (list (abs (car nowhere)) a a a a))
    "unbound variable nowhere in (car nowhere)"
    "unbound variable nowhere in (car nowhere)"
    "unbound variable nowhere in (list (abs (car nowhere)) a a a a)"))

;; nested calls: the inner call first or later, one or two of them
(unbound-cases 'nested-calls
  ((let ((a 3) (b '(1 2))) (cons (car b) nowhere))
    "unbound variable nowhere"
    "unbound variable nowhere"
    "unbound variable nowhere in (cons (car b) nowhere)")
  ((let ((a 3) (b '(1 2))) (cons (car nowhere) a))
    "unbound variable nowhere in (car nowhere)"
    "unbound variable nowhere in (car nowhere)"
    "unbound variable nowhere in (cons (car nowhere) a)")
  ((let ((a 3)) (+ nowhere (car 5))) "unbound variable nowhere in (+ nowhere (car 5))")
  ((let ((a 3)) (+ a (car nowhere)))
    "unbound variable nowhere in (car nowhere)"
    "unbound variable nowhere in (car nowhere)"
    "unbound variable nowhere in (+ a (car nowhere))")
  ((cons (car g-xs) (car nowhere))
    "unbound variable nowhere in (car nowhere)"
    "unbound variable nowhere in (car nowhere)"
    "unbound variable nowhere in (cons (car g-xs) (car nowhere))")
  ((cons (+ nowhere 1) (car g-xs))
    "unbound variable nowhere in (+ nowhere 1)"
    "unbound variable nowhere in (+ nowhere 1)"
    "unbound variable nowhere in (cons (+ nowhere 1) (car g-xs))")
  ((list (abs (car nowhere)))
    "unbound variable nowhere in (car nowhere)"
    "unbound variable nowhere in (car nowhere)"
    "unbound variable nowhere in (list (abs (car nowhere)))")
  ((list (cons nowhere (car g-xs)))
    "unbound variable nowhere in (cons nowhere (car g-xs))"
    "unbound variable nowhere in (cons nowhere (car g-xs))"
    "unbound variable nowhere in (list (cons nowhere (car g-xs)))")
  ((+ (abs (- 1 2)) nowhere)
    "unbound variable nowhere"
    "unbound variable nowhere"
    "unbound variable nowhere in (+ (abs (- 1 2)) nowhere)")
  ((cons (abs (car g-xs)) nowhere)
    "unbound variable nowhere"
    "unbound variable nowhere"
    "unbound variable nowhere in (cons (abs (car g-xs)) nowhere)")
  ((cons nowhere (abs (car g-xs))) "unbound variable nowhere in (cons nowhere (abs (car g-xs)))"))

;; calls whose argument is a call, the variable an operand of the outer one,
;; on a function's first run and later ones
(define (unbound-a x) (list (+ (car x) nowhere)))
(define (unbound-sa x) (list (list nowhere (car x))))
(define (unbound-many x) (list (list (car x) (car x) (car x) (car x) nowhere)))
;; variables outside the function, read by its let-relative code
(define (uses-missing x) (+ x no-such-variable-here))
(define (car-missing x) (list x (car not-bound-anywhere)))
(define (eq-missing x) (= x also-not-bound))
(unbound-cases 'argument-calls
  ((unbound-a '(1))
    "unbound variable nowhere"
    "unbound variable nowhere in (list (+ (car x) nowhere))"
    "unbound variable nowhere in (list (+ (car x) nowhere))")
  ((unbound-sa '(1))
    "unbound variable nowhere in (list nowhere (car x))"
    "unbound variable nowhere in (list (list nowhere (car x)))"
    "unbound variable nowhere in (list (list nowhere (car x)))")
  ((unbound-many '(1))
    "unbound variable nowhere"
    "unbound variable nowhere in (list (list (car x) (car x) (car x) (car x) nowhere))"
    "unbound variable nowhere in (list (list (car x) (car x) (car x) (car x) nowhere))")
  ((uses-missing 1) "unbound variable no-such-variable-here in (+ x no-such-variable-here)")
  ((car-missing 1)
    "unbound variable not-bound-anywhere in (car not-bound-anywhere)"
    "unbound variable not-bound-anywhere in (list x (car not-bound-anywhere))"
    "unbound variable not-bound-anywhere in (list x (car not-bound-anywhere))")
  ((eq-missing 1) "unbound variable also-not-bound in (= x also-not-bound)"))

;; closure calls: bodies that are one C call, bodies computed by their fx
;; function, (and (pair? x) ...) bodies, callees whose binding cannot
;; change, and calls of several arguments whose earlier ones ran
(define (b-inc x) (+ x 1))
(define (at-inc y) (b-inc y))
(define (f-ss x y) (list y x))
(define (at-aa y w) (f-ss (car y) w))
(define (p-head x) (and (pair? x) (car x)))
(define-constant (k-add1 x) (+ x 1))
(define-constant (k-pair x y) (list x y))
(define-constant (k-3 x y z) (vector z y x))
(define (s2 a b) (list a b))
(define (s4 a b c d) (list a b c d))
(define trail ())
(define (p x) (set! trail (cons x trail)) x)
(unbound-cases 'closure-calls
  ((at-inc nowhere-h2) "unbound variable nowhere-h2 in (at-inc nowhere-h2)")
  ((at-aa '(1) nowhere-h2)
    "unbound variable nowhere-h2"
    "unbound variable nowhere-h2"
    "unbound variable nowhere-h2 in (at-aa '(1) nowhere-h2)")
  ((list (p-head nowhere-h2))
    "unbound variable nowhere-h2 in (p-head nowhere-h2)"
    "unbound variable nowhere-h2 in (p-head nowhere-h2)"
    "unbound variable nowhere-h2 in (list (p-head nowhere-h2))")
  ((k-add1 nowhere) "unbound variable nowhere in (k-add1 nowhere)")
  ((let ((n 5)) (list (k-3 n nowhere n)))
    "unbound variable nowhere in (k-3 n nowhere n)"
    "unbound variable nowhere in (k-3 n nowhere n)"
    "unbound variable nowhere in (list (k-3 n nowhere n))")
  ((let ((n 5)) (list (k-pair nowhere (car n))))
    "unbound variable nowhere in (k-pair nowhere (car n))"
    "unbound variable nowhere in (k-pair nowhere (car n))"
    "unbound variable nowhere in (list (k-pair nowhere (car n)))")
  ((let ((x 5)) (s4 x x nowhere (car x))) "unbound variable nowhere in (s4 x x nowhere (car x))"))
(check 'operand-after-a-call-ran
       (lambda () (set! trail ()) (list (unbound (lambda () (s2 (p 'ran) nowhere))) trail))
       (list (expect "unbound variable nowhere") '(ran)))

;; heads looked up or computed: a head without a binding, a computed head's
;; operand, a head in an operand of another call, a macro's site
(define (g) car)
(define x (list 1 2))
(define (rest2 a b . c) c)
(define (rest0 . r) r)
(define (fixed2 a b) b)
(define y 1)
(unbound-cases 'heads
  ((no-such-head-anywhere) "unbound variable no-such-head-anywhere in (no-such-head-anywhere)")
  ((no-such-head-anywhere 1 2) "unbound variable no-such-head-anywhere in (no-such-head-anywhere 1 2)")
  (((g) no-such-variable)
    "unbound variable no-such-variable in (no-such-variable)"
    "unbound variable no-such-variable in (no-such-variable)"
    "unbound variable no-such-variable in ((g) no-such-variable)")
  (((no-such-function) x)
    "unbound variable no-such-function in ((no-such-function) x)"
    "unbound variable no-such-function in ((no-such-function) x)"
    "unbound variable no-such-function in (no-such-function)")
  ((rest2 3 'delay (nosuch 2)) "unbound variable nosuch in (nosuch 2)")
  ((rest0 'delay (nosuch)) "unbound variable nosuch in (nosuch)")
  ((rest0 'delay (nosuch y y)) "unbound variable nosuch in (nosuch y y)")
  ((rest0 'delay (nosuch 1 2 3)) "unbound variable nosuch in (nosuch 1 2 3)")
  ((rest0 'delay (nosuch (car (list y)))) "unbound variable nosuch in (nosuch (car (list y)))")
  ((fixed2 'delay (nosuch 2)) "unbound variable nosuch in (nosuch 2)")
  ((list 'delay (nosuch 2) 3) "unbound variable nosuch in (nosuch 2)")
  ((let ((z 2)) (rest2 z 'delay (nosuch z))) "unbound variable nosuch in (nosuch z)"))

;; with-let on a let and on the rootlet; a do loop's step in a let
(define e1 (inlet 'x 1 'y 2))
(unbound-cases 'lets
  ((let ((e e1)) (with-let e no-such-thing)) "unbound variable no-such-thing")
  ((let ((r (rootlet))) (with-let r no-such-thing)) "unbound variable no-such-thing")
  ((let ((n 2)) (do ((i 0 (+ i no-such-name))) ((= i n) i)))
    "unbound variable no-such-name in (+ i no-such-name)"
    "unbound variable no-such-name in (+ i no-such-name)"
    "unbound variable no-such-name in (do ((i 0 (+ i no-such-name))) ((= i n) i))"))

(finish)
