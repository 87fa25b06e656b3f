;; format: the directives, numeric parameters and padding, iteration,
;; tabulation, the destination argument, and the format-error messages.
;; Each case runs three ways (at top level, and by two calls of a function
;; with the same body; see lib/check.scm); a failed way prints the case, the
;; way and both values and the file exits 1.

(load "lib/check.scm")

;; the message of the format-error raised by thunk (the last item of the
;; error data), the whole error for any other outcome
(define (format-message thunk)
  (catch #t
         (lambda () (list 'no-error (thunk)))
         (lambda (type info)
           (if (eq? type 'format-error)
               (let last ((x info)) (if (pair? (cdr x)) (last (cdr x)) (car x)))
               (list type info)))))

;; plain text, ~A ~S ~~ ~% ~& and the tilde-newline skip
(check 'plain (lambda () (format #f "abc")) "abc")
(check 'empty (lambda () (format #f "")) "")
(check 'a-s (lambda () (format #f "~A ~S ~a ~s" "q\"" "q\"" #\c #\c)) "q\" \"q\\\"\" c #\\c")
(check 'a-list (lambda () (format #f "~A items: ~S" 3 '(1 "x"))) "3 items: (1 \"x\")")
(check 'tilde (lambda () (list (format #f "~~") (format #f "ab~~"))) '("~" "ab~"))
(check 'newlines (lambda () (format #f "a~%b~&c~%~&d")) "a\nb\nc\nd")
(check 'fresh-line-at-start (lambda () (format #f "~&x")) "x")
(check 'tilde-newline
       (lambda () (list (format #f "a~\n   b") (format #f "a~\n \t c~A" 1) (format #f "a~\n   ")))
       '("ab" "ac1" "a"))

;; numbers in radixes, floats, width, precision and pad characters
(check 'radixes (lambda () (format #f "~B ~O ~D ~X ~x" 5 8 -3 255 255)) "101 10 -3 ff ff")
(check 'ratio (lambda () (format #f "~D" 1/2)) "1/2")
(check 'floats (lambda () (format #f "~F ~,3F ~E ~G" 1.5 1.5 1.5 1.5)) "1.500000 1.500 1.500000e+00 1.5")
(check 'width (lambda () (format #f "~5D|~5X|~8B|~10,2F|" 42 255 5 3.14159)) "   42|   ff|     101|      3.14|")
(check 'pad-char (lambda () (list (format #f "~5,'0D" 42) (format #f "~4,'xB" 2))) '("00042" "xx10"))
(check 'n-params (lambda () (list (format #f "~nD|" 4 7) (format #f "~N,'*D|" 4 7) (format #f "~,NF" 2 1.0))) '("   7|" "***7|" "1.00"))

;; characters, plurals, ordinals, skipping
(check 'char (lambda () (format #f "~C~3C~0C|" #\a #\b #\c)) "abbb|")
(check 'plural
       (lambda () (list (format #f "~D item~P" 1 1) (format #f "~D item~P" 2 2) (format #f "~P~P~P" 1 1.0 0)))
       '("1 item" "2 items" "s"))
(check 'plural-y (lambda () (format #f "~@P ~@P ~@p" 1 2 1.0)) "y ies y")
(check 'ordinals
       (lambda () (format #f "~:D ~:D ~:D ~:D ~:D ~:D ~:D ~:D" 0 1 2 10 11 22 113 101))
       "zeroth first second tenth 11th 22nd 113th 101st")
(check 'skip (lambda () (format #f "~A~*~A" 1 2 3)) "13")

;; iteration and ~^
(check 'loop (lambda () (format #f "~{~A~^-~}" '(1 2 3))) "1-2-3")
(check 'loop-empty (lambda () (format #f "~{~A~}|" ())) "|")
(check 'loop-pairs (lambda () (format #f "~{~A=~A~^, ~}" '(a 1 b 2))) "a=1, b=2")
(check 'loop-nested (lambda () (format #f "~{~{~A~}~^,~}" '((1 2) (3)))) "12,3")
(check 'loop-string (lambda () (format #f "~{~C.~}" "ab")) "a.b.")
(check 'loop-sequences
       (lambda ()
         (let ((it (make-iterator '(1 2 3))))
           (it)
           (list (format #f "~{~A~}" (hash-table 'a 1)) (format #f "~{~A~^ ~}" (inlet 'a 1 'b 2))
                 (format #f "~{~A~}|" it) (format #f "~{~A~}|" (hash-table)))))
       '("(a . 1)" "(a . 1) (b . 2)" "23|" "|"))
(check 'loop-circular
       (lambda () (let ((c (list 1 2))) (set-cdr! (cdr c) c) (format #f "~{~A~}" c)))
       "121")
(check 'caret-top (lambda () (list (format #f "~A~^ and ~A" 1) (format #f "~A~^ and ~A" 1 2))) '("1" "1 and 2"))
(check 'print-length-bar
       (lambda () (format #f "~{~A~| ~}" '(1 2 3 4 5 6 7 8 9 10 11 12 13 14)))
       "1 2 3 4 5 6 7 8 9 10 11 12 ...")

;; tabulation: columns count from 1
(check 'tab-column (lambda () (format #f "a~10Tb")) "a        b")
(check 'tab-after-arg (lambda () (format #f "~A~10T~A" "abc" 'x)) "abc      x")
(check 'tab-passed (lambda () (format #f "ab~10Tc~4Td")) "ab       cd")
(check 'tab-increment (lambda () (list (format #f "~8,4T|") (format #f "abcdefghij~8,4T|"))) '("           |" "abcdefghij |"))

;; destinations
(check 'to-port
       (lambda () (let ((p (open-output-string))) (list (format p "x~Ay" 1) (get-output-string p))))
       '(#f "x1y"))
(check 'bad-destination
       (lambda () (list (error-type (lambda () (format 1 "x"))) (error-type (lambda () (format #f 1)))))
       '(wrong-type-arg wrong-type-arg))

;; a call whose control string is written in it gives one result by every
;; path: the control string itself when it has no directive and nothing
;; follows; for (format #f "~A" x) the result of x's format method, which gets
;; #f, the control string and x (the method of an argument of any other call
;; writes to the format port); a final ~% is a newline in a new string each
;; time (that call is in a function made once: the harness copies its bodies
;; from the thunk's code, where the optimizer may have written such a control
;; string anew, as procedure-source shows)
(define fm-obj (openlet (inlet 'format (lambda (p c x) (list 'fm p c)))))
(define (format-done p) (format p "done~%"))
(check 'written-control-string
       (lambda ()
         (let* ((plain (lambda () (format #f "abc")))
                (to-out (lambda () (format #t "hi")))
                (a #f) (b #f)
                (out (with-output-to-string (lambda () (set! a (to-out)) (set! b (to-out))))))
           (list (plain) (eq? (plain) (plain)) out a (eq? a b)
                 (format-done #f) (eq? (format-done #f) (format-done #f)))))
       '("abc" #t "hihi" "hi" #t "done\n" #f))
(check 'written-control-string-with-a-format-method
       (lambda ()
         (let ((p #f) (ctl "~A"))
           (list (format #f "~A" fm-obj) (format #f "~a" fm-obj) (format #f "~A" 12)
                 (format p "~A" fm-obj) (format #f ctl fm-obj) (format #f "<~A>" fm-obj)
                 (format #f "~A~A" fm-obj 1) (format #f "~A-~A!" fm-obj 1))))
       '((fm #f "~A") (fm #f "~a") "12" "" "" "<>" "1" "-1!"))

;; format errors
(check 'err-null-control
       (lambda () (catch #t (lambda () (format #f "" 1)) (lambda (type info) (list type info))))
       '(format-error ("format control string is null, but there are arguments: ~S" (1))))
(check 'err-layout
       (lambda ()
         (list (catch #t (lambda () (format #f "~A")) (lambda (type info) info))
               (catch #t (lambda () (format #f "x" 1)) (lambda (type info) info))
               (catch #t (lambda () (format #f "ab~")) (lambda (type info) info))))
       '(("format: ~S: ~A" "~A" "missing argument")
         ("format: ~S ~{~S~^ ~}: ~A" "x" (1) "too many arguments")
         ("format: ~S~&~NT^: ~A" "ab~" 22 "control string ends in tilde")))
;; the caret counts what ~A and ~S wrote, with or without column directives
(define (format-caret thunk) (catch #t thunk (lambda (type info) (list-ref info (- (length info) 2)))))
(define sp (open-output-string))
(check 'err-caret-after-objects
       (lambda ()
         (list (format-caret (lambda () (format #f "~S:~A" 1)))
               (format-caret (lambda () (format #f "~A~A~S" "abc" 'xy)))
               (format-caret (lambda () (format #f "~S ~A~T~A" "a" 'bc)))
               (format-caret (lambda () (format sp "~S:~A" 12)))
               (format-caret (lambda () (format #f "~{~A~}:~A" '(1 22))))))
       '(22 25 26 23 21))
(check 'err-params
       (lambda ()
         (list (format-message (lambda () (format #f "~5A" 1)))
               (format-message (lambda () (format #f "~0A" 1)))
               (format-message (lambda () (format #f "~,'xA" 1)))
               (format-message (lambda () (format #f "~,'")))
               (format-message (lambda () (format #f "~99999999D" 1)))
               (format-message (lambda () (format #f "~,99999999F" 1.0)))))
       '("unused numeric argument" "unimplemented format directive" "unimplemented format directive"
         "incomplete numeric argument" "width is too big" "precision is too big"))
(check 'err-n
       (lambda ()
         (list (format-message (lambda () (format #f "~ND")))
               (format-message (lambda () (format #f "~ND" 'x 1)))
               (format-message (lambda () (format #f "~ND" -1 1)))
               (format-message (lambda () (format #f "~ND" 20000 1)))))
       '("~~N: missing argument" "~~N: integer argument required" "~~N value is negative?" "~~N value is too big"))
(check 'err-directives
       (lambda ()
         (list (format-message (lambda () (format #f "~Q" 1)))
               (format-message (lambda () (format #f "~*")))
               (format-message (lambda () (format #f "~A~A" 1)))
               (format-message (lambda () (format #f "~C")))
               (format-message (lambda () (format #f "~C" 3)))
               (format-message (lambda () (format #f "~X")))
               (format-message (lambda () (format #f "~D" 'a)))
               (format-message (lambda () (format #f "~F" "1.0")))))
       '("unimplemented format directive" "can't skip argument!" "missing argument" "~~C: missing argument"
         "'C' directive requires a character argument" "~~X: missing argument" "~~D: numeric argument required"
         "~~F: numeric argument required"))
(check 'err-plural-ordinal
       (lambda ()
         (list (format-message (lambda () (format #f "~P")))
               (format-message (lambda () (format #f "~P" 'a)))
               (format-message (lambda () (format #f "~@P")))
               (format-message (lambda () (format #f "~@P" 'a)))
               (format-message (lambda () (format #f "~@Q")))
               (format-message (lambda () (format #f "~:D")))
               (format-message (lambda () (format #f "~:D" 1.5)))
               (format-message (lambda () (format #f "~:D" -1)))
               (format-message (lambda () (format #f "~:Q")))))
       '("'P' directive argument missing" "'P' directive argument is not a real number"
         "'@' directive argument missing" "'@P' directive argument is not a real number" "unknown '@' directive"
         "':D' directive argument missing" "':D' directive argument is not an integer"
         "':D' directive argument can't be negative" "unknown ':' directive"))
(check 'err-loops
       (lambda ()
         (list (format-message (lambda () (format #f "~}")))
               (format-message (lambda () (format #f "~{~A~}")))
               (format-message (lambda () (format #f "~{~A" '(1))))
               (format-message (lambda () (format #f "~{~}" '(1))))
               (format-message (lambda () (format #f "~{x~}" '(1))))
               (format-message (lambda () (format #f "~{~A~}" '(1 . 2))))
               (format-message (lambda () (format #f "~{~A~}" 3)))))
       '("unmatched '}'" "missing argument" "'{' directive, but no matching '}'"
         "~{~}' doesn't consume any arguments!" "'{...}' doesn't consume any arguments!"
         "~{ argument is a dotted list"
         "'{' directive argument should be a list or something we can turn into a list"))
(check 'after-error (lambda () (format #f "~A-~{~A~}" 1 '(2 3))) "1-23")

(finish)
