;; Loaded by require without providing its feature: every require loads it again.
(define unprovided-lib-loads (+ 1 (if (defined? 'unprovided-lib-loads) unprovided-lib-loads 0)))
