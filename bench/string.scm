;; string: builds a text of the words "w0 w1 ... w(n-1)" by appending
;; strings, then searches it with string-position and scans it character by
;; character (string-append, number->string, string-position, string-ref).
;; Size: n, the number of words. Checked against what the construction
;; implies: the text's length, how many words end in 7 and how many digits it
;; holds, each worked out from the numbers alone.

;; the text, built as strings of up to 64 words that are joined at the end
(define (build-text n)
  (let loop ((i 0) (chunk "") (chunks '()))
    (cond ((= i n) (apply string-append (reverse (cons chunk chunks))))
          ((= (remainder i 64) 63)
           (loop (+ i 1) "" (cons (string-append chunk "w" (number->string i) " ") chunks)))
          (else
           (loop (+ i 1) (string-append chunk "w" (number->string i) " ") chunks)))))

;; occurrences of pattern in text, found one after the other
(define (count-occurrences pattern text)
  (let loop ((start 0) (count 0))
    (let ((at (string-position pattern text start)))
      (if at
          (loop (+ at 1) (+ count 1))
          count))))

(define (count-digits text)
  (let ((n (string-length text)))
    (do ((i 0 (+ i 1))
         (count 0 (if (char-numeric? (string-ref text i)) (+ count 1) count)))
        ((= i n) count))))

(define (decimal-digits i)
  (if (< i 10) 1 (+ 1 (decimal-digits (quotient i 10)))))

(let* ((n (if (defined? 'bench-size) bench-size 100000))
       (text (build-text n))
       (got (list (string-length text) (count-occurrences "7 " text) (count-digits text)))
       (digits (do ((i 0 (+ i 1))
                    (total 0 (+ total (decimal-digits i))))
                   ((= i n) total)))
       (want (list (+ digits (* 2 n)) (quotient (+ n 2) 10) digits)))
  (format #t "string ~D: length ~D, ~D words ending in 7, ~D digits~%" n (car got) (cadr got) (caddr got))
  (unless (equal? got want)
    (format #t "string: wrong answer, want ~S~%" want)
    (exit 1)))
