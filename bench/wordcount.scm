;; wordcount: splits a text into words and counts each word in a hash table
;; (string-ref scanning, substring, hash-table-ref and hash-table-set! on
;; string keys).
;; Size: n, the number of words. The i-th word is "word" followed by i mod
;; 1000, so every count follows from n alone.

(define vocabulary 1000)

(define (make-text n)
  (let ((port (open-output-string)))
    (do ((i 0 (+ i 1)))
        ((= i n))
      (display "word" port)
      (display (remainder i vocabulary) port)
      (display (if (= (remainder i 10) 9) #\newline #\space) port))
    (let ((text (get-output-string port)))
      (close-output-port port)
      text)))

(define (count-words text)
  (let ((counts (make-hash-table))
        (n (string-length text)))
    (let loop ((i 0) (start #f))
      (cond ((= i n)
             (when start (add-word! counts (substring text start n)))
             counts)
            ((char-whitespace? (string-ref text i))
             (when start (add-word! counts (substring text start i)))
             (loop (+ i 1) #f))
            (else (loop (+ i 1) (or start i)))))))

(define (add-word! counts word)
  (hash-table-set! counts word (+ 1 (or (hash-table-ref counts word) 0))))

;; the words whose count differs from the one the construction implies
(define (wrong-counts counts n)
  (do ((k 0 (+ k 1))
       (wrong '() (let ((want (+ (quotient n vocabulary) (if (< k (remainder n vocabulary)) 1 0)))
                        (got (or (hash-table-ref counts (string-append "word" (number->string k))) 0)))
                    (if (= got want) wrong (cons (list k got want) wrong)))))
      ((= k vocabulary) wrong)))

(let* ((n (if (defined? 'bench-size) bench-size 200000))
       (counts (count-words (make-text n)))
       (distinct (hash-table-entries counts))
       (wrong (wrong-counts counts n)))
  (format #t "wordcount ~D: ~D distinct words~%" n distinct)
  (unless (and (= distinct (min n vocabulary)) (null? wrong))
    (format #t "wordcount: wrong answer, want ~D distinct words; wrong (word got want): ~S~%"
            (min n vocabulary) wrong)
    (exit 1)))
