;; Ports and the reader: string ports in both directions, character, line,
;; string and byte input, port predicates and closing, a file port on a
;; temporary file, and `read` on string ports including read errors.
;; Each case runs its thunk twice (first and later evaluations must agree);
;; a failed check prints the case and both values and the file exits 1.

(load "lib/check.scm")


(define (read-from text) (read (open-input-string text)))

;; every datum in text, in order, read until end of input
(define (read-all text)
  (let ((p (open-input-string text)))
    (let loop ()
      (let ((x (read p)))
        (if (eof-object? x) () (cons x (loop)))))))

;; character and line input on a string port
(check 'read-peek-line
       (lambda ()
         (let ((p (open-input-string "ab\ncd\nef")))
           (list (read-char p) (peek-char p) (read-char p) (read-line p)
                 (read-line p) (read-line p) (eof-object? (read-line p)))))
       '(#\a #\b #\b "" "cd" "ef" #t))
(check 'eof-does-not-move
       (lambda ()
         (let ((p (open-input-string "")))
           (list (eof-object? (peek-char p)) (eof-object? (read-char p))
                 (eof-object? (peek-char p)))))
       '(#t #t #t))
(check 'read-line-keep-eol
       (lambda () (let ((p (open-input-string "ab\ncd"))) (list (read-line p #t) (read-line p 'keep))))
       '("ab\n" "cd"))
(check 'read-string
       (lambda ()
         (let ((p (open-input-string "hello")))
           (list (read-string 0 p) (read-string 2 p) (read-string 9 p) (eof-object? (read-string 1 p)))))
       '("" "he" "llo" #t))
(check 'read-string-negative (lambda () (error-type (lambda () (read-string -1 (open-input-string "a"))))) 'wrong-type-arg)
(check 'read-byte
       (lambda ()
         (let ((p (open-input-string "A\n")))
           (list (read-byte p) (read-byte p) (eof-object? (read-byte p)))))
       '(65 10 #t))
(check 'char-ready (lambda () (char-ready? (open-input-string ""))) #t)

;; output string ports
(check 'output-string
       (lambda ()
         (let ((p (open-output-string)))
           (write-string "abc" p) (write-char #\d p) (write-byte 65 p)
           (write "q" p) (display 12 p) (newline p)
           (get-output-string p)))
       "abcdA\"q\"12\n")
(check 'output-string-clear
       (lambda ()
         (let ((p (open-output-string)))
           (write-string "xy" p)
           (list (get-output-string p #t) (get-output-string p))))
       '("xy" ""))
(check 'write-string-range
       (lambda ()
         (let ((p (open-output-string)) (s "abcdef"))
           (write-string s p 1 3) (write-string s p 2 2)
           (list (get-output-string p) (write-string s #f 1 3) (eq? (write-string s #f) s))))
       '("bc" "bc" #t))
(check 'write-byte-range
       (lambda ()
         (list (error-type (lambda () (write-byte 256 (open-output-string))))
               (error-type (lambda () (write-byte -1 (open-output-string))))
               (write-byte 65 #f)))
       '(wrong-type-arg wrong-type-arg 65))
(check 'format-to-port
       (lambda ()
         (let ((p (open-output-string)))
           (list (format p "abc~A" 1) (get-output-string p))))
       '(#f "abc1"))

;; predicates and closing
(check 'predicates
       (lambda ()
         (let ((i (open-input-string "x")) (o (open-output-string)))
           (list (input-port? i) (output-port? i) (input-port? o) (output-port? o)
                 (input-port? "x") (output-port? 'o) (port-closed? i))))
       '(#t #f #f #t #f #f #f))
(check 'eof-object-predicate (lambda () (list (eof-object? (read-char (open-input-string ""))) (eof-object? "") (eof-object? ()))) '(#t #f #f))
(check 'closed-input
       (lambda ()
         (let ((p (open-input-string "abc")))
           (close-input-port p)
           (list (port-closed? p) (error-type (lambda () (read-char p))))))
       '(#t wrong-type-arg))
;; read on a closed port raises as read-char does, never reading as the end
;; of input: a string port (whose text is gone), a file port, a function
;; port, and (read) from a closed current input port
(check 'read-closed-port
       (lambda ()
         (let ((s (open-input-string "abc"))
               (f (open-input-file "lib/check.scm"))
               (fp (open-input-function (lambda (request) #\a))))
           (close-input-port s) (close-input-port f) (close-input-port fp)
           (list (error-message (lambda () (read s)))
                 (error-type (lambda () (read f)))
                 (error-type (lambda () (read fp)))
                 (error-type (lambda () (list (read s))))
                 (error-type (lambda ()
                               (with-input-from-string "abc"
                                 (lambda () (close-input-port (current-input-port)) (read))))))))
       '((wrong-type-arg "read argument, #<input-string-port:closed>, is an input string port but should be an open port")
         wrong-type-arg wrong-type-arg wrong-type-arg wrong-type-arg))
(check 'closed-output
       (lambda ()
         (let ((p (open-output-string)))
           (close-output-port p)
           (list (port-closed? p) (error-type (lambda () (write-char #\a p))))))
       '(#t wrong-type-arg))

;; file ports on a fresh temporary file (mktemp picks a unique name)
(define tmp-name (read-line (open-input-string (system "mktemp /tmp/zv-ports-XXXXXXXX" #t))))
(check 'file-round-trip
       (lambda ()
         (let ((o (open-output-file tmp-name)))
           (write-string "line one\n" o)
           (write '(1 "two" #\3) o)
           (close-output-port o))
         (let ((i (open-input-file tmp-name)))
           (let ((first-line (read-line i)))
             (let ((datum (read i)))
               (let ((at-end (eof-object? (read-char i))))
                 (close-input-port i)
                 (list first-line datum at-end))))))
       '("line one" (1 "two" #\3) #t))
(check 'file-peek-then-read
       (lambda ()
         (let ((i (open-input-file tmp-name)))
           (let ((c1 (peek-char i)))
             (let ((c2 (read-char i)))
               (close-input-port i)
               (list c1 c2)))))
       '(#\l #\l))
(check 'file-exists (lambda () (list (file-exists? tmp-name) (file-exists? "/tmp"))) '(#t #t))
(check 'delete-file
       (lambda ()
         (close-output-port (open-output-file tmp-name))
         (let ((first (delete-file tmp-name)))
           (list (if (= first 0) 'deleted first) (file-exists? tmp-name) (delete-file tmp-name))))
       '(deleted #f -1))
(check 'open-missing-file (lambda () (error-type (lambda () (open-input-file tmp-name)))) 'io-error)
(check 'file-exists-type (lambda () (error-type (lambda () (file-exists? 1)))) 'wrong-type-arg)

;; the reader
(check 'read-list (lambda () (read-from "(a (b 1) \"c\")")) '(a (b 1) "c"))
(check 'read-dotted (lambda () (read-from "(a b . c)")) '(a b . c))
(check 'read-dot-splice (lambda () (read-from "(a . (b c))")) '(a b c))
(check 'read-empty (lambda () (read-from "()")) ())
(check 'read-quotes
       (lambda () (read-all "'x (,y ,@z ,5)"))
       '((quote x) ((unquote y) (unquote (apply-values z)) 5)))
(check 'read-sequence (lambda () (read-all "abc;comment\n 5 .5 ... a'b")) '(abc 5 0.5 ... a'b))
(check 'read-string-escapes
       (lambda () (read-from "\"a\\nb\\t\\\"\\\\\\x41;\\x414243;\""))
       "a\nb\t\"\\AABC")
;; past an LF, a NUL byte is part of a literal read from a string port;
;; before any LF, double quote or backslash it ends the text
(check 'read-string-nul-after-newline
       (lambda ()
         (let ((nul (string (integer->char 0))))
           (list (read-from (string-append "\"a\n" nul "b\"")) (read-from (string-append "\"a\n\n" nul "\\tb\""))
                 (error-type (lambda () (read-from (string-append "\"a" nul "b\""))))
                 (error-type (lambda () (read-from (string-append "\"a\n" nul "b")))))))
       (list (string #\a #\newline (integer->char 0) #\b) (string #\a #\newline #\newline (integer->char 0) #\tab #\b)
             'string-read-error 'string-read-error))
(check 'read-string-line-join (lambda () (read-from "\"ab\\\n  cd\"")) "ab  cd")
(check 'read-chars
       (lambda () (read-all "#\\a #\\space #\\newline #\\( #\\x41 #\\null"))
       (list #\a #\space #\newline #\( #\A (integer->char 0)))
(check 'read-radix (lambda () (read-all "#xff #b101 #o17 -12 1/2")) '(255 5 15 -12 1/2))
(check 'read-block-comment (lambda () (read-all "#| a |# b #|# c |# d")) '(b d))
(check 'read-keyword (lambda () (read-from "#:key")) :key)
(check 'read-eof (lambda () (list (eof-object? (read-from "")) (eof-object? (read-from "  ; only a comment")))) '(#t #t))
(check 'read-errors
       (lambda ()
         (list (error-type (lambda () (read-from "(a b")))
               (error-type (lambda () (read-from ")")))
               (error-type (lambda () (read-from ",x")))
               (error-type (lambda () (read-from "(a . b c)")))
               (error-type (lambda () (read-from "(. a)")))
               (error-type (lambda () (read-from "\"abc")))
               (error-type (lambda () (read-from "\"\\q\"")))))
       '(read-error read-error read-error read-error read-error string-read-error read-error))

(finish)
