;; (goes-on) evaluates more forms after the one under test and writes a list
;; deep enough to grow the evaluation stack, which must find every frame
;; below it intact; it gives on.
(define deep (let loop ((i 0) (x ())) (if (= i 20000) x (loop (+ i 1) (list x)))))
(define (goes-on)
  (list (+ 1 2)
        (map (lambda (x) (* x 2)) '(1 2 3))
        (length (object->string deep))
        (let loop ((i 0)) (if (= i 1000) 'done (loop (+ i 1))))))
(define on '(3 (2 4 6) 40002 done))
