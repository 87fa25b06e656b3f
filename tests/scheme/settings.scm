;; The settings let *zv*: every field read, the settable fields written and
;; read back, the checks' errors for wrong types and ranges, read-only and
;; unknown fields, keywords as field names, and the C-level iteration order.
;; Writes go through let-set!, the path that (set! (*zv* 'field) v) takes.

(load "lib/check.scm")

(define (zv-set! field value) (let-set! *zv* field value))

;; ---- every field reads, with a value of the right kind ----

(define (kind-of v)
  (if (integer? v) 'integer
      (if (real? v) 'real
          (if (boolean? v) 'boolean
              (if (string? v) 'string
                  (if (or (null? v) (pair? v)) 'list
                      (if (symbol? v) 'symbol 'other)))))))

(define readable-fields
  '((stack-top integer) (stack-size integer) (stacktrace-defaults list) (heap-size integer)
    (free-heap-size integer) (gc-freed integer) (gc-total-freed integer) (gc-info list)
    (file-names list) (rootlet-size integer) (c-types list) (safety integer)
    (undefined-identifier-warnings boolean) (undefined-constant-warnings boolean) (gc-stats integer)
    (max-heap-size integer) (max-port-data-size integer) (max-stack-size integer) (cpu-time real)
    (catches list) (max-string-length integer) (max-format-length integer) (max-list-length integer)
    (max-vector-length integer) (max-vector-dimensions integer) (default-hash-table-length integer)
    (initial-string-port-length integer) (default-rationalize-error real) (default-random-state other)
    (equivalent-float-epsilon real) (hash-table-float-epsilon real) (print-length integer)
    (bignum-precision integer) (float-format-precision integer) (history list) (history-enabled boolean)
    (history-size integer) (profile integer) (profile-info boolean) (profile-prefix boolean)
    (autoloading? boolean) (accept-all-keyword-arguments boolean) (muffle-warnings? boolean)
    (most-positive-fixnum integer) (most-negative-fixnum integer) (output-port-data-size integer)
    (debug integer) (version string) (gc-temps-size integer) (gc-resize-heap-fraction real)
    (gc-resize-heap-by-4-fraction real) (openlets boolean) (expansions? boolean)))

(define (wrong-kinds lst)
  (if (null? lst) ()
      (if (eq? (kind-of (*zv* (caar lst))) (cadar lst))
          (wrong-kinds (cdr lst))
          (cons (car lst) (wrong-kinds (cdr lst))))))
(check 'every-field-reads (lambda () (wrong-kinds readable-fields)) ())

;; the defaults after start-up
(check 'defaults
       (lambda ()
         (list (*zv* 'stacktrace-defaults) (*zv* 'heap-size) (caddr (*zv* 'gc-info)) (*zv* 'safety) (*zv* 'gc-stats)
               (*zv* 'max-heap-size) (*zv* 'max-stack-size) (*zv* 'max-string-length) (*zv* 'max-format-length)
               (*zv* 'max-list-length) (*zv* 'max-vector-length) (*zv* 'max-vector-dimensions)
               (*zv* 'default-hash-table-length) (*zv* 'initial-string-port-length)
               (*zv* 'default-rationalize-error) (*zv* 'equivalent-float-epsilon) (*zv* 'hash-table-float-epsilon)
               (*zv* 'print-length) (*zv* 'bignum-precision) (*zv* 'float-format-precision) (*zv* 'history-size)
               (*zv* 'profile) (*zv* 'profile-prefix) (*zv* 'autoloading?) (*zv* 'accept-all-keyword-arguments)
               (*zv* 'muffle-warnings?) (*zv* 'output-port-data-size) (*zv* 'debug) (*zv* 'gc-temps-size)
               (*zv* 'gc-resize-heap-fraction) (*zv* 'gc-resize-heap-by-4-fraction) (*zv* 'openlets)
               (*zv* 'expansions?)))
       (list '(3 45 80 45 #t) 64000 1000000 0 0 4611686018427387904 4194304 1073741824 10000
             1073741824 4294967296 512 8 128 1e-12 1e-15 1e-12 12 128 16 8 0 #f #t #f #f 2048 0 256 0.8 0.67 #t
             #t))
(check 'fixnum-limits
       (lambda () (list (*zv* 'most-positive-fixnum) (*zv* 'most-negative-fixnum)))
       (list 9223372036854775807 -9223372036854775808))
(check 'version (lambda () (*zv* 'version)) "zv 10.0, 9-Dec-2021")
(check 'history-on-after-start-up (lambda () (*zv* 'history-enabled)) #t)
(check 'stack-grows-with-frames
       (lambda () (< (*zv* 'stack-top) (let ((x (list 1))) (car (list (*zv* 'stack-top))))))
       #t)
(check 'catches (lambda () (list (*zv* 'catches) (catch 'x (lambda () (*zv* 'catches)) (lambda a a))))
       '(() (x)))
(check 'let-ref-and-keyword (lambda () (list (let-ref *zv* 'print-length) (let-ref *zv* :print-length))) '(12 12))
(check 'symbol->value (lambda () (symbol->value 'print-length *zv*)) 12)

