;; Characters and strings: conversion, class predicates and case, the
;; character and string comparisons, access and mutation (immutable strings
;; refuse it), conversions, substring/append/copy and the searches, with
;; their error types.
;; Each case runs its thunk twice (first and later evaluations must agree);
;; a failed check prints the case and both values and the file exits 1.

(load "lib/check.scm")

;; characters: conversion, predicates, case
(check 'char->integer (lambda () (list (char->integer #\A) (char->integer (integer->char 200)) (integer->char 65))) '(65 200 #\A))
(check 'char-shared (lambda () (eq? (integer->char 65) #\A)) #t)
(check 'integer->char-range
       (lambda () (list (error-of (lambda () (integer->char 256))) (error-of (lambda () (integer->char -1)))
                        (char->integer (integer->char 255))))
       '(out-of-range out-of-range 255))
(check 'char? (lambda () (list (char? #\a) (char? 1) (char? "a"))) '(#t #f #f))
(check 'char-case (lambda () (list (char-upcase #\a) (char-downcase #\A) (char-upcase #\1) (char-downcase #\space))) '(#\A #\a #\1 #\space))
(check 'char-classes
       (lambda () (list (char-alphabetic? #\a) (char-alphabetic? #\1) (char-numeric? #\5) (char-numeric? #\a)
                        (char-whitespace? #\space) (char-whitespace? #\newline) (char-whitespace? #\a)
                        (char-whitespace? (integer->char 160)) (char-whitespace? (integer->char 133))
                        (char-upper-case? #\A) (char-upper-case? #\a) (char-lower-case? #\a) (char-lower-case? #\1)
                        (char-upper-case? (integer->char 200))))
       '(#t #f #t #f #t #t #f #t #t #t #f #t #f #t))
(check 'char-class-error (lambda () (error-of (lambda () (char-alphabetic? 1)))) 'wrong-type-arg)
(check 'char-write
       (lambda () (list (object->string (integer->char 0)) (object->string (integer->char 127)) (object->string (integer->char 1))
                        (object->string (integer->char 200)) (object->string #\A) (object->string #\space)))
       '("#\\null" "#\\delete" "#\\x1" "#\\xc8" "#\\A" "#\\space"))

;; character comparisons
(check 'char-compare
       (lambda () (list (char<? #\a #\b #\c) (char<? #\a #\c #\b) (char<=? #\a #\a #\b) (char>=? #\b #\a #\a)
                        (char>? #\c #\b) (char=? #\a #\a #\a) (char=? #\a #\A) (char<? #\a #\B)
                        (char<? (integer->char 127) (integer->char 128))))
       '(#t #f #t #t #t #t #f #f #t))
(check 'char-ci-compare
       (lambda () (list (char-ci=? #\a #\A) (char-ci<? #\a #\B) (char-ci<? #\a #\[) (char<? #\a #\[) (char-ci>? #\b #\A)))
       '(#t #t #t #f #t))
(check 'char-compare-errors
       (lambda () (list (error-of (lambda () (char<? #\b #\a 1))) (error-of (lambda () (char<? #\a 1)))
                        (error-of (lambda () (char-ci=? "a" #\a)))))
       '(wrong-type-arg wrong-type-arg wrong-type-arg))

;; make-string, string, string-length, string-ref, string-set!
(check 'make-string (lambda () (list (make-string 3) (make-string 2 #\x) (make-string 0 #\a) (string-length (make-string 5)))) '("   " "xx" "" 5))
(check 'make-string-nul (lambda () (let ((s (make-string 3 (integer->char 0)))) (list (string-length s) (char->integer (string-ref s 1))))) '(3 0))
(check 'make-string-errors
       (lambda () (list (error-of (lambda () (make-string -1))) (error-of (lambda () (make-string 2 'a)))
                        (error-of (lambda () (make-string 1.5)))))
       '(out-of-range wrong-type-arg wrong-type-arg))
(check 'string (lambda () (list (string) (string #\a #\b) (string-length "abc") (string-length ""))) '("" "ab" 3 0))
(check 'string-error (lambda () (error-of (lambda () (string #\a 1)))) 'wrong-type-arg)
(check 'string-ref (lambda () (list (string-ref "abc" 0) (string-ref "abc" 2))) '(#\a #\c))
(check 'string-ref-errors
       (lambda () (list (error-of (lambda () (string-ref "" 0))) (error-of (lambda () (string-ref "abc" 3)))
                        (error-of (lambda () (string-ref "abc" -1))) (error-of (lambda () (string-ref 'abc 0)))
                        (error-of (lambda () (string-ref "abc" 1.0)))))
       '(out-of-range out-of-range out-of-range wrong-type-arg wrong-type-arg))
(check 'string-set! (lambda () (let ((s (make-string 3 #\a))) (list (string-set! s 1 #\z) s))) '(#\z "aza"))
(check 'string-set!-copy (lambda () (let ((s (string-copy "abc"))) (string-set! s 0 #\x) s)) "xbc")
(define frozen (immutable! (string-copy "abc")))
(check 'string-set!-immutable (lambda () (list (error-of (lambda () (string-set! frozen 0 #\x))) frozen)) '(immutable-error "abc"))
(check 'string-set!-errors
       (lambda () (let ((s (make-string 3 #\a)))
                    (list (error-of (lambda () (string-set! s 10 'x))) (error-of (lambda () (string-set! s 0 'x)))
                          (error-of (lambda () (string-set! s -1 #\b))) s)))
       '(out-of-range wrong-type-arg out-of-range "aaa"))
(check 'string-fill!
       (lambda () (let ((s (make-string 4 #\a)))
                    (list (string-fill! s #\z 1 1) (string-copy s) (string-fill! s #\b 2) (string-copy s)
                          (error-of (lambda () (string-fill! s #\c 2 1))))))
       '(#\z "aaaa" #\b "aabb" out-of-range))
(check 'string-fill!-immutable (lambda () (list (error-of (lambda () (string-fill! frozen #\x))) frozen)) '(immutable-error "abc"))
;; the shared empty string is not immutable: the mutators succeed and change
;; nothing, an index into it is out of range, and immutable! leaves it as it is
(check 'empty-string-mutable
       (lambda ()
         (let ((e (make-string 0)))
           (list (immutable? e) (immutable? "") (immutable? (string))
                 (string-fill! e #\a) (string-copy "abc" e) (reverse! e) (fill! e #\a) (copy "abc" e)
                 (sort! e char<?) (error-of (lambda () (string-set! e 0 #\a)))
                 (immutable? (immutable! (make-string 0))) e)))
       '(#f #f #f #\a "" "" #\a "" "" out-of-range #f ""))
;; at safety 2 quoted string literals are immutable, but not the shared ""
(check 'empty-string-quoted-at-safety-2
       (lambda ()
         (let-temporarily (((*zv* 'safety) 2))
           (list (immutable? (eval-string "'\"a\"")) (immutable? (eval-string "'\"\"")) (immutable? ""))))
       '(#t #f #f))

;; conversions
(check 'string->list (lambda () (list (string->list "abc") (string->list "abc" 1) (string->list "abc" 3) (string->list ""))) '((#\a #\b #\c) (#\b #\c) () ()))
(check 'string->list-error (lambda () (error-of (lambda () (string->list "abc" 4)))) 'out-of-range)
(check 'list->string (lambda () (list (list->string '(#\a #\b)) (list->string '()))) '("ab" ""))
(check 'list->string-error (lambda () (error-of (lambda () (list->string '(#\a . #\b))))) 'wrong-type-arg)
(check 'string-upcase (lambda () (list (string-upcase "aBc1") (string-downcase "AbC1") (string-upcase ""))) '("ABC1" "abc1" ""))
(check 'string-upcase-fresh (lambda () (let ((s "ABC")) (eq? s (string-upcase s)))) #f)

;; substring, string-append, string-copy
(check 'substring (lambda () (list (substring "hello" 1 3) (substring "hello" 2) (substring "hello" 2 2) (substring "hello" 0 5))) '("el" "llo" "" "hello"))
(check 'substring-errors
       (lambda () (list (error-of (lambda () (substring "hello" 3 2))) (error-of (lambda () (substring "hello" 6)))
                        (error-of (lambda () (substring "hello" 0 6))) (error-of (lambda () (substring 'a 0)))))
       '(out-of-range out-of-range out-of-range wrong-type-arg))
(check 'string-append (lambda () (list (string-append) (string-append "" "") (string-append "" "ab") (string-append "a" "b" "c"))) '("" "" "ab" "abc"))
(check 'string-append-fresh (lambda () (let ((s (string-append "" "ab"))) (string-set! s 0 #\x) s)) "xb")
(check 'string-append-error (lambda () (error-of (lambda () (string-append "a" "b" 'c)))) 'wrong-type-arg)
(check 'string-copy (lambda () (let ((s (string-copy "abc"))) (list s (eq? s "abc")))) '("abc" #f))

;; string comparisons
(check 'string=? (lambda () (list (string=? "" "") (string=? "ab" "ab" "ab") (string=? "ab" "aB") (string=? "ab" "abc"))) '(#t #t #f #f))
(check 'string<?
       (lambda () (list (string<? "ab" "abc") (string<? "" "a") (string<? "" "") (string<? "B" "b") (string<? "a" "b" "a")
                        (string>? "b" "a") (string<=? "a" "a" "b") (string>=? "b" "b" "a")))
       '(#t #t #f #t #f #t #t #t))
(check 'string-ci
       (lambda () (list (string-ci=? "AbC" "aBc") (string-ci<? "B" "b") (string-ci<? "a" "B") (string-ci>? "b" "A")
                        (string-ci<=? "" "") (string-ci>=? "abc" "AB")))
       '(#t #f #t #t #t #t))
(check 'string-high-bytes (lambda () (string<? "z" (string (integer->char 200)))) #t)
(check 'string-compare-errors
       (lambda () (list (error-of (lambda () (string=? "a" "b" 'c))) (error-of (lambda () (string<? "b" "a" 1)))
                        (error-of (lambda () (string-ci=? "a" #\a)))))
       '(wrong-type-arg wrong-type-arg wrong-type-arg))

;; searches
(check 'char-position
       (lambda () (list (char-position #\b "abcb") (char-position #\b "abcb" 2) (char-position #\z "abc")
                        (char-position "cb" "abcb") (char-position "" "abc") (char-position #\a "abc" 3)))
       '(1 3 #f 1 #f #f))
(check 'string-position
       (lambda () (list (string-position "bc" "abcbc") (string-position "bc" "abcbc" 2) (string-position "" "abc")
                        (string-position "abcd" "abc")))
       '(1 3 #f #f))
(check 'search-errors
       (lambda () (list (error-of (lambda () (char-position #\a "abc" -1))) (error-of (lambda () (char-position 1 "abc")))
                        (error-of (lambda () (string-position "a" 'abc)))))
       '(wrong-type-arg wrong-type-arg wrong-type-arg))

(finish)
