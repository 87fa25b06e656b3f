;; Inputs that the fuzz targets (tests/fuzz) found to break the interpreter,
;; where the fault shows in Scheme: each case checks the sound result.
;; Each case runs its thunk twice; a failed check prints the case and both
;; values and the file exits 1.

(load "lib/check.scm")

(define (read-error-message text)
  (catch #t
         (lambda () (read (open-input-string text)) 'no-error)
         (lambda (type info) (list type (apply format #f info)))))

;; "," right before ")": the message quotes up to 40 bytes of the text before
;; the position between "at \"..." and "..."; its buffer once lacked a byte
(check 'stray-comma-message
       (lambda ()
         (map read-error-message
              (list "(aaa ,)" "(aaaaaaaaaaaaaaaaaaa ,)" (string-append "(" (make-string 50 #\b) " ,)"))))
       (list '(read-error "at \"...(aaa ,)...")
             '(read-error "at \"...(aaaaaaaaaaaaaaaaaaa ,)...")
             (list 'read-error (string-append "at \"..." (make-string 37 #\b) " ,)..."))))

;; a call whose head is itself a call and whose one argument is a symbol,
;; ((g) x): its second evaluation once met an operation with no step
(define (call-made g x) ((g) x))
(check 'computed-head-symbol-argument
       (lambda () (list (call-made (lambda () car) '(1 2)) (call-made (lambda () cdr) '(1 2))))
       '(1 (2)))
(check 'reader-cond-arrow-twice
       (lambda ()
         (list (catch #t (lambda () (eval-string "(reader-cond ((+ 1 2) => (lambda (x) no-such-name)))"))
                      (lambda (type info) type))
               (eval-string "(reader-cond ((+ 1 2) => (lambda (x) (* x 10))))")))
       '(unbound-variable 30))

;; a stack trace's note whose value fails to print (here: past the port
;; size limit) once left print-length at 4 and lets printed as #<let>
(define (nested-list n) (if (= n 0) '() (list (nested-list (- n 1)))))
(define (trace-with-tiny-ports)
  (catch #t
         (lambda () (let-temporarily (((*zv* 'max-port-data-size) 256)) (stacktrace)))
         (lambda (type info) type)))
(check 'trace-note-error-keeps-printer-settings
       (lambda ()
         (let* ((length-before (*zv* 'print-length))
                (deep (nested-list 200))
                (result (list (trace-with-tiny-ports) deep)))
           (list (car result) (= (*zv* 'print-length) length-before) (object->string (inlet 'a 1)))))
       '(port-too-big #t "(inlet 'a 1)"))

(finish)
