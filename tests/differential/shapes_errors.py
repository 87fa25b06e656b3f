"""Errors and their reports, for gen.py: stack traces taken in nested calls,
apply of what cannot be applied, format on open objects with a format method
and on control strings written in the call, and a call whose head has no
binding while *unbound-variable-hook* supplies a value for it.

Each part is drawn from this block's own random stream, so that the lines of
the other blocks stay what they were. The stack traces are taken where every
frame that waits is a call: the callers' bodies have several forms (a closure
whose body is one form may be computed without a frame of its own) and their
calls are written as calls, not inside a let of one binding or a one-armed
if, when or unless, whose frames keep other parts of their form on the
general path. A trace is printed as its lines that show a call of the traced
function. Nothing here prints the code of a function that calls format, nor
compares with eq? what a call whose control string ends in ~% returns: the
optimizing build writes such a literal anew in the code.
"""
import random

# Callers of G (a function whose body takes the trace): a b are numbers, l a
# list; K2 K3 K5 are closures of two, three and five parameters, N2 a
# closure of two that returns its second argument.
TRACE_CALLS = [
    '(+ 1 G)', '(+ a G)', '(list G 2)', '(list G a b)', '(list G G)', '(list G G G)', '(list l G)',
    '(vector 1 G 3 (car l))', '(vector a G b G)', '(cons G (list G))', '(* 2 (+ 1 G))',
    '(K2 l G)', '(K2 G 5)', '(K2 G G)', '(K3 G G G)', '(K3 a G b)', '(K5 1 G 3 (car l) b)',
    '(list 1 (+ 2 (N2 l (* 3 G))))', '(N2 a (list b G))', '(apply + (list a G))', '(max a G b)',
    '(and G 1 2)', '(string-append "s" (number->string G))',
]

# Values that cannot be applied, and what apply is given after them.
NOT_APPLICABLE = ['1', '2.5', '#\\a', "'()", '#t', '"abc"', "'sym", '(vector)', '(list)']
APPLY_REST = ["'()", '', "2 '(3)", '(list a b)', 'a b', "'(1 . 2)", 'l']

# Format methods of open objects: (p c x) are the port, the control string
# and the object.
FORMAT_METHODS = ["'fm", '(list (quote fm) c)', '(begin (display "M" p) c)', '(list 1 2 3)', 'x']
FORMAT_CALLS = [
    '(format #f "~A" O)', '(format #f "~a" O)', '(format #f "~A~A" O a)', '(format #f "<~A>" O)',
    '(format #f "~A-~A!" O b)', '(format p "~A" O)', '(format #f c O)', '(format #f "~S" O)',
    '(format #f "abc")', '(format #f "x~%")', '(format p "y~%")', '(list (format #f "~A" O) a)',
    '(format #f "~A ~A" a O)', '(string-length (format #f "~A~A" O O))',
]

# Values the hook supplies for a head with no binding; the calls of that head.
SUPPLIED = ['1', 'car', 'list', 'HK2', '(vector 10 11 12)', '(lambda args (length args))', 'abs', "'s"]
HOOK_CALLS = ['(H)', '(H a)', '(H 3)', '(H (car l))', '(H a b)', '(H (car l) (+ b 1))', '(H a b a)',
              '(H (car l) 2 (+ a 1))', '(H a (car l) b (cadr l))', '(list (H a) b)', '(+ 1 (length (list (H a b))))',
              '(K2 (H a) b)', '(vector (H l))']

ARGS = ['1 2 (#_list 3 4)', '-1 0 (#_list 5)', '2.5 3 (#_list 1 2 3)', "4 1/2 (#_list 'x 6)"]


def caught(call):
    return ('(catch #t (lambda () (#_write %s) (#_newline)) (lambda (type info) (#_write type) '
            '(#_display " ") (#_write (#_apply #_format #f info)) (#_newline)))' % call)


def traces(r, q):
    out = ['(define %strace "")' % q, '(define %sn 0)' % q,
           '(define (%sh x) (set! %sn (+ %sn 1)) (set! %strace (stacktrace %s)) x)'
           % (q, q, q, q, r.choice(['', '30 1000 2000 1000', '30 60 100 60'])),
           '(define (%sg x) (set! %sn (+ %sn 1)) (+ 0 (%sh x)))' % (q, q, q, q),
           '(define (%sk2 u v) (set! %sn (+ %sn 1)) (list u v))' % (q, q, q),
           '(define (%sk3 u v w) (set! %sn (+ %sn 1)) (list u v w))' % (q, q, q),
           '(define (%sk5 u v w y z) (set! %sn (+ %sn 1)) (list u v w y z))' % (q, q, q),
           '(define (%sn2 u v) (set! %sn (+ %sn 1)) v)' % (q, q, q),
           # the lines of the last trace that show a call of g
           '(define (%slines) (let loop ((s 0) (acc ())) (let ((e (char-position #\\newline %strace s))) '
           '(if (not e) (reverse acc) (let ((line (substring %strace s e))) '
           '(loop (+ e 1) (if (string-position "(%sg " line) (cons line acc) acc)))))))' % (q, q, q, q)]
    for n in range(r.randint(1, 4)):
        body = r.choice(TRACE_CALLS)
        while 'G' in body:
            body = body.replace('G', '(%sg %s)' % (q, r.choice(['a', 'b', '(car l)', '3'])), 1)
        for k, v in (('K2', 'k2'), ('K3', 'k3'), ('K5', 'k5'), ('N2', 'n2')):
            body = body.replace('(' + k + ' ', '(%s%s ' % (q, v))
        f = '%sf%d' % (q, n)
        out.append('(define (%s a b l) (set! %sn (+ %sn 1)) %s)' % (f, q, q, body))
        for _ in range(2):
            out.append(caught('(begin (%s %s) (%slines))' % (f, r.choice(ARGS), q)))
        if r.random() < 0.5:
            # the same call at top level (a let of its own values), run by the
            # general path in both builds
            a, b, l = r.choice(ARGS).split(' ', 2)
            out.append(caught('(let ((a %s) (b %s) (l %s)) %s (%slines))' % (a, b, l, body, q)))
    return out


