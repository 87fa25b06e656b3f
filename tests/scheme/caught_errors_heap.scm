;; A loop that catches error after error makes only garbage: the collector
;; frees it, and the heap keeps its size. Each error allocates with the
;; collector off for a moment (copying its data, recording where it
;; happened); were the heap short of cells there, it would have to grow, and
;; it grew again at each such moment, to millions of cells.

(load "lib/check.scm")

(define (caught-car n)
  (do ((i 0 (+ i 1))) ((= i n) 'done)
    (catch #t (lambda () (car i)) (lambda (type info) type))))

(define (caught-own-error n)
  (do ((i 0 (+ i 1)) (sum 0 (+ sum (catch 'mine
                                      (lambda () (error 'mine "bad ~A ~A" i (list i (* 1.5 i) (number->string i))))
                                      (lambda (type info) (car (caddr info)))))))
      ((= i n) sum)))

(define (caught-unbound n)
  (do ((i 0 (+ i 1))) ((= i n) 'done)
    (catch #t (lambda () (no-such-variable-here i)) (lambda (type info) (apply format #f info)))))

;; the heap may grow once at most while the loops run
(check 'caught-errors-keep-the-heap
       (lambda ()
         (let ((before (*zv* 'heap-size)))
           (list (caught-car 40000)
                 (caught-own-error 40000)
                 (caught-unbound 40000)
                 (<= (*zv* 'heap-size) (* 4 before)))))
       (list 'done 799980000 'done #t))

(finish)
