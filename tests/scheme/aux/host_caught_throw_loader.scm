;; Loads host_caught_throw.scm, whose caught throw must not end this file.
(load "host_caught_throw.scm")
(display "after load")
