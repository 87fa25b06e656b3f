;; Loaded by funclet_load_messages.scm under a catch, or with car bound to an
;; exit procedure: either ends the load at (car 1), and the loading file must
;; not go on to read the rest of this one.
(car 1)
(display "the rest of a load ended early was read\n")
(exit 1)
