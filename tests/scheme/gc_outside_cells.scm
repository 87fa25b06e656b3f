;; Collections for the memory that strings and vectors keep outside the
;; cells: a loop that makes large strings or vectors and drops them makes few
;; cells, yet what it drops is collected as it goes, so the memory held stays
;; near what is live. memory-usage counts the characters of the strings and
;; the elements of the vectors that the collector has not released yet.

(load "lib/check.scm")

(define (string-characters-held) (cdr ((*zv* 'memory-usage) 'strings)))
(define (vector-elements-held) (caddr ((*zv* 'memory-usage) 'vectors)))

;; 300 strings of a million characters are made; far fewer are ever held
(check 'dropped-large-strings
       (lambda ()
         (do ((i 0 (+ i 1)))
             ((= i 300))
           (make-string 1000000 #\a))
         (< (string-characters-held) 100000000))
       #t)

;; 100 vectors of 200000 elements (160 MB of elements)
(check 'dropped-large-vectors
       (lambda ()
         (let ((before (vector-elements-held)))
           (do ((i 0 (+ i 1)))
               ((= i 100))
             (make-vector 200000 #f))
           (< (- (vector-elements-held) before) 12500000)))
       #t)

;; 20 of the strings stay live across the collections the others cause; the
;; live ones keep their contents, and the dropped ones still go
(check 'live-large-strings-survive
       (lambda ()
         (let ((keep (make-vector 20 #f)))
           (do ((i 0 (+ i 1)))
               ((= i 300))
             (let ((s (make-string 1000000 (integer->char (+ 65 (modulo i 26))))))
               (if (< i 20) (vector-set! keep i s))))
           (list (let loop ((i 0))
                   (cond ((= i 20) #t)
                         ((and (= (string-length (vector-ref keep i)) 1000000)
                               (char=? (string-ref (vector-ref keep i) 999999) (integer->char (+ 65 (modulo i 26)))))
                          (loop (+ i 1)))
                         (else i)))
                 (< (string-characters-held) 250000000))))
       '(#t #t))

;; a text grown by appending, every step a new string a little longer: the
;; earlier ones (up to 180 KB each, 450 MB in all) are released along the way
(check 'growing-text
       (lambda ()
         (let loop ((i 0) (s ""))
           (if (< i 5000)
               (loop (+ i 1) (string-append s "abcdefghijklmnopqrstuvwxyz0123456789"))
               (list (string-length s) (< (string-characters-held) 200000000)))))
       '(180000 #t))

(finish)
