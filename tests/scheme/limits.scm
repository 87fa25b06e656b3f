;; Errors at the interpreter's limits (the evaluation stack, the lengths of
;; strings, lists and vectors, the heap, evaluations nested from C) are
;; raised once, the code that handles them has the room it needs, and the
;; interpreter goes on afterwards.

(load "lib/check.scm")

(define (use y) (use y) 1) ; a runaway recursion that is not a tail call
(define (count-down n) (if (= n 0) 0 (+ 1 (count-down (- n 1)))))

;; *error-hook* runs when an error leaves a let-temporarily body, before the
;; error goes on to the catch: (caught-type notes), each note (type message)
;; made by the hook, which itself needs evaluation stack and an evaluation
;; started from C to make it.
(define notes ())
(define (note h)
  (count-down 50)
  (sort! (vector 3 2 1) (lambda (a b) (< a b)))
  (set! notes (cons (list (h 'type) (apply format #f (h 'data))) notes)))
(define x 0)
(define (hooked thunk)
  (set! notes ())
  (set! (hook-functions *error-hook*) (list note))
  (let ((caught (catch #t (lambda () (let-temporarily ((x 1)) (thunk))) (lambda (type info) type))))
    (set! (hook-functions *error-hook*) ())
    (list caught (reverse notes))))

;; ---- the heap ----

;; Each run grows the heap once (the growth stands): it runs first, while the
;; heap is small.
(check 'heap-too-big
       (lambda ()
         (let* ((size (*zv* 'heap-size))
                (result (let-temporarily (((*zv* 'max-heap-size) size))
                          (hooked (lambda () (length (make-list (* 2 size) 1)))))))
           (list (car result)
                 (map (lambda (n) (list (car n) (string-position "heap has grown past (*zv* 'max-heap-size): " (cadr n))))
                      (cadr result))
                 (= (length (make-list (* 2 size) 1)) (* 2 size))
                 (= (*zv* 'max-heap-size) 4611686018427387904))))
       '(heap-too-big ((heap-too-big 0)) #t #t))

;; ---- the evaluation stack ----

(define default-max-stack-size (*zv* 'max-stack-size))

;; The default limit is 2^22 entries on every machine (a runaway recursion at
;; the defaults ends quickly in bounded memory: scheme.limits_default_stack); a
;; limit the program sets is kept as it is.
(check 'stack-limit-setting
       (lambda ()
         (list (= default-max-stack-size 4194304)
               (let-temporarily (((*zv* 'max-stack-size) 1073741824)) (*zv* 'max-stack-size))
               (let-temporarily (((*zv* 'max-stack-size) 4294967295)) (*zv* 'max-stack-size))
               (= (*zv* 'max-stack-size) default-max-stack-size)))
       '(#t 1073741824 4294967295 #t))

(set! (*zv* 'max-stack-size) 100000)

(define stack-message "stack has grown past (*zv* 'max-stack-size)")

(check 'stack-too-big-caught
       (lambda () (list (error-message (lambda () (use 3))) (count-down 1000)))
       (list (list 'stack-too-big stack-message) 1000))

;; a catch at every level: the innermost one takes the error, and its handler,
;; running where the stack ran out, has room to work in
(define handlers-run 0)
(define (catch-at-every-level)
  (catch #t
         (lambda () (+ 1 (catch-at-every-level)))
         (lambda (type info)
           (set! handlers-run (+ handlers-run 1))
           (count-down 100))))

(check 'stack-too-big-handler-has-room
       (lambda ()
         (set! handlers-run 0)
         (let ((levels (catch-at-every-level)))
           (list (> levels 1000) handlers-run (error-message (lambda () (use 3))))))
       (list #t 1 (list 'stack-too-big stack-message)))

(check 'stack-too-big-hook
       (lambda () (hooked (lambda () (use 3))))
       (list 'stack-too-big (list (list 'stack-too-big stack-message))))

;; a handler that runs out of stack in turn raises stack-too-big again
(check 'stack-too-big-in-the-handler
       (lambda ()
         (catch #t
                (lambda () (catch #t (lambda () (use 3)) (lambda (type info) (use 4))))
                (lambda (type info) (list 'outer type))))
       '(outer stack-too-big))

(check 'stack-too-big-again-and-again
       (lambda () (map (lambda (i) (error-type (lambda () (use i)))) '(1 2 3 4)))
       '(stack-too-big stack-too-big stack-too-big stack-too-big))

(set! (*zv* 'max-stack-size) default-max-stack-size)

;; ---- string, list and vector lengths ----

(check 'length-limits
       (lambda ()
         (let-temporarily (((*zv* 'max-string-length) 8)
                           ((*zv* 'max-list-length) 8)
                           ((*zv* 'max-vector-length) 8))
           (list (error-message (lambda () (string-append "abcde" "fghij")))
                 (hooked (lambda () (make-string 9 #\a)))
                 (hooked (lambda () (make-list 9 1)))
                 (hooked (lambda () (make-vector 9 1)))
                 (list (string-append "abcd" "efgh") (length (make-list 8 1)) (length (make-vector 8 1))))))
       '((out-of-range "string-append new string length, 10, is larger than (*zv* 'max-string-length): 8")
         (out-of-range ((out-of-range "make-string first argument, 9, is out of range (it is too large)")))
         (out-of-range ((out-of-range "make-list first argument, 9, is out of range (it is too large)")))
         (out-of-range ((out-of-range "make-vector first argument, 9, is out of range (it is too large)")))
         ("abcdefgh" 8 8)))

(check 'length-limits-afterwards
       (lambda () (list (string-length (make-string 100 #\a)) (length (make-list 100)) (length (make-vector 100))))
       '(100 100 100))

;; ---- evaluations nested from C ----

;; a hash table whose equality checker looks its key up again in the same table
(define nest (make-hash-table 8 (cons (lambda (a b) (nest a) #t) (lambda (k) 0))))
(set! (nest 1) 1)

(check 'nested-from-c-hook
       (lambda () (hooked (lambda () (nest 1))))
       '(stack-too-big ((stack-too-big "evaluations nested too deeply: no room left on the C stack"))))

(check 'usable-afterwards
       (lambda () (list (count-down 1000) (sort! (vector 3 2 1) <) (string-append "ab" "cd") (length (make-list 5))))
       '(1000 #(1 2 3) "abcd" 5))

(finish)
