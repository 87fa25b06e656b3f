;; Shared by the classic programs: prints a result and stops the run with
;; exit status 1 when it is not the known answer.
(define (expect name got want)
  (format #t "~A: ~S~%" name got)
  (unless (equal? got want)
    (format #t "~A: wrong answer, want ~S~%" name want)
    (exit 1)))

(define (last-cell l) (if (pair? (cdr l)) (last-cell (cdr l)) l))
(define (splice! a b) (if (null? a) b (begin (set-cdr! (last-cell a) b) a)))
(define (keep ok? l) (cond ((null? l) '()) ((ok? (car l)) (cons (car l) (keep ok? (cdr l)))) (else (keep ok? (cdr l)))))
(define (range n) (let loop ((i (- n 1)) (acc '())) (if (< i 0) acc (loop (- i 1) (cons i acc)))))
