;; exit must write out what is still buffered: the text below has no newline,
;; so without the flush it would be lost when the process ends.
(display "exit keeps this text" *stdout*)
(write-string " and this" (current-output-port))
(exit 0)
(display " but never this")
