;; Function ports: several values from the port's procedure, which the input
;; operations refuse and the output operations drop (write-char refuses
;; them), and which procedures the ports accept.

(load "lib/check.scm")

(define (pair-port) (open-input-function (lambda (request) (values #\a #\b))))

;; each input operation names itself; the values do not leak into the caller
(check 'input-refuses-several-values
       (lambda ()
         (map (lambda (op) (error-message (lambda () (op (pair-port)))))
              (list read-char read-line peek-char char-ready? read)))
       '((bad-result "input-function-port read-char returned: (#\\a #\\b)")
         (bad-result "input-function-port read-line returned: (#\\a #\\b)")
         (bad-result "input-function-port peek-char returned: (#\\a #\\b)")
         (bad-result "input-function-port char-ready? returned: (#\\a #\\b)")
         (bad-result "input-function-port read returned: (#\\a #\\b)")))

;; the same in the places that receive a value: a binding, an argument, a
;; test, and a port named by a variable
(check 'input-several-values-in-place
       (lambda ()
         (let ((p (open-input-function (lambda (request) (values 1 2)))))
           (list (error-type (lambda () (let ((r (read-line p))) r)))
                 (error-type (lambda () (list (read-line p))))
                 (error-type (lambda () (list 0 (read-char p) 3)))
                 (error-type (lambda () (if (char-ready? p) 'y 'n)))
                 (error-type (lambda () (string (peek-char p))))
                 (error-type (lambda () (read p)))
                 (read-char (open-input-function (lambda (request) (values #\z)))))))
       '(bad-result bad-result bad-result bad-result bad-result bad-result #\z))

;; output: display, write and write-string drop what the procedure returns
;; and give their own result; write-char refuses several values
(check 'output-several-values
       (lambda ()
         (let* ((got ())
                (p (open-output-function (lambda (c) (set! got (cons c got)) (values 1 2)))))
           (list (list (display "ab" p))
                 (list (write-string "cd" p) 0)
                 (list (write 'e p))
                 (error-message (lambda () (write-char #\f p)))
                 (reverse got))))
       '(("ab") ("cd" 0) (e) (error "function-port should not return multiple-values") (97 98 99 100 101 102)))

;; a C function that runs the evaluator (eval here) gives its whole result,
;; and the evaluation it started does not run again in the caller's place
(check 'evaluating-c-function
       (lambda ()
         (list 1 (char-ready? (open-input-function eval)) (display "ab" (open-output-function eval)) 2))
       '(1 #t "ab" 2))

;; the procedure must take exactly one argument
(check 'procedure-arity
       (lambda ()
         (map (lambda (f) (error-type (lambda () (open-input-function f))))
              (list (lambda (a) a) (lambda args args) (lambda (a . r) a) (lambda* (a b) a) car
                    (lambda (a b) a) (lambda* () 0) cons hash-table)))
       '(no-error no-error no-error no-error no-error wrong-type-arg wrong-type-arg wrong-type-arg wrong-type-arg))
(check 'procedure-arity-message
       (lambda () (error-message (lambda () (open-output-function hash-table))))
       '(wrong-type-arg "output-function-port function, hash-table, should take one argument"))

(finish)