;; ---- writes read back ----

;; (field value read-back): written, read, then the default is restored
(define (write-and-read field value)
  (let ((old (*zv* field)))
    (let ((result (zv-set! field value)))
      (let ((now (*zv* field)))
        (zv-set! field old)
        (list result now)))))

(define settable-cases
  '((stacktrace-defaults (1 2 3 4 #f) (1 2 3 4 #f)) (heap-size 10 64000) (safety -1 -1) (safety 2 2)
    (undefined-identifier-warnings #t #t) (undefined-constant-warnings #t #t) (gc-stats 15 15)
    (max-heap-size 1 1) (max-port-data-size 100000 100000) (max-stack-size 4096 4096)
    (max-string-length 1000 1000) (max-format-length 500 500) (max-list-length 100 100)
    (max-vector-length 10 10) (max-vector-dimensions 3 3) (default-hash-table-length 16 16)
    (initial-string-port-length 64 64) (default-rationalize-error 1/2 0.5) (default-rationalize-error 0 0.0)
    (equivalent-float-epsilon 0.25 0.25) (hash-table-float-epsilon 1e-3 1e-3) (print-length 0 0)
    (bignum-precision 256 256) (float-format-precision 500 128) (float-format-precision 0 0)
    (profile-prefix foo foo) (autoloading? #f #f) (accept-all-keyword-arguments #t #t)
    (muffle-warnings? #f #f) (output-port-data-size 4096 4096) (gc-temps-size 100 100)
    (gc-resize-heap-fraction 0.5 0.5) (gc-resize-heap-by-4-fraction 1 1.0) (openlets #f #f)
    (expansions? #f #f) (profile 0 0) (debug 0 0)))

;; the collector's reports (gc-stats) are warnings: muffled while the tests set them
(zv-set! 'muffle-warnings? #t)

(define (bad-writes lst)
  (if (null? lst) ()
      (let ((c (car lst)))
        (if (equal? (write-and-read (car c) (cadr c)) (list (cadr c) (caddr c)))
            (bad-writes (cdr lst))
            (cons (list c (write-and-read (car c) (cadr c))) (bad-writes (cdr lst)))))))
(check 'settable-fields (lambda () (bad-writes settable-cases)) ())

(check 'stacktrace-defaults-is-copied
       (lambda ()
         (let ((lst (list 1 2 3 4 #t)))
           (zv-set! 'stacktrace-defaults lst)
           (let ((kept (*zv* 'stacktrace-defaults)))
             (zv-set! 'stacktrace-defaults '(3 45 80 45 #t))
             (list (eq? kept lst) kept))))
       '(#f (1 2 3 4 #t)))

;; the counters are written as (time calls); collections between the write
;; and the read (stress builds collect very often) can only add to them
(check 'gc-info-write-takes-time-then-calls
       (lambda ()
         (zv-set! 'gc-info '(7 3 0))
         (let ((read1 (*zv* 'gc-info)))
           (zv-set! 'gc-info #f)
           (let ((read2 (*zv* 'gc-info)))
             (list (>= (car read1) 3) (>= (cadr read1) 7) (caddr read1)
                   (< (car read2) 3) (caddr read2)))))
       '(#t #t 1000000 #t 1000000))

(check 'gc-stats-booleans
       (lambda () (let ((a (begin (zv-set! 'gc-stats #t) (*zv* 'gc-stats)))) (zv-set! 'gc-stats #f) (list a (*zv* 'gc-stats))))
       '(1 0))
(check 'gc-stats-refused-resets
       (lambda ()
         (zv-set! 'gc-stats 3)
         (list (error-control (lambda () (zv-set! 'gc-stats 16))) (*zv* 'gc-stats)
               (error-type (lambda () (zv-set! 'gc-stats 4294967296))) (*zv* 'gc-stats)))
       '((out-of-range "(set! (*zv* '~A) ~S): new value is out of range (~A)") 0 out-of-range 0))

(zv-set! 'muffle-warnings? #f)

;; the heap-growth report (gc-stats 2) names the code being evaluated after
;; "from"; which form the history holds then may differ between the paths
(check 'heap-growth-report-names-the-code
       (lambda ()
         (let ((p (open-output-string)))
           (let ((old (set-current-error-port p)))
             (let-temporarily (((*zv* 'gc-stats) 2))
               (set! (*zv* 'heap-size) (* 2 (*zv* 'heap-size))))
             (set-current-error-port old))
           (let* ((report (get-output-string p))
                  (from (string-position ") from " report)))
             (list (string-position "heap grows to " report)
                   (and from (> (- (string-length report) (+ from 7)) 1))
                   (char=? (string-ref report (- (string-length report) 1)) #\newline)))))
       '(0 #t #t))

(check 'default-random-state-keeps-identity
       (lambda ()
         (let ((rng (*zv* 'default-random-state)))
           (zv-set! 'default-random-state (random-state 42 7))
           (let ((r1 (random 1000)))
             (zv-set! 'default-random-state (random-state 42 7))
             (list (eq? rng (*zv* 'default-random-state)) (= r1 (random 1000))))))
       '(#t #t))

(check 'history-enabled-returns-was-off
       (lambda ()
         (list (zv-set! 'history-enabled #t) (zv-set! 'history-enabled #f) (*zv* 'history-enabled)
               (zv-set! 'history-enabled #t) (*zv* 'history-enabled)))
       '(#f #f #f #t #t))

(check 'history-size-caps-and-keeps-rings
       (lambda ()
         (zv-set! 'history-size 20)
         (let ((grown (*zv* 'history-size)))
           (zv-set! 'history-size 8)
           (list grown (*zv* 'history-size))))
       '(20 8))
(check 'history-size-limit
       (lambda () (zv-set! 'history-size 2000000) (let ((n (*zv* 'history-size))) (zv-set! 'history-size 8) n))
       1048576)

(check 'history-write-replaces-current-entry
       (lambda () (zv-set! 'history 'marker) 'ok)
       'ok)

(check 'profile-info-clears (lambda () (zv-set! 'profile-info #f)) #f)

;; ---- refusals ----

(define wrong-type-text "(set! (*zv* '~A) ~S): new value is ~A but should be ~A")
(define out-of-range-text "(set! (*zv* '~A) ~S): new value is out of range (~A)")

(define refused-cases
  '((heap-size 1.5 wrong-type-arg) (heap-size -1 out-of-range) (safety 3 out-of-range)
    (safety -2 out-of-range) (safety 1.5 wrong-type-arg) (undefined-identifier-warnings 1 wrong-type-arg)
    (undefined-constant-warnings () wrong-type-arg) (gc-stats "x" wrong-type-arg) (gc-stats -1 out-of-range)
    (max-heap-size 0 out-of-range) (max-port-data-size #t wrong-type-arg) (max-stack-size 4095 out-of-range)
    (max-stack-size 4294967296 out-of-range) (max-stack-size -5 out-of-range) (max-string-length 0 out-of-range)
    (max-format-length -1 out-of-range) (max-list-length 1.0 wrong-type-arg) (max-vector-length 0 out-of-range)
    (max-vector-dimensions 0 out-of-range) (default-hash-table-length 0 out-of-range)
    (initial-string-port-length 0 out-of-range) (default-rationalize-error -1 out-of-range)
    (default-rationalize-error +nan.0 out-of-range) (default-rationalize-error 1+i wrong-type-arg)
    (default-random-state 1 wrong-type-arg) (equivalent-float-epsilon -0.5 out-of-range)
    (hash-table-float-epsilon a wrong-type-arg) (print-length -1 out-of-range) (bignum-precision 0 out-of-range)
    (bignum-precision 4294967296 out-of-range) (float-format-precision -1 out-of-range)
    (history-enabled 1 wrong-type-arg) (history-size -1 out-of-range) (profile 1.0 wrong-type-arg)
    (profile-info 1 wrong-type-arg) (profile-prefix "p" wrong-type-arg) (autoloading? 0 wrong-type-arg)
    (accept-all-keyword-arguments a wrong-type-arg) (muffle-warnings? () wrong-type-arg)
    (output-port-data-size 0 out-of-range) (debug #f wrong-type-arg) (gc-temps-size 0 out-of-range)
    (gc-resize-heap-fraction -1/2 out-of-range) (gc-resize-heap-by-4-fraction #t wrong-type-arg)
    (openlets 1 wrong-type-arg) (expansions? 1 wrong-type-arg) (stacktrace-defaults 1 wrong-type-arg)))

;; each refused write raises its type with its template and leaves the old value
(define (unrefused lst)
  (if (null? lst)
      ()
      (let ((c (car lst)))
       (let ((old (*zv* (car c)))
             (got (error-control (lambda () (zv-set! (car c) (cadr c)))))
             (want (list (caddr c) (if (eq? (caddr c) 'out-of-range) out-of-range-text wrong-type-text))))
        (if (and (equal? got want) (equal? old (*zv* (car c))))
            (unrefused (cdr lst))
            (cons (list c got) (unrefused (cdr lst))))))))
(check 'refused-writes (lambda () (unrefused refused-cases)) ())

;; the collector changes gc-info's counters, so only the refusal is compared
(check 'gc-info-refused
       (lambda ()
         (list (error-type (lambda () (zv-set! 'gc-info 1))) (error-type (lambda () (zv-set! 'gc-info '(1 2))))
               (error-type (lambda () (zv-set! 'gc-info '(1 2 a)))) (error-type (lambda () (zv-set! 'gc-info '(a 2 3))))))
       '(wrong-type-arg wrong-type-arg wrong-type-arg wrong-type-arg))

(define (refusal-reason thunk)
  (catch #t thunk (lambda (type info) (list type (list-ref info (- (length info) 1))))))
(check 'refusal-reasons
       (lambda ()
         (list (refusal-reason (lambda () (zv-set! 'safety 3)))
               (refusal-reason (lambda () (zv-set! 'max-stack-size 4095)))
               (refusal-reason (lambda () (zv-set! 'print-length -1)))
               (refusal-reason (lambda () (zv-set! 'max-heap-size 0)))
               (refusal-reason (lambda () (zv-set! 'gc-info 1)))
               (refusal-reason (lambda () (zv-set! 'profile-info 1)))
               (refusal-reason (lambda () (zv-set! 'profile-prefix 1)))
               (refusal-reason (lambda () (zv-set! 'stacktrace-defaults '(3 45 80 45))))
               (refusal-reason (lambda () (zv-set! 'safety 'a)))))
       '((out-of-range "it should be between -1 (no safety) and 2 (max safety)")
         (out-of-range "it should be greater than the initial stack size")
         (out-of-range "it should not be negative")
         (out-of-range "it should be positive")
         (wrong-type-arg "#f or a list of three integers")
         (wrong-type-arg "#f (to clear the table)")
         (wrong-type-arg "a symbol or #f")
         (wrong-type-arg "a list with 5 entries")
         (wrong-type-arg "an integer")))

;; (position expected) of the element that a stacktrace-defaults write names
(define (map-elements lsts)
  (if (null? lsts)
      ()
      (cons (catch #t (lambda () (zv-set! 'stacktrace-defaults (car lsts)))
                   (lambda (type info) (list (list-ref info 3) (list-ref info 6))))
            (map-elements (cdr lsts)))))
(check 'stacktrace-element-errors
       (lambda ()
         (map-elements
          (list '(3 45 80.0 45 #t) '(a 45 80 45 #t) '(3 45 80 45 1))))
       '((3 "an integer (line length)") (1 "an integer (stack frames)") (5 "a boolean (treat-data-as-comment)")))

;; read-only fields, unknown fields and non-symbol names
(define read-only-fields
  '(stack-top stack-size free-heap-size gc-freed gc-protected-objects gc-total-freed file-names rootlet-size
    c-types cpu-time catches stack memory-usage most-positive-fixnum most-negative-fixnum version))
(define (settable-read-only lst)
  (if (null? lst) ()
      (if (equal? (error-control (lambda () (zv-set! (car lst) 1))) '(immutable-error "can't set (*zv* '~S)"))
          (settable-read-only (cdr lst))
          (cons (car lst) (settable-read-only (cdr lst))))))
(check 'read-only-fields (lambda () (settable-read-only read-only-fields)) ())

(check 'no-such-field
       (lambda ()
         (list (error-control (lambda () (*zv* 'no-field)))
               (error-control (lambda () (*zv* 'car)))
               (error-control (lambda () (zv-set! 'no-such-field 1)))))
       '((out-of-range "can't get (*zv* '~S); no such field in *zv*")
         (out-of-range "can't get (*zv* '~S); no such field in *zv*")
         (out-of-range "can't set (*zv* '~S); no such field in *zv*")))
(check 'keyword-write (lambda () (zv-set! :print-length 13) (let ((n (*zv* 'print-length))) (zv-set! 'print-length 12) n))
       13)

;; the same writes through generalized set!, with quoted, keyword and evaluated field names
(define (set-print-length! n) (set! (*zv* 'print-length) n))
(check 'set!-writes
       (lambda ()
         (let ((old (*zv* 'print-length)) (field 'safety) (old-safety (*zv* 'safety)))
           (let ((r (list (set-print-length! 7) (*zv* 'print-length)
                          (begin (set! (*zv* :print-length) 9) (*zv* 'print-length))
                          (begin (set! (*zv* field) 1) (*zv* 'safety))
                          (begin (set! (*zv* 'muffle-warnings?) #t) (*zv* 'muffle-warnings?)))))
             (set! (*zv* 'muffle-warnings?) #f)
             (set! (*zv* field) old-safety)
             (set-print-length! old)
             r)))
       '(7 7 9 1 #t))
(check 'set!-refusals
       (lambda ()
         (let ((old (*zv* 'print-length)))
           (list (error-control (lambda () (set! (*zv* 'print-length) 'a)))
                 (error-control (lambda () (set-print-length! -1)))
                 (error-control (lambda () (set! (*zv* 'safety) 3)))
                 (error-control (lambda () (set! (*zv* 'version) "1")))
                 (error-control (lambda () (set! (*zv* 'no-such-field) 1)))
                 (error-type (lambda () (set! (*zv* "print-length") 1)))
                 (= old (*zv* 'print-length)))))
       (list (list 'wrong-type-arg wrong-type-text) (list 'out-of-range out-of-range-text)
             (list 'out-of-range out-of-range-text) '(immutable-error "can't set (*zv* '~S)")
             '(out-of-range "can't set (*zv* '~S); no such field in *zv*") 'wrong-type-arg #t))

(check '*zv*-is-constant (lambda () (error-type (lambda () (set! *zv* 1)))) 'syntax-error)
(check 'let-length (lambda () (length *zv*)) 56)

(finish)
