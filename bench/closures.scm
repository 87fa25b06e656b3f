;; closures: the built-ins that take a closure (sort! with a closure
;; comparator, member and assoc with a two-parameter lambda, map and
;; for-each over a lambda's body).
;; Size: n, the number of records. Each record is (key . value) with a
;; pseudo-random key; every figure printed follows from n alone and is
;; checked against a plain recursive computation.

;; n pseudo-random keys below 1000 from a linear congruential generator
(define (random-keys n)
  (let loop ((i 0) (seed 12345) (acc ()))
    (if (= i n)
        acc
        (loop (+ i 1) (modulo (+ (* seed 1103515245) 12345) 2147483648) (cons (modulo seed 1000) acc)))))

;; the recursive reference: is l in ascending order by f?
(define (ascending? l f)
  (or (null? l) (null? (cdr l))
      (and (<= (f (car l)) (f (cadr l))) (ascending? (cdr l) f))))

(define (range n)
  (let loop ((i (- n 1)) (acc ()))
    (if (< i 0) acc (loop (- i 1) (cons i acc)))))

(define (count-if p l)
  (let loop ((l l) (c 0))
    (if (null? l) c (loop (cdr l) (if (p (car l)) (+ c 1) c)))))

(let* ((n (if (defined? 'bench-size) bench-size 20000))
       (keys (random-keys n))
       (records (map (lambda (k) (cons k (* k 2))) keys))
       (by-key (sort! (copy records) (lambda (a b) (< (car a) (car b)))))
       (by-value (sort! (list->vector (copy records)) (lambda (a b) (> (- (cdr a) 1) (- (cdr b) 1)))))
       (doubled (map (lambda (k) (+ k k)) keys))
       (probes (map (lambda (i) (* i 13)) (range 100)))
       (found 0)
       (total 0))
  (for-each (lambda (k) (set! total (+ total k))) keys)
  (for-each (lambda (p)
              (when (member p keys (lambda (a b) (= a b))) (set! found (+ found 1)))
              (when (assoc p records (lambda (a b) (= a b))) (set! found (+ found 1))))
            probes)
  (format #t "closures ~D: total ~D, smallest ~S, found ~D~%" n total (car by-key) found)
  (unless (and (ascending? by-key car)
               (ascending? (reverse (vector->list by-value)) cdr)
               (= total (apply + keys))
               (equal? doubled (map (lambda (k) (* 2 k)) keys))
               (= found (* 2 (count-if (lambda (p) (memv p keys)) probes))))
    (format #t "closures: wrong answer~%")
    (exit 1)))
