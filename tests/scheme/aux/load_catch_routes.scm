;; Loaded by load_catch_goes_on.scm with load-catch-route naming one way in
;; which an error or throw is taken inside this file after a search of the
;; stack that found no catch for it, or after a nested run of the evaluator
;; was left. The forms after it must still be read: the value of the load is
;; the route's value followed by next.
(define load-catch-inner #f)

;; an exit thunk that catches an error of its own
(define (load-catch-exit-thunk)
  (set! load-catch-inner (catch #t (lambda () (error 'inner)) (lambda (type info) type))))

(define load-catch-trail
  (list
   (case load-catch-route
     ;; a throw that no catch takes is an uncaught-throw error, caught here
     ((throw)
      (catch 'uncaught-throw (lambda () (throw 'b 1)) (lambda (type info) type)))
     ;; a throw to an open let goes to its throw method
     ((throw-method)
      (throw (openlet (inlet 'throw (lambda args 'method))) 1))
     ;; an *error-hook* function raises an error, or throws, caught here
     ((hook-error hook-throw)
      (set! (hook-functions *error-hook*)
            (list (if (eq? load-catch-route 'hook-error)
                      (lambda (hook) (error 'from-hook 2))
                      (lambda (hook) (throw 'from-hook 2)))))
      (catch 'from-hook (lambda () (error 'unhandled 1)) (lambda (type info) type)))
     ;; an *error-hook* function calls a continuation taken here
     ((hook-continuation)
      (call/cc
       (lambda (k)
         (set! (hook-functions *error-hook*) (list (lambda (hook) (k 'escaped))))
         (error 'unhandled 1))))
     ;; the exit thunk run as an error unwinds
     ((after-thunk)
      (catch 'outer
        (lambda () (dynamic-wind (lambda () #f) (lambda () (error 'outer 1)) load-catch-exit-thunk))
        (lambda (type info) (list load-catch-inner type))))
     ;; the exit thunk run by a continuation or an exit that leaves the body
     ((continuation-after-thunk exit-after-thunk)
      (let ((leave (if (eq? load-catch-route 'exit-after-thunk) call-with-exit call/cc)))
        (list (leave (lambda (k) (dynamic-wind (lambda () #f) (lambda () (k 1)) load-catch-exit-thunk)))
              load-catch-inner))))))
(set! (hook-functions *error-hook*) ())
(set! load-catch-trail (cons 'next load-catch-trail))
(reverse load-catch-trail)
