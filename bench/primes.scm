;; primes: the primes up to n by sieving a list (list traversal, remainder,
;; list building and reversal).
;; Size: n. Checked against a sieve of Eratosthenes on a vector.

(define (count-to n)
  (let loop ((i n) (l '()))
    (if (< i 2) l (loop (- i 1) (cons i l)))))

;; l without the multiples of p, in order
(define (remove-multiples p l)
  (let loop ((l l) (kept '()))
    (cond ((null? l) (reverse! kept))
          ((= (remainder (car l) p) 0) (loop (cdr l) kept))
          (else (loop (cdr l) (cons (car l) kept))))))

(define (sieve l)
  (let loop ((l l) (primes '()))
    (if (null? l)
        (reverse! primes)
        (loop (remove-multiples (car l) (cdr l)) (cons (car l) primes)))))

(define (primes-by-vector n)
  (let ((composite (make-vector (+ n 1) #f)))
    (do ((i 2 (+ i 1)))
        ((> (* i i) n))
      (unless (vector-ref composite i)
        (do ((j (* i i) (+ j i)))
            ((> j n))
          (vector-set! composite j #t))))
    (do ((i n (- i 1))
         (primes '() (if (vector-ref composite i) primes (cons i primes))))
        ((< i 2) primes))))

(let* ((n (if (defined? 'bench-size) bench-size 25000))
       (got (sieve (count-to n)))
       (want (primes-by-vector n)))
  (format #t "primes ~D: ~D primes, the largest ~S~%" n (length got) (if (pair? got) (car (reverse got)) 'none))
  (unless (equal? got want)
    (format #t "primes: wrong answer, want ~D primes~%" (length want))
    (exit 1)))
