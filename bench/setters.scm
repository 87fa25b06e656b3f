;; setters: a loop of generalized set! on four kinds of target: a dilambda
;; whose setter is a safe closure (its value computed in place, and by a
;; call that needs the evaluator), a vector, a hash table and a let.
;; Size: n, the number of passes. Checked against the closed forms.

(define counts (make-vector 8 0))
(define count
  (dilambda (lambda (i) (vector-ref counts i))
            (lambda (i x) (vector-set! counts i x))))

;; two forms: a call of it needs the evaluator
(define (bump x)
  (set! x (+ x 1))
  x)

(define (run n)
  (let ((v (make-vector 8 0))
        (h (make-hash-table))
        (e (inlet 'hits 0)))
    (do ((k 0 (+ k 1)))
        ((= k n))
      (let ((i (logand k 7)))
        (set! (count i) (+ (count i) 1))
        (set! (count i) (bump (count i)))
        (set! (v i) (+ (v i) k))
        (set! (h i) k)
        (set! (e 'hits) (+ (e 'hits) 1))))
    (list (apply + (vector->list counts))
          (apply + (vector->list v))
          (h (logand (- n 1) 7))
          (e 'hits))))

(let* ((n (if (defined? 'bench-size) bench-size 1000000))
       (got (run n))
       (want (list (* 2 n) (quotient (* n (- n 1)) 2) (- n 1) n)))
  (format #t "setters ~D: ~S~%" n got)
  (unless (equal? got want)
    (format #t "setters: wrong answer, want ~S~%" want)
    (exit 1)))
