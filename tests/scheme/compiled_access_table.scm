;; One table of element access: every kind of object (vectors, int-, float-
;; and byte-vectors of one to three indices, strings, lists, hash tables,
;; lets, and implicit indexing of each) crossed with the cases in range,
;; negative, too large, wrong index type, wrong value type and immutable
;; target. Each read and store runs through zv-optimize and in the bodies of
;; map and for-each over a closure; each must give what the same expression
;; gives through plain calls, errors included, and leave the same object.

(load "lib/check.scm")
(load "lib/compiled_state.scm")

;; (name object read store in-range negative too-large wrong-index good-value
;;  wrong-value); the object is v, the index i and the value x; a wrong value
;; of #f means the kind takes any value.
(define kinds
  '((vector (vector 1 2 3) (vector-ref v i) (vector-set! v i x) 1 -1 3 1.5 a #f)
    (vector2 (make-vector '(3 3) 0) (vector-ref v 1 i) (vector-set! v 1 i x) 2 -1 3 1.5 a #f)
    (vector3 (make-vector '(3 3 3) 0) (vector-ref v i 0 2) (vector-set! v i 0 2 x) 2 -1 3 #\a a #f)
    (int-vector (int-vector 1 2 3) (int-vector-ref v i) (int-vector-set! v i x) 1 -1 3 1.5 7 1.5)
    (int-vector2 (make-int-vector '(3 3) 0) (int-vector-ref v i 1) (int-vector-set! v i 1 x) 2 -1 3 "s" 7 a)
    (int-vector3 (make-int-vector '(3 3 3) 0) (int-vector-ref v 1 1 i) (int-vector-set! v 1 1 i x) 0 -1 3 1.5 7 2.5)
    (float-vector (float-vector 1 2 3) (float-vector-ref v i) (float-vector-set! v i x) 1 -1 3 1.5 2.5 a)
    (float-vector2 (make-float-vector '(3 3) 0.0) (float-vector-ref v 2 i) (float-vector-set! v 2 i x) 1 -1 3 1.5 2.5 "s")
    (float-vector3 (make-float-vector '(3 3 3) 0.0) (float-vector-ref v i 2 1) (float-vector-set! v i 2 1 x) 1 -1 3 1.5 2.5 #\a)
    (byte-vector (byte-vector 1 2 3) (byte-vector-ref v i) (byte-vector-set! v i x) 1 -1 3 1.5 200 300)
    (byte-vector2 (make-byte-vector '(3 3) 0) (byte-vector-ref v 0 i) (byte-vector-set! v 0 i x) 1 -1 3 1.5 200 -1)
    (byte-vector3 (make-byte-vector '(3 3 3) 0) (byte-vector-ref v i i 0) (byte-vector-set! v i i 0 x) 1 -1 3 1.5 200 2.5)
    (string (string #\a #\b #\c) (string-ref v i) (string-set! v i x) 1 -1 3 1.5 #\z 65)
    (list (list 1 2 3) (list-ref v i) (list-set! v i x) 1 -1 3 1.5 a #f)
    (hash-table (hash-table 1 'one 2 'two) (hash-table-ref v i) (hash-table-set! v i x) 1 -1 3 "s" a #f)
    (let (inlet 'a 1 'b 2) (let-ref v i) (let-set! v i x) b zz :a 1.5 5 #f)
    (implicit-vector (vector 1 2 3) (v i) (set! (v i) x) 1 -1 3 1.5 a #f)
    (implicit-int-vector2 (make-int-vector '(3 3) 0) (v 1 i) (set! (v 1 i) x) 2 -1 3 1.5 7 1.5)
    (implicit-float-vector (float-vector 1 2 3) (v i) (set! (v i) x) 1 -1 3 1.5 2.5 a)
    (implicit-byte-vector3 (make-byte-vector '(3 3 3) 0) (v 1 i 1) (set! (v 1 i 1) x) 1 -1 3 1.5 200 256)
    (implicit-string (string #\a #\b #\c) (v i) (set! (v i) x) 1 -1 3 1.5 #\z 65)
    (implicit-list (list 1 2 3) (v i) (set! (v i) x) 1 -1 3 1.5 a #f)
    (implicit-hash-table (hash-table 1 'one) (v i) (set! (v i) x) 1 -1 3 "s" a #f)
    (implicit-let (inlet 'a 1 'b 2) (v i) (set! (v i) x) b zz :a 1.5 5 #f)))

;; (case object index value) for the six cases a kind has
(define (kind-cases k)
  (let ((obj (list-ref k 1)) (ok (list-ref k 4)) (good (list-ref k 8)) (bad (list-ref k 9)))
    (append (list (list 'in-range obj ok good)
                  (list 'negative obj (list-ref k 5) good)
                  (list 'too-large obj (list-ref k 6) good)
                  (list 'wrong-index obj (list-ref k 7) good))
            (if bad (list (list 'wrong-value obj ok bad)) ())
            (list (list 'immutable (list 'immutable! obj) ok good)))))

;; Through zv-optimize: the cases whose outcome or object differs from eval's.
(check 'through-zv-optimize
       (lambda ()
         (apply append
                (map (lambda (k)
                       (apply append
                              (map (lambda (c)
                                     (let ((bindings `((v ,(cadr c)) (i ',(caddr c)) (x ',(cadddr c)))))
                                       (map (lambda (bad) (cons (car k) (cons (car c) bad)))
                                            (faults (list (list bindings (list-ref k 2) 'v)
                                                          (list bindings (list-ref k 3) 'v))))))
                                   (kind-cases k))))
                     kinds)))
       ())

;; In the bodies of map and for-each over a closure, for the in-range index
;; and then the case's: against the same closure called twice by hand.
(define (loop-outcome obj idx val expr how)
  (eval `(let* ((v ,obj) (x ',val) (f (lambda (i) ,expr)))
           (list (outcome (lambda ()
                            ,(case how
                               ((map) `(map (lambda (i) ,expr) '(,(caddr idx) ,(cadr idx))))
                               ((for-each) `(for-each (lambda (i) ,expr) '(,(caddr idx) ,(cadr idx))))
                               (else `(let* ((a (f ',(caddr idx))) (b (f ',(cadr idx))))
                                        ,(if (eq? how 'by-hand-map) '(list a b) '#<unspecified>))))))
                 v))
        (rootlet)))

(check 'in-map-and-for-each-bodies
       (lambda ()
         (let ((bad ()))
           (for-each
            (lambda (k)
              (for-each
               (lambda (c)
                 (for-each
                  (lambda (expr)
                    (let ((idx (list 'idx (caddr c) (list-ref k 4))))
                      (for-each
                       (lambda (how)
                         (let ((got (loop-outcome (cadr c) idx (cadddr c) expr (car how)))
                               (want (loop-outcome (cadr c) idx (cadddr c) expr (cadr how))))
                           (unless (equal? got want)
                             (set! bad (cons (list (car k) (car c) expr (car how) got want) bad)))))
                       '((map by-hand-map) (for-each by-hand-for-each)))))
                  (list (list-ref k 2) (list-ref k 3))))
               (kind-cases k)))
            kinds)
           (reverse bad)))
       ())

(finish)
