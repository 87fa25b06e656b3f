;; Output built-ins give one result in every call shape, with a port
;; argument or none: the optimized shapes must match what the general call
;; gives, error texts too.

(load "lib/check.scm")

(define (message thunk) (catch #t thunk (lambda (type info) (list type (apply format #f info)))))

;; newline and write-string refuse a closed port before writing to it, with
;; or without a port argument, on every run of the form
;; called on every run of the check, so their bodies run optimized from the
;; second call on, where p is known to hold a port
(define (newline-to-closed) (let ((p (open-output-string))) (close-output-port p) (newline p)))
(define (write-string-to-closed) (let ((p (open-output-string))) (close-output-port p) (write-string "ab" p)))
(define (display-newline-to-closed)
  (let ((p (open-output-string))) (close-output-port p) (display 1 p) (newline p)))
(check 'newline-closed-port
       (lambda ()
         (list (message newline-to-closed) (message newline-to-closed)
               (message display-newline-to-closed)
               (message write-string-to-closed) (message write-string-to-closed)
               (let ((old (current-output-port)) (q (open-output-string)))
                 (set-current-output-port q)
                 (close-output-port q)
                 (let ((r (message (lambda () (newline)))))
                   (set-current-output-port old)
                   r))
               (newline #f)))
       (let ((text "newline first argument, #<output-string-port:closed>, is an output port but should be an open output port"))
         (list (list 'wrong-type-arg text) (list 'wrong-type-arg text)
               '(wrong-type-arg "display second argument, #<output-string-port:closed>, is an output port but should be an open output port")
               '(wrong-type-arg "write-string second argument, #<output-string-port:closed>, is an output string port but should be an open port")
               '(wrong-type-arg "write-string second argument, #<output-string-port:closed>, is an output string port but should be an open port")
               (list 'wrong-type-arg text)
               #\newline)))

(finish)
