;; An error that nothing catches ends the run: not this file's next form,
;; nor the next file.
(display "first")
(car 1)
(display "never this")
