;; One form run in two scopes: where its head names the special form and
;; where a let binds the name to a procedure. Each run goes by what the name
;; means there, whichever ran first and however the form came to each scope
;; (eval, a body made by eval, a function given the form).

(load "lib/check.scm")

;; A macro's constant expansion, run as the special form at top level, then
;; where a let binds the name for the first time: the form was made that
;; special form before the name was ever bound locally
(define-macro (unless-form) '(unless #f 1 2))
(define unless-at-top (unless-form))
(define unless-bound (let ((unless list)) (unless-form)))
(define unless-at-top-again (unless-form))
(check 'macro-expansion-then-first-local-binding
       (lambda () (list unless-at-top unless-bound unless-at-top-again))
       '(2 (#f 1 2) 2))

;; (name form want-as-syntax want-as-call), the name bound to list where it
;; is a variable
(define shared-forms
  '((if (if #t 1 2) 1 (#t 1 2))
    (when (when #t 1 2) 2 (#t 1 2))
    (and (and 1 2) 2 (1 2))
    (or (or #f 1) 1 (#f 1))
    (begin (begin 1 2) 2 (1 2))
    (let (let () 1) 1 (() 1))
    (let* (let* () 1) 1 (() 1))
    (with-baffle (with-baffle 1) 1 (1))))

(define (substitute tree name form)
  (cond ((eq? tree 'NAME) name)
        ((eq? tree 'FORM) form)
        ((pair? tree) (cons (substitute (car tree) name form) (substitute (cdr tree) name form)))
        (else tree)))

;; A body made by eval where the name is bound shares the form with eval's
;; runs where it is not: the run as the special form came first, or came
;; between two runs of the body.
(for-each
 (lambda (f)
   (let ((syntax-value (caddr f)) (call-value (cadddr f)))
     (check (string->symbol (string-append (symbol->string (car f)) "-body-made-where-bound"))
            (eval (substitute '(lambda ()
                                 (let* ((fm (copy 'FORM :readable))
                                        (bound (let ((NAME list)) (eval (list 'lambda () fm) (curlet)))))
                                   (list (eval fm) (bound) (eval fm) (bound))))
                              (car f) (cadr f)))
            (list syntax-value call-value syntax-value call-value))
     (check (string->symbol (string-append (symbol->string (car f)) "-bound-body-runs-first"))
            (eval (substitute '(lambda ()
                                 (let* ((fm (copy 'FORM :readable))
                                        (bound (let ((NAME list)) (eval (list 'lambda () fm) (curlet))))
                                        (free (eval (list 'lambda () fm))))
                                   (list (bound) (free) (bound) (free))))
                              (car f) (cadr f)))
            (list call-value syntax-value call-value syntax-value))))
 shared-forms)

;; A local name bound to the special form itself in one scope and to a
;; procedure in another
(check 'alias-of-if-in-two-scopes
       (lambda ()
         (let* ((fm (list 'my #t 1 2))
                (as-if (let ((my if)) (eval (list 'lambda () fm) (curlet))))
                (as-list (let ((my list)) (eval (list 'lambda () fm) (curlet)))))
           (list (as-if) (as-list) (as-if) (as-list))))
       '(1 (#t 1 2) 1 (#t 1 2)))

;; A form that ran as the special form, then eval'd where a let, with-let,
;; let-temporarily, a function's let or a local definition makes the name
;; a procedure
(define given-a-form (lambda (x) (let ((if list)) (eval x (curlet)))))
(check 'if-form-eval-into-scopes
       (lambda ()
         (let ((fm (list 'if #t 1 2)))
           (list (eval fm)
                 (let ((if list)) (eval fm (curlet)))
                 (with-let (let ((if vector)) (curlet)) (eval fm))
                 (let-temporarily ((if list)) (eval fm))
                 (given-a-form fm)
                 (let () (define if vector) (eval fm (curlet)))
                 (eval fm))))
       '(1 (#t 1 2) #(#t 1 2) (#t 1 2) (#t 1 2) #(#t 1 2) 1))

;; The top-level binding of a special form's name is an ordinary variable
;; to set!: only constants are refused (with-let is one)
(define if-syntax if)
(check 'set-if-at-top-level
       (lambda () (let ((v (begin (set! if 3) if))) (set! if if-syntax) v))
       3)
(check 'set-if-in-a-do-body
       (lambda () (let ((v (do ((i 0 (+ i 1))) ((= i 2) if) (set! if i)))) (set! if if-syntax) v))
       1)
(check 'set-with-let-refused
       (lambda () (catch #t (lambda () (eval '(set! with-let 3))) (lambda (type info) type)))
       'syntax-error)

;; an else clause that is not the last is the true clause it is
(check 'cond-else-before-other-clauses (lambda () (cond (#f 0) (else 1) (#t 2))) 1)

(finish)
