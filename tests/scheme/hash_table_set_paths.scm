;; Every way of storing into a hash table through (set! (h k) v) must leave
;; the table exactly as hash-table-set! leaves it: the same entries in the
;; same buckets and chains (so the same printed order), every key found.
;; The paths: the direct store (key and value already known), the argument
;; path (a computed key or value), a function's store, a do loop's body and a
;; zv-optimize'd store; each also removes keys by storing #f. Keys of mixed
;; types move a table that starts with a symbol key off its first checker,
;; and enough of them grow it twice. The printed order of symbol keys
;; follows their addresses, so each table is compared with the one that
;; hash-table-set! fills in the same run, never with a written-out text.

(load "lib/check.scm")

(define set-path-keys
  (append (list 5 "s" #\z 'b 1.5 -2.25 0.0 1/3 -3 1000000000000 "" "a longer key of more than sixteen bytes"
                "a longer key of more than sixteen bytez" #\A (list 1 2) (vector 1 "v") 2.0 2 (list 'a "b") -0.5)
          (let loop ((i 0) (r ()))
            (if (= i 40) r (loop (+ i 1) (cons (if (even? i) (* i 7) (number->string i)) r))))))

;; A fresh key equal? to k, so that lookups do not find entries by identity.
(define (fresh-copy k)
  (cond ((string? k) (string-copy k)) ((pair? k) (copy k)) ((vector? k) (copy k)) (else k)))

;; Which keys of the table h differ from the table o: the printed tables,
;; the entry counts and every key's lookup must agree.
(define (table-differences h o)
  (append (if (string=? (object->string h) (object->string o)) () (list 'printed (object->string h)))
          (if (= (hash-table-entries h) (hash-table-entries o)) () (list 'entries (hash-table-entries h)))
          (let loop ((k (cons 'a set-path-keys)) (r ()))
            (if (null? k)
                (reverse r)
                (loop (cdr k) (if (and (equal? (h (fresh-copy (car k))) (o (car k)))
                                       (equal? (hash-table-ref h (car k)) (o (car k))))
                                  r
                                  (cons (car k) r)))))))

;; The table hash-table-set! fills from (hash-table 'a 1) with every key
;; (each key's value is a fresh list of it), then removes every third key
;; when remove is true.
(define (set-path-oracle remove)
  (let ((o (hash-table 'a 1)))
    (for-each (lambda (k) (hash-table-set! o k (list k))) set-path-keys)
    (if remove
        (do ((p set-path-keys (cdr p)) (i 0 (+ i 1))) ((null? p)) (if (= 0 (modulo i 3)) (hash-table-set! o (car p) #f))))
    o))

;; The keys whose entries the remove step takes out.
(define set-path-removed
  (let loop ((p set-path-keys) (i 0) (r ()))
    (if (null? p) (reverse r) (loop (cdr p) (+ i 1) (if (= 0 (modulo i 3)) (cons (car p) r) r)))))

(define (set-by-function h k v) (set! (h k) v) h)

;; zv-optimize of (set! (h k) v) where it compiles, else the general path's store.
(define (set-by-optimize h k v)
  (let ((r (zv-optimize (list '(set! (h k) v)))))
    (if (eq? r #<undefined>) (set! (h k) v))
    h))

(check 'set-paths-store-as-hash-table-set
       (lambda ()
         (let ((fill (set-path-oracle #f))
               (removed (set-path-oracle #t)))
           (map (lambda (store)
                  (let ((h (hash-table 'a 1)))
                    ((car store) h)
                    (let ((after-fill (table-differences h fill)))
                      ((cadr store) h)
                      (list after-fill (table-differences h removed)))))
                (list
                 ;; direct: key and value are variables
                 (list (lambda (h) (for-each (lambda (k) (let ((x (list k))) (set! (h k) x))) set-path-keys))
                       (lambda (h) (for-each (lambda (k) (let ((x #f)) (set! (h k) x))) set-path-removed)))
                 ;; argument path: computed key and value
                 (list (lambda (h) (for-each (lambda (k) (set! (h (car (list k))) (list k))) set-path-keys))
                       (lambda (h) (for-each (lambda (k) (set! (h (car (list k))) (not k))) set-path-removed)))
                 ;; a function's store
                 (list (lambda (h) (for-each (lambda (k) (set-by-function h k (list k))) set-path-keys))
                       (lambda (h) (for-each (lambda (k) (set-by-function h k #f)) set-path-removed)))
                 ;; a do loop's body
                 (list (lambda (h) (do ((p set-path-keys (cdr p))) ((null? p)) (set! (h (car p)) (list (car p)))))
                       (lambda (h) (do ((p set-path-removed (cdr p))) ((null? p)) (set! (h (car p)) #f))))
                 (list (lambda (h) (do ((p set-path-keys (cdr p))) ((null? p)) (let ((k (car p))) (set! (h k) (list k)))))
                       (lambda (h) (do ((p set-path-removed (cdr p))) ((null? p)) (let ((k (car p)) (x #f)) (set! (h k) x)))))
                 ;; zv-optimize
                 (list (lambda (h) (for-each (lambda (k) (set-by-optimize h k (list k))) set-path-keys))
                       (lambda (h) (for-each (lambda (k) (set-by-optimize h k #f)) set-path-removed)))))))
       '((() ()) (() ()) (() ()) (() ()) (() ()) (() ())))

;; Keys written as constants in the store forms, as the first program that
;; showed a difference wrote them.
(check 'set-constant-keys
       (lambda ()
         (let ((h1 (hash-table 'a 1)) (o1 (hash-table 'a 1))
               (h2 (hash-table 'a 1)) (o2 (hash-table 'a 1))
               (h3 (hash-table 'a 1)) (o3 (hash-table 'a 1)))
           (set! (h1 5) #\z)
           (hash-table-set! o1 5 #\z)
           (set! (h2 "s") 2)
           (hash-table-set! o2 "s" 2)
           (set! (h3 #\q) 1.5)
           (set! (h3 2.5) "x")
           (set! (h3 'b) '(1))
           (hash-table-set! o3 #\q 1.5)
           (hash-table-set! o3 2.5 "x")
           (hash-table-set! o3 'b '(1))
           (list (string=? (object->string h1) (object->string o1)) (h1 5) (h1 'a)
                 (string=? (object->string h2) (object->string o2)) (h2 (string #\s)) (h2 'a)
                 (string=? (object->string h3) (object->string o3)) (h3 #\q) (h3 2.5) (h3 'b) (h3 'a))))
       '(#t #\z 1 #t 2 1 #t 1.5 "x" (1) 1))

(finish)
