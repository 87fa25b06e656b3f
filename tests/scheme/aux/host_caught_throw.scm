;; A throw that no catch takes becomes an uncaught-throw error, which a catch
;; in this file takes: the rest of the file is read, and the host goes on.
(display (catch 'uncaught-throw (lambda () (throw 'b 1)) (lambda (type info) type)))
(display " next")
(newline)
