;; A throw or error taken by a catch inside a loaded file, after a search of
;; the stack found no catch for it (or after a nested run of the evaluator was
;; left), lets the file go on, and the file that loaded it. The unwinding
;; leaves a load only when it jumps past it.

(load "lib/check.scm")

(define load-catch-route #f)
(define load-catch-port (current-input-port))

(define (load-route route)
  (set! load-catch-route route)
  (load "aux/load_catch_routes.scm"))

(check 'throws
       (lambda ()
         (list (load-route 'throw) (load-route 'throw-method) (eq? (current-input-port) load-catch-port)))
       '((uncaught-throw next) (method next) #t))

(check 'error-hook
       (lambda ()
         (list (load-route 'hook-error) (load-route 'hook-throw) (load-route 'hook-continuation)
               (hook-functions *error-hook*) (eq? (current-input-port) load-catch-port)))
       '((from-hook next) (from-hook next) (escaped next) () #t))

(check 'exit-thunks
       (lambda ()
         (list (load-route 'after-thunk) (load-route 'continuation-after-thunk) (load-route 'exit-after-thunk)))
       '(((inner outer) next) ((1 inner) next) ((1 inner) next)))

;; eval-string of a throw caught that way, inside this loaded file
(check 'eval-string
       (lambda ()
         (list (eval-string "(list (catch 'uncaught-throw (lambda () (throw 'b 1)) (lambda (type info) type)) 'next)")
               'after))
       '((uncaught-throw next) after))

(finish)
