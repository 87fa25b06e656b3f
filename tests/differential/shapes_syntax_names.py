"""Special forms' names as variables, for gen.py.

Bound locally: a function binds a special form's name (in a let, let*,
letrec, a do variable, a parameter, a default of define*, a local
definition or a named let's variable) to a procedure and calls it, as a head
and inside other forms, in its own scope. Every such function is defined
before it first runs: its body is walked while the name still names the
special form everywhere. A name whose binding has run is an ordinary variable
for the rest of the program, so the names are drawn from the rarer forms
more often than from if, and, or, begin and cond.

Rebound at top level: functions whose bodies use a special form, in a call's
argument, a test, a loop, a binding, are run (their forms checked), the
name's top-level binding is set to a procedure (set!, define,
let-temporarily, a function that sets it, eval), the functions are run
again with others that first run now, and the name gets the syntax back.
While the name is a procedure only the scene's own runner, which uses no
special form, runs; it is given back before anything else does.

Shared between scopes: one form, the body of a function that eval makes
where a let binds the form's name to a procedure and of one it makes at top
level, and eval'd in lets that bind the name or not, runs in those scopes in
turn, at top level and in a function called twice; a local name bound to
the special form itself leads the form in one scope and names a procedure
in another.
"""
import random
import re

# every special form's name that may be bound (with-let is a constant)
NAMES = ['quote', 'if', 'when', 'unless', 'begin', 'set!', 'cond', 'and', 'or', 'case', 'macroexpand',
         'let-temporarily', 'define', 'define*', 'define-constant', 'define-macro', 'define-macro*',
         'define-expansion', 'define-expansion*', 'define-bacro', 'define-bacro*', 'let', 'let*', 'letrec',
         'letrec*', 'do', 'lambda', 'lambda*', 'macro', 'macro*', 'bacro', 'bacro*', 'with-baffle']
COMMON = ['if', 'and', 'or', 'begin', 'cond']

# A function binding N to the procedure P: (definer, parameters, body); U
# is a use of N. Inside N's scope no special form but N's uses is written
# (lambda forms stand only outside it), so N may be any of the names.
BINDERS = [
    ('define', '(a)', '(let ((N P)) U)'),
    ('define', '(a)', '(let* ((N P) (v (N a))) (#_list v U))'),
    ('define', '(a)', '(letrec ((N P)) U)'),
    ('define', '(a)', '(letrec* ((N P)) U)'),
    ('define', '(a)', '(do ((N P) (i 0 (#_+ i 1)) (r () (N i r))) ((#_= i 2) (#_list r U)))'),
    ('define', '(a)', '(do ((i 0 (#_+ i 1)) (r () (let ((N P)) (#_cons U r)))) ((#_= i 2) r))'),
    ('define', '(a)', '((lambda (N) U) P)'),
    ('define', '(a)', '(let loop ((N P) (i 1)) U)'),
    ('define', '(a)', '(define (N . args) (#_apply P args)) U'),
    ('define*', '(a (N P))', 'U'),
    ('define', '(a N)', 'U'),
    ('define', '(a)', '(#_map (lambda (b) (let ((N P)) U)) (#_list 1 2))'),
]

# Uses of N (a procedure) with a bound to a number or a list
USES = ['(N a 2)', '(N)', '(#_list (N a) 3)', '(#_car (N (N a)))', '(#_+ 1 (#_length (N a a)))',
        '(#_vector-ref (#_vector (N a)) 0)', '(#_apply N (#_list a 2))', '(#_map N (#_list a 2))',
        '(#_cons (N a) (N))', '(if (#_pair? (N a)) (N 1) (N 2))', '(and (N a) (N 2))', '(or (N a) 3)',
        '(begin (N a) (N 5))', '(when (N a) (N 6))', '(cond ((N a) => #_car) (else 7))',
        '(let ((v (N a))) (N v))', '(case (#_length (N a)) ((1) (N 8)) (else 9))']

PROCS = ['#_list', '#_vector', 'REPL']

# A special form's use with x bound, valid as that form and harmless as a
# call of a procedure: x is the number 1.
FORMS = {
    'if': '(if x 1 2)', 'when': '(when x 1 2)', 'unless': '(unless x 1 2)', 'begin': '(begin 1 x)',
    'cond': '(cond (x 1) (else 2))', 'and': '(and x 2)', 'or': '(or #f x)',
    'case': '(case x ((1) 5) (else 6))', 'let': '(let ((y x)) y)', 'let*': '(let* ((y x)) y)',
    'letrec': '(letrec ((y x)) y)', 'letrec*': '(letrec* ((y x)) y)', 'do': '(do ((i 0 (#_+ i 1))) ((#_= i 2) x))',
    'with-baffle': '(with-baffle x)', 'quote': '(quote x)', 'lambda': '(lambda (y) x)',
    'define': '(define y x)', 'let-temporarily': '(let-temporarily ((x 2)) x)', 'lambda*': '(lambda* (y) x)',
}
# Where the form stands in a function of x: T is the form.
CONTEXTS = ['T', '(#_list T 9)', '(if (#_pair? (#_list T)) T 0)', '(let ((v T)) v)',
            '(do ((i 0 (#_+ i 1)) (r () (#_cons T r))) ((#_= i 2) r))', '(cond ((#_null? (#_list T)) 0) (else T))',
            '(and #t T)', '(or #f T)', '(begin 1 T)', '(when #t T)', '(case 1 ((1) T) (else 0))',
            '(#_vector T)', '(#_+ 0 (#_length (#_list T T)))', '((lambda (y) (#_list y T)) 1)',
            '(#_map (lambda (y) T) (#_list 1 2))', '(if T 3 4)', '(#_not T)', '(cond (#f 0) (else T) (#t 0))']
