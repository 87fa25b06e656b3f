;; A runaway recursion at the default limits ends in stack-too-big quickly and
;; in bounded memory; the interpreter goes on afterwards, and a plain recursion
;; a million levels deep still fits under the default limit.
(define (f x) (+ 1 (f x)))
(format #t "default max-stack-size ~A~%" (*zv* 'max-stack-size))
(format #t "caught ~A~%" (catch #t (lambda () (f 1)) (lambda (type info) type)))

;; The process's peak resident size in kilobytes (memory-usage gives it as a
;; pair of the count and its text) and its CPU time so far.
(define (resident-kilobytes)
  (car (let-ref (*zv* 'memory-usage) 'process-resident-size)))
(define kilobytes (resident-kilobytes))
(define seconds (*zv* 'cpu-time))
(format #t "runaway: ~,2F s CPU, ~A MB resident~%" seconds (round (/ kilobytes 1000)))
(format #t "within bounds ~A~%" (and (< kilobytes 1000000) (< seconds 20)))

(f 1)
(format #t "after the uncaught one ~A~%" (length (make-list 1000 1)))

(define (g n) (if (= n 0) 0 (+ 1 (g (- n 1)))))
(format #t "a million levels ~A~%" (g 1000000))
(format #t "in all: ~,2F s CPU, ~A MB resident~%" (*zv* 'cpu-time) (round (/ (resident-kilobytes) 1000)))
