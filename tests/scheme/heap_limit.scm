;; (*zv* 'max-heap-size) holds for every growth: a heap that has reached it
;; grows no more, and each later try that fills it gets heap-too-big again,
;; the heap keeping its size; a heap with room enough goes on within it.

(load "lib/check.scm")

(define (fill) (let loop ((l '())) (loop (cons 1 l))))

(check 'the-limit-holds-for-every-growth
       (lambda ()
         (let ((limit (*zv* 'max-heap-size)))
           (set! (*zv* 'max-heap-size) (*zv* 'heap-size))
           (let* ((size (*zv* 'heap-size))
                  (tries (map (lambda (i) (list (error-type fill) (- (*zv* 'heap-size) size))) '(1 2 3)))
                  ;; the error's let (the owlet's outlet) holds the last
                  ;; list filled, until another error takes its place
                  (other (error-type (lambda () (car 1))))
                  (room (length (make-list (quotient size 4) 0))))
             (set! (*zv* 'max-heap-size) limit)
             (list tries (= room (quotient size 4)) (= (*zv* 'heap-size) size)))))
       '(((heap-too-big 0) (heap-too-big 0) (heap-too-big 0)) #t #t))

(finish)