ROUTES = ['set!', 'set!', 'define', 'let-temporarily', 'function', 'eval', 'do']

TOKEN = re.compile(r'\(([^\s()#]+)')


def heads(text):
    """the names that lead a form in text"""
    return set(TOKEN.findall(text))


def pick_name(r):
    return r.choice(COMMON) if r.random() < 0.15 else r.choice([n for n in NAMES if n not in COMMON])


def local_block(r, q):
    out = ['(define (%srepl . args) (#_cons 0 args))' % q]
    runs = []
    for n in range(r.randint(1, 3)):
        name = pick_name(r)
        definer, params, body = r.choice(BINDERS)
        use = r.choice(USES)
        # a special form in the use other than N would be the variable N
        if name in heads(use.replace('(N', '(')):
            continue
        proc = r.choice(PROCS).replace('REPL', q + 'repl')
        f = '%sl%d' % (q, n)
        text = body.replace('U', use).replace('N', name).replace('P', proc)
        out.append('(%s (%s %s) %s)' % (definer, f, params[1:-1].replace('N', name).replace('P', proc), text))
        arg = r.choice(['1', '-2', '(#_list 3)', '2.5'])
        runs.append('(%s %s%s)' % (f, arg, ' ' + proc if params == '(a N)' else ''))
    for c in runs:
        for _ in range(2):
            out.append('(catch #t (lambda () (#_write %s) (#_newline)) (lambda (type info) (#_write type) '
                       '(#_newline)))' % c)
    return out


def rebound_block(r, q):
    name = r.choice(list(FORMS))
    form = FORMS[name]
    out = ['(define %ssaved %s)' % (q, name),
           '(define (%srepl . args) (#_cons 0 args))' % q,
           '(define (%shandler type info) (#_write type) (#_newline))' % q,
           '(define (%srun f) (catch #t f %shandler))' % (q, q)]
    before, later = [], []
    for n, context in enumerate(r.sample(CONTEXTS, r.randint(2, 5))):
        if name in heads(context.replace('T', '')):
            continue
        for group, letter in ((before, 'a'), (later, 'b')):
            f = '%s%s%d' % (q, letter, n)
            out.append('(define (%s x) %s)' % (f, context.replace('T', form)))
            out.append('(define (%st) (#_write (%s 1)) (#_newline))' % (f, f))
            group.append('(%srun %st)' % (q, f))
    out += before + before
    route = r.choice(ROUTES)
    window = before + later + before
    if route == 'let-temporarily':
        out.append('(let-temporarily ((%s %srepl)) %s)' % (name, q, ' '.join(window)))
    else:
        if route == 'function':
            out.append('(define (%srebind) (set! %s %srepl))' % (q, name, q))
            out.append('(%srebind)' % q)
        elif route == 'eval':
            out.append("(#_eval '(set! %s %srepl))" % (name, q))
        elif route == 'do':
            out.append('(do ((i 0 (#_+ i 1))) ((#_= i 2)) (set! %s %srepl))' % (name, q))
        else:
            out.append('(%s %s %srepl)' % (route, name, q))
        out += window
        out.append('(set! %s %ssaved)' % (name, q))
    out += before + later
    return out


# the names whose forms a shared scene runs: lambda makes the scene's
# functions, and quote's forms are its data
SHARED = [n for n in FORMS if n not in ('lambda', 'lambda*', 'quote')]


def shared_block(r, q):
    name = r.choice(SHARED)
    proc = r.choice(['#_list', '#_vector', q + 'repl'])
    out = ['(define (%srepl . args) (#_cons 0 args))' % q,
           '(define (%shandler type info) (#_write type) (#_newline))' % q,
           '(define (%srun f) (catch #t f %shandler))' % (q, q)]
    alias = r.random() < 0.25
    if alias:
        # a local alias of the special form in one scope, a procedure of the
        # same name in the other
        out += ["(define %sfm '%s)" % (q, FORMS[name].replace('(' + name, '(' + q + 'alias', 1)),
                "(define %slam (#_list 'lambda '(x) %sfm))" % (q, q),
                '(define %sfree (let ((%salias %s)) (#_eval %slam (#_curlet))))' % (q, q, name, q),
                '(define %sbound (let ((%salias %s)) (#_eval %slam (#_curlet))))' % (q, q, proc, q)]
    else:
        out += ["(define %sfm '%s)" % (q, FORMS[name]),
                "(define %slam (#_list 'lambda '(x) %sfm))" % (q, q),
                '(define %sfree (#_eval %slam))' % (q, q),
                '(define %sbound (let ((%s %s)) (#_eval %slam (#_curlet))))' % (q, name, proc, q)]
    runs = ['(%sfree 1)' % q, '(%sbound 1)' % q, '(%sfree 1)' % q, '(%sbound 1)' % q]
    if not alias:
        runs += ['(let ((x 1)) (#_eval %sfm (#_curlet)))' % q,
                 "(#_eval %sfm (#_sublet (#_rootlet) 'x 1))" % q,
                 '(let ((x 1) (%s %s)) (#_eval %sfm (#_curlet)))' % (name, proc, q)]
    body = ['(%srun (lambda () (#_write %s) (#_newline)))' % (q, r.choice(runs)) for _ in range(r.randint(3, 6))]
    out += body
    out.append('(define (%sscene) %s)' % (q, ' '.join(body)))
    out += ['(%sscene)' % q, '(%sscene)' % q]
    return out


def block(seed):
    r = random.Random('syntax-names-%d' % seed)
    out = []
    q = 'msyn%d-' % r.randrange(10)
    if r.random() < 0.3:
        out += local_block(r, q)
    if r.random() < 0.3:
        out += rebound_block(r, q)
    if r.random() < 0.3:
        out += shared_block(r, q)
    return out
