;; Loaded by compiled_callees.scm through an autoload under a catch: a
;; compiled loop raises an error at the second pass, so the load ends there
;; and autoload-boom stays unbound.
(define (callee-load-loop v)
  (do ((i 0 (+ i 1)) (s 0 (+ s (vector-ref v i)))) ((= i 4) s)))
(callee-load-loop (vector 1 2))
(define autoload-boom 'loaded)
