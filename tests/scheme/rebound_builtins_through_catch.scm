;; A closure that catch calls as its thunk has its body entered by catch
;; itself. When a global the body's annotations rely on changed since the
;; body was walked (here cons, rebound by the body's own earlier run and put
;; back since), the body must be walked again first, as any call does: the
;; named let's first pass runs straight from that body. Each case calls its
;; function directly or through catch in turn, putting cons back in between,
;; and puts it back at the end.

(load "lib/check.scm")

(define saved-cons cons)
(define (through-catch thunk) (catch #t thunk (lambda (type info) (list 'error type))))

(define want-vector #((0 . 0) (1 . 1) (2 2) (3 3)))

(check 'direct-then-catch
       (lambda ()
         (define (h)
           (let ((v (make-vector 4 #f)))
             (let loop ((i 0))
               (when (< i 4)
                 (vector-set! v i (cons i i))
                 (if (= i 1) (set! cons list))
                 (loop (+ i 1))))
             v))
         (let* ((one (h))
                (two (begin (set! cons saved-cons) (through-catch h)))
                (three (begin (set! cons saved-cons) (through-catch h))))
           (set! cons saved-cons)
           (list one two three)))
       (list want-vector want-vector want-vector))

(check 'catch-each-time
       (lambda ()
         (define (h)
           (let ((v (make-vector 4 #f)))
             (let loop ((i 0))
               (when (< i 4)
                 (vector-set! v i (cons i i))
                 (if (= i 1) (set! cons list))
                 (loop (+ i 1))))
             v))
         (let* ((one (catch #t h (lambda (type info) type)))
                (two (begin (set! cons saved-cons) (catch #t h (lambda (type info) type))))
                (three (begin (set! cons saved-cons) (h))))
           (set! cons saved-cons)
           (list one two three)))
       (list want-vector want-vector want-vector))

(finish)
