;; Procedures run with a port that lives only for the call: the port is
;; closed and the previous current port is back afterwards, on a normal
;; return, an error or an escape.

(load "lib/check.scm")

(define tmp-file "port-scoping-test.tmp")

(check 'string-ports
       (lambda ()
         (list (call-with-output-string (lambda (p) (write 'a p)))
               (with-output-to-string (lambda () (display 1) (display "b")))
               (call-with-input-string "abc" read-char)
               (with-input-from-string "xyz" (lambda () (read-char) (read-char)))))
       '("a" "1b" #\a #\y))

(check 'ports-closed-afterwards
       (lambda ()
         (let ((in #f) (out #f))
           (call-with-input-string "abc" (lambda (p) (set! in p) (read-char p)))
           (call-with-output-string (lambda (p) (set! out p)))
           (list (port-closed? in) (port-closed? out))))
       '(#t #t))

;; read as the thunk reads one datum without being applied
(check 'with-input-from-string-read
       (lambda () (list (with-input-from-string "(+ 1 2)" read) (with-input-from-string "" read)))
       (list '(+ 1 2) #<eof>))

(check 'current-ports-restored
       (lambda ()
         (let ((out (current-output-port)) (in (current-input-port)))
           (catch #t (lambda () (with-output-to-string (lambda () (display 1) (error 'oops)))) (lambda a #f))
           (call-with-exit (lambda (k) (with-output-to-string (lambda () (k 1)))))
           (catch #t (lambda () (with-input-from-string "a" (lambda () (error 'oops)))) (lambda a #f))
           (list (eq? out (current-output-port)) (eq? in (current-input-port)))))
       '(#t #t))

(check 'escape-value
       (lambda () (call-with-exit (lambda (k) (with-output-to-string (lambda () (display 1) (k 5))))))
       5)

(check 'files
       (lambda ()
         (call-with-output-file tmp-file (lambda (p) (write '(define x 42) p)))
         (let ((a (call-with-input-file tmp-file read))
               (b (with-input-from-file tmp-file read-line)))
           (with-output-to-file tmp-file (lambda () (display "yo")))
           (let ((c (call-with-input-file tmp-file read-line)))
             (delete-file tmp-file)
             (list a b c))))
       '((define x 42) "(define x 42)" "yo"))

(check 'argument-errors
       (lambda ()
         (list (error-text (lambda () (call-with-input-string "abc" (lambda () 1))))
               (error-text (lambda () (call-with-output-string (lambda () 1))))
               (error-text (lambda () (with-output-to-string 1)))
               (error-text (lambda () (call-with-input-string 1 read-char)))
               (error-text (lambda () (call-with-exit (lambda (k) (with-output-to-string k)))))
               (error-type (lambda () (call-with-input-file "/nonexistent/file" read)))))
       '("call-with-input-string second argument, #<lambda ()>, is a function but should be a procedure of one argument (the port)"
         "call-with-output-string first argument, #<lambda ()>, is a function but should be a procedure of one argument (the port)"
         "with-output-to-string first argument, 1, is an integer but should be a thunk"
         "call-with-input-string first argument, 1, is an integer but should be a string"
         "with-output-to-string first argument, #<goto k>, is a goto (from call-with-exit) but should be a normal procedure"
         io-error))

(finish)
