;; The printer through object->string, write and display: strings with
;; escapes, characters, symbols, lists, dotted lists, quote forms, numbers,
;; cycle labels, the default print-length, and the object->string limit.
;; Each case runs its thunk twice (first and later evaluations must agree);
;; a failed check prints the case and both values and the file exits 1.

(load "lib/check.scm")


;; write form and display form of x
(define (both x) (list (object->string x) (object->string x #f)))

;; strings
(check 'string-ab (lambda () (both "ab")) '("\"ab\"" "ab"))
(check 'string-escapes
       (lambda () (both (string #\tab #\newline (integer->char 1) #\" #\\)))
       (list "\"\\t\n\\x01;\\\"\\\\\"" (string #\tab #\newline (integer->char 1) #\" #\\)))
(check 'string-keywords
       (lambda () (list (object->string "abc" :write) (object->string "abc" :display) (object->string "abc" #t)))
       '("\"abc\"" "abc" "\"abc\""))
(check 'long-string
       (lambda () (list (object->string (make-string 1001 #\a) #t)
                        (string=? (object->string (make-string 1001 #\a) #f) (make-string 1001 #\a))
                        (format #f "~A" (make-string 1002 #\-))
                        (string-length (object->string (make-string 1000 #\a) #f))))
       (list "(make-string 1001 #\\a)" #t (make-string 1002 #\-) 1000))

;; characters
(check 'char-a (lambda () (both #\a)) '("#\\a" "a"))
(check 'char-names
       (lambda () (list (object->string #\space) (object->string #\newline) (object->string (integer->char 0))
                        (object->string (integer->char 127)) (object->string (integer->char 200))))
       '("#\\space" "#\\newline" "#\\null" "#\\delete" "#\\xc8"))
(check 'write-display-port
       (lambda ()
         (let ((p (open-output-string)))
           (write "a\"b" p) (display "a\"b" p) (write #\x p) (display #\x p)
           (get-output-string p)))
       "\"a\\\"b\"a\"b#\\xx")

;; symbols
(check 'symbol (lambda () (both 'abc)) '("abc" "abc"))
(check 'odd-symbols
       (lambda () (list (object->string (string->symbol "12")) (object->string (string->symbol "a b") #f)
                        (object->string (string->symbol "#x")) (object->string (string->symbol "a(b"))))
       '("(symbol \"12\")" "(symbol \"a b\")" "(symbol \"#x\")" "(symbol \"a(b\")"))
(check 'keyword (lambda () (both :key)) '(":key" ":key"))
(check 'readable-symbol (lambda () (object->string 'abc :readable)) "'abc")

;; lists, dotted lists and quote forms
(check 'empty-lists (lambda () (list (object->string ()) (object->string '(())))) '("()" "(())"))
(check 'mixed-list (lambda () (both '(1 "a" #\b))) '("(1 \"a\" #\\b)" "(1 \"a\" #\\b)"))
(check 'dotted (lambda () (list (object->string '(1 . 2)) (object->string '(1 2 . 3)) (object->string '((a . b) c)))) '("(1 . 2)" "(1 2 . 3)" "((a . b) c)"))
(check 'quote-form (lambda () (both ''x)) '("'x" "'x"))
(check 'quote-string (lambda () (object->string ''"s" #f)) "'\"s\"")
(check 'quote-two-args (lambda () (object->string '(quote 1 2))) "(quote 1 2)")
(check 'quote-readable (lambda () (object->string ''x :readable)) "(list 'quote 'x)")
(check 'print-length-default
       (lambda () (list (object->string '(1 2 3 4 5 6 7 8 9 10 11 12 13 14))
                        (object->string '(1 2 3 4 5 6 7 8 9 10 11 12))))
       '("(1 2 3 4 5 6 7 8 9 10 11 12 ...)" "(1 2 3 4 5 6 7 8 9 10 11 12)"))

;; numbers and other atoms
(check 'numbers
       (lambda () (list (object->string 12) (object->string -3/4) (object->string 1.5) (object->string 1.0)
                        (object->string 0.1) (object->string 12 :readable)))
       '("12" "-3/4" "1.5" "1.0" "0.1" "12"))
(check 'atoms
       (lambda () (list (object->string #t) (object->string #f) (object->string (read (open-input-string "")))
                        (object->string (read (open-input-string "")) :readable)))
       '("#t" "#f" "#<eof>" "(begin #<eof>)"))

;; cycles: only objects on a cycle are labelled, shared acyclic parts are not
(define (circular . items)
  (let ((c items))
    (let loop ((p c))
      (if (pair? (cdr p)) (loop (cdr p)) (set-cdr! p c)))
    c))
(check 'cycle-two (lambda () (both (circular 1 2))) '("#1=(1 2 . #1#)" "#1=(1 2 . #1#)"))
(check 'cycle-one (lambda () (object->string (circular 1))) "#1=(1 . #1#)")
(check 'cycle-display-string (lambda () (object->string (circular "s" 2) #f)) "#1=(\"s\" 2 . #1#)")
(check 'cycle-in-car
       (lambda () (let ((c (list 1 2 3))) (set-car! (cdr c) c) (object->string c)))
       "#1=(1 #1# 3)")
(check 'shared-no-label (lambda () (let ((x (list 1 2))) (object->string (list x x)))) "((1 2) (1 2))")
(check 'cycle-write-port
       (lambda () (let ((p (open-output-string))) (write (circular 'a) p) (get-output-string p)))
       "#1=(a . #1#)")

;; object->string with a length limit
(check 'limit-string (lambda () (object->string "abcdefghij" #t 8)) "\"abcd...")
(check 'limit-short (lambda () (list (object->string "abcdef" #t 2) (object->string "abc" #t 5))) '("..." "\"abc\""))
(check 'limit-list
       (lambda () (list (object->string '(1 2 3 4 5 6 7 8 9 10) #t 6) (object->string '(1 2 3 4 5 6 7 8 9 10) #t 7)))
       '("(1 2 3" "(1 2..."))
(check 'limit-circular
       (lambda () (list (object->string (circular 1 2 3 4 5 6) #t 8) (object->string (circular 1 2 3) #t 20)))
       '("#1=(1..." "#1=(1 2 3 . #1#)"))
(check 'limit-errors
       (lambda ()
         (list (error-type (lambda () (object->string 1 'a)))
               (error-type (lambda () (object->string 1 #t -1)))
               (error-type (lambda () (object->string 1 #t 1.5)))
               (error-type (lambda () (object->string '(1 2 3 4 5 6 7 8 9 10) :readable 5)))))
       '(wrong-type-arg out-of-range wrong-type-arg out-of-range))

(finish)