def applies(r, q):
    out = ['(define %sl2 (list 5 6))' % q]
    for n in range(r.randint(1, 4)):
        x = r.choice(NOT_APPLICABLE)
        rest = r.choice(APPLY_REST)
        call = '(apply %s%s)' % (x, ' ' + rest if rest else '')
        f = '%sa%d' % (q, n)
        if r.random() < 0.5:
            # the value reaches apply through a variable
            out.append('(define (%s a b l v) %s)' % (f, call.replace('(apply %s' % x, '(apply v', 1)))
            run = '(%s %s %s)' % (f, r.choice(ARGS), x)
        else:
            out.append('(define (%s a b l) %s)' % (f, call))
            run = '(%s %s)' % (f, r.choice(ARGS))
        out += [caught(run), caught(run)]
        if 'a' not in rest and 'b' not in rest and rest != 'l':
            out.append(caught(call))
    return out


def formats(r, q):
    out = []
    method = r.choice(FORMAT_METHODS)
    out.append('(define %sob (openlet (inlet (quote format) (lambda (p c x) %s))))' % (q, method))
    for n in range(r.randint(1, 4)):
        call = r.choice(FORMAT_CALLS).replace('O', '%sob' % q)
        f = '%sfm%d' % (q, n)
        out.append('(define (%s a b p c) %s)' % (f, call))
        run = '(%s %d %d %s %s)' % (f, r.randint(0, 9), r.randint(0, 9), r.choice(['#f', '#f', '()']),
                                     r.choice(['"~A"', '"[~A]"']))
        # what goes to the current output port is shown as well
        wrapped = '(let* ((r #f) (s (with-output-to-string (lambda () (set! r %s))))) (list r s))' % run
        out += [caught(wrapped), caught(wrapped)]
        if r.random() < 0.5:
            out.append(caught('(let ((a 3) (b 4) (p #f) (c "~A")) %s)' % call))
    if r.random() < 0.5:
        # (format #t ...) of a string with no directive, twice
        out.append('(define (%sout) (format #t "hi"))' % q)
        out.append(caught('(let* ((a #f) (b #f) (s (with-output-to-string (lambda () (set! a (%sout)) '
                          '(set! b (%sout)))))) (list a s (eq? a b)))' % (q, q)))
    return out


def hooks(r, q):
    out = ['(define %sasked 0)' % q, '(define %ssupplied #f)' % q,
           '(define (%shk2 u v) (list (quote k2) u v))' % q,
           '(set! (hook-functions *unbound-variable-hook*) (list (lambda (h) (when (eq? (h (quote variable)) '
           "(quote %shead)) (set! %sasked (+ %sasked 1)) (set! (h (quote result)) %ssupplied)))))" % (q, q, q, q)]
    calls = []
    for n in range(r.randint(1, 4)):
        body = r.choice(HOOK_CALLS).replace('(H', '(%shead' % q).replace('(K2 ', '(%shk2 ' % q)
        f = '%su%d' % (q, n)
        out.append('(define (%s a b l) %s)' % (f, body))
        calls.append(f)
    for _ in range(r.randint(1, 3)):
        out.append('(set! %ssupplied %s)' % (q, r.choice(SUPPLIED).replace('HK2', '%shk2' % q)))
        for f in calls:
            run = '(%s %s)' % (f, r.choice(ARGS))
            for _ in range(2):
                out.append('(set! %sasked 0)' % q)
                out.append(caught('(list %s %sasked)' % (run, q)))
    out.append('(set! (hook-functions *unbound-variable-hook*) ())')
    return out


def block(seed):
    r = random.Random('errors-%d' % seed)
    if r.random() < 0.3:
        return []
    q = 'errs%d-' % r.randrange(10)
    out = []
    parts = [traces, applies, formats, hooks]
    for part in r.sample(parts, r.randint(1, len(parts))):
        out += part(r, q)
    return out
