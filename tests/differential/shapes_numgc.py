"""Dropped values across (gc), exact quotients and remainders of signed
zeros, for gen.py.

Dropped values: a function makes a key of a weak hash table (or a gensym)
in a let, passes it to built-in calls of one to four arguments, nested or
not, and drops it; after (gc) (gc) the program writes how many keys the
table still holds and whether the symbol table still knows each gensym's
name. The calls are built-ins and named functions of the block's own (of one
to four parameters, one form or several, a define* with a default), whose
calls may refill one let of their own. The functions run at top level and
inside a function run twice, and the collections run at top level or inside
that function. A dropped output file port, written through such a function,
is written out by the collections. Other functions pass their keys and
gensyms through loops that end before the collections: do loops (a variable
set in the body or stepped, several variables, nested, the loop's value
returned), named lets of one to three variables (the loop called from if,
when or cond, through a function of the block's own), let*, and for-each and
map bodies.

Quotients: a ratio whose denominator times the integer divisor overflows,
where the reduced quotient fits or does not, through the general division,
the divide-by-2 variant and several divisors in turn.

Remainders: -0.0 and other reals by integer and real divisors, as plain
calls and stored into a float variable by a do loop.
"""
import random

# What a key is made of: a fresh heap object, never a number or a constant.
KEYS = ['(list 1 2)', '(vector 1)', '(string #\\a #\\b)', '(cons (quote a) 2)', '(make-vector 2 0)',
        '(list (list 3))', '(make-string 2 #\\z)', '(string-append "k" "ey")']

# Calls that take the key k (Qv a vector, Qh a hash table, both global); a
# call that stores k stores something else there again.
KEY_USES = [
    '(eq? k k)', '(equal? k Qv)', '(pair? k)', '(null? k)', '(list k)', '(vector k 1)', '(cons k k)',
    '(list 1 k 3)', '(list k k k k)', '(vector k 1 2 3)', '(car (list k))', '(vector-ref (vector 0 k) 1)',
    '(begin (vector-set! Qv 0 k) (vector-set! Qv 0 0))', '(begin (hash-table-set! Qh 1 k) (hash-table-set! Qh 1 #f))',
    '(object->string k)', '(format #f "~A ~A" k 1)', '(memq k (list 1 k))', '(assq k (list (cons k 1)))',
    '(apply list (list k 2))', '(append (list k) (list 1))', '(reverse (list k 1))', '(length (list k k))',
    '(list (list k) (vector k))', '(car (list (cons k 1)))', '(eqv? (list k) k)',
    '(Qc1 k)', '(Qc2 1 k)', '(Qc2 k (list k))', '(Qc3 k 2 k)', '(Qc4 1 2 3 k)', '(Qs1 k)', '(Qs1 :y k :x 2)',
    '(list (Qc1 k) (Qc2 0 k))', '(apply Qc2 (list k k))',
]

# The block's named functions that the calls above and below pass values to.
CLOSURES = [
    '(define (Qc1 x) (pair? x))', '(define (Qc2 x y) (eq? x y))', '(define (Qc3 x y z) (vector-set! Qv 1 z) (vector-set! Qv 1 0) y)',
    '(define (Qc4 a b c d) (list a b c))', '(define* (Qs1 x (y 1)) (if (symbol? x) y 0))',
]

# Loops that leave a key made by K (with tag N) in the table and drop it:
# each runs in a function of no parameters (Qid is the identity).
LOOP_KEYS = [
    '(do ((i 0 (+ i 1)) (k #f)) ((= i 3)) (set! k K) (hash-table-set! Qwh k N))',
    '(do ((i 0 (+ i 1)) (k K K) (j 0 (+ j 2))) ((= i 3)) (hash-table-set! Qwh k N))',
    '(car (do ((i 0 (+ i 1)) (k #f)) ((= i 2) (list k)) (set! k K) (hash-table-set! Qwh k N)))',
    '(do ((i 0 (+ i 1))) ((= i 2)) (do ((j 0 (+ j 1)) (k #f)) ((= j 2)) (set! k K) (hash-table-set! Qwh k N)))',
    '(do ((i 0 (+ i 1))) ((= i 2)) (let ((k K)) (hash-table-set! Qwh k N)))',
    '(let loop ((k (Qid K)) (i 0)) (hash-table-set! Qwh k N) (if (< i 2) (loop (Qid K) (+ i 1))))',
    '(let loop ((i 0) (k K)) (hash-table-set! Qwh k N) (when (< i 2) (loop (+ i 1) K)))',
    '(let loop ((i 0) (j 1) (k (Qid K))) (hash-table-set! Qwh k N) (cond ((< i 2) (loop (+ i 1) j (Qid K)))))',
    '(let ((k K)) (hash-table-set! Qwh k N) (let loop ((i 0) (n 0)) (if (< i 40) (loop (+ i 1) (+ n i)) n)))',
    '(do ((i 0 (+ i 1))) ((= i 2)) (let loop ((j 0) (k K)) (hash-table-set! Qwh k N) (if (< j 1) (loop (+ j 1) K))))',
    '(let* ((k K) (j (cons k k))) (hash-table-set! Qwh k N) (car j))',
    '(for-each (lambda (i) (hash-table-set! Qwh K N)) (list 1 2))',
    '(map (lambda (i) (let ((k K)) (hash-table-set! Qwh k N) i)) (list 1 2))',
]

# The same for gensyms: G notes a new gensym's name and gives the gensym.
LOOP_GENSYMS = [
    '(do ((i 0 (+ i 1)) (g #f)) ((= i 2)) (set! g G))',
    '(let loop ((i 0) (g (Qid G))) (if (< i 1) (loop (+ i 1) (Qid G))))',
    '(do ((i 0 (+ i 1)) (g G G)) ((= i 2)) (symbol? g))',
]

# Calls that take the gensym g.
GENSYM_USES = [
    '(symbol->string g)', '(eq? g (quote x))', '(symbol? g)', '(list g)', '(vector g g)', '(gensym? g)',
    '(string->symbol (symbol->string g))', '(list 1 g 2 3)', '(keyword? g)', '(memq g (list g))',
    '(begin (hash-table-set! Qh g 1) (hash-table-set! Qh g #f))', '(object->string g)',
    '(Qc1 g)', '(Qc2 g 1)', '(Qc3 1 g g)', '(Qc4 g g 3 g)', '(Qs1 g)', '(Qs1 1 g)',
]

BIG_DENOMINATORS = ['4611686018427387905', '3074457345618258603', '9223372036854775807', '6917529027641081855']
NUMERATORS = ['2', '3', '-6', '4', '1', '9', '-2', '-9223372036854775808', '9223372036854775806']
DIVISORS = ['2', '3', '-2', '6', '-3', '4', '9', '9223372036854775807', '-9223372036854775808']

ZEROS = ['-0.0', '0.0', '-4.0', '4.5', '-0.5', '(- 0.0)']
ZERO_DIVISORS = ['2', '-2', '1', '-1', '-3', '2.0', '-2.0', '1/2', '-1/2', '3.5']


def dropped_values(r, q):
    out = ['(define %swh (make-weak-hash-table))' % q, '(define %snames ())' % q]
    if r.random() < 0.5:
        out += ['(define Qv (make-vector 2 0))'.replace('Q', q), '(define Qh (make-hash-table))'.replace('Q', q)]
    else:
        out += ['(define Qv (vector 0 0))'.replace('Q', q), '(define Qh (make-hash-table 8 eq?))'.replace('Q', q)]
    out += [c.replace('Q', q) for c in CLOSURES]
    makers = []
    for n in range(r.randint(1, 3)):
        name = '%sput%d' % (q, n)
        uses = ' '.join(r.sample(KEY_USES, r.randint(1, 4)))
        out.append('(define (%s) (let ((k %s)) (hash-table-set! %swh k %d) %s) 0)'
                   % (name, r.choice(KEYS), q, n, uses.replace('Q', q)))
        makers.append(name)
    for n in range(r.randint(0, 2)):
        name = '%sgen%d' % (q, n)
        uses = ' '.join(r.sample(GENSYM_USES, r.randint(1, 3)))
        out.append('(define (%s) (let ((g (gensym))) (set! %snames (cons (symbol->string g) %snames)) %s) 0)'
                   % (name, q, q, uses.replace('Q', q)))
        makers.append(name)
    if r.random() < 0.6:
        out.append('(define (%sid x) x)' % q)
        out.append('(define (%snote g) (set! %snames (cons (symbol->string g) %snames)) g)' % (q, q, q))
        for n in range(r.randint(1, 2)):
            name = '%sloop%d' % (q, n)
            body = r.choice(LOOP_KEYS).replace('K', r.choice(KEYS)).replace('N', str(10 + n))
            out.append('(define (%s) %s 0)' % (name, body.replace('Q', q)))
            makers.append(name)
        if r.random() < 0.5:
            name = '%sgloop' % q
            out.append('(define (%s) %s 0)' % (name, r.choice(LOOP_GENSYMS).replace('G', '(Qnote (gensym))').replace('Q', q)))
            makers.append(name)
    # what is left after the collections, the table emptied for the next count
    out.append('(define (%sleft) (let ((n (hash-table-entries %swh))) '
               '(for-each (lambda (k) (hash-table-set! %swh k #f)) (map car %swh)) '
               '(let ((known (map (lambda (s) (gensym? (string->symbol s))) %snames))) (set! %snames ()) '
               '(list n known))))' % (q, q, q, q, q, q))
    # at top level
    for m in makers:
        out.append('(%s)' % m)
    out += ['(gc)', '(gc)', '(#_write (%sleft)) (#_newline)' % q]
    # in a function run twice: its first run, then its stored operations
    calls = ' '.join('(%s)' % m for m in r.sample(makers, len(makers)))
    if r.random() < 0.5:
        out.append('(define (%srun) %s (gc) (gc) (%sleft))' % (q, calls, q))
        out += ['(#_write (%srun)) (#_newline)' % q] * 2
    else:
        out.append('(define (%srun) %s 0)' % (q, calls))
        for _ in range(2):
            out += ['(%srun)' % q, '(gc)', '(gc)', '(#_write (%sleft)) (#_newline)' % q]
    return out


def dropped_port(r, q, seed):
    """A file port written through the block's functions and dropped: the
    collections close it, so its bytes are in the file."""
    f = '"numgc-%d.out"' % seed
    out = ['(define (%sput-char c p) (write-char c p))' % q,
           '(define* (%sput-str s (p #f)) (write-string s p))' % q]
    writes = ' '.join(r.sample(['(%sput-char #\\a p)' % q, '(%sput-str "bc" p)' % q, '(%sput-char #\\d p)' % q,
                                '(%sput-str "e" p)' % q], r.randint(1, 3)))
    out.append('(define (%sfill) (let ((p (open-output-file %s))) %s #f))' % (q, f, writes))
    read = '(#_write (call-with-input-file %s (lambda (p) (read-string 20 p)))) (#_newline)' % f
    if r.random() < 0.5:
        out += ['(%sfill)' % q, '(gc)', '(gc)', read]
    else:
        out.append('(define (%sfill-then-read) (%sfill) (gc) (gc) (call-with-input-file %s (lambda (p) (read-string 20 p))))'
                   % (q, q, f))
        out += ['(#_write (%sfill-then-read)) (#_newline)' % q] * 2
    out.append('(delete-file %s)' % f)
    return out


def quotients(r, q):
    out = []
    cases = []
    for _ in range(r.randint(2, 5)):
        a, b = r.choice(NUMERATORS), r.choice(BIG_DENOMINATORS)
        cases.append(('(/ %s %s)' % (a, b), r.choice(DIVISORS)))
    out.append('(define (%sdiv x y) (/ x y))' % q)
    out.append('(define (%shalf x) (/ x 2))' % q)
    for x, y in cases:
        for form in ['(/ %s %s)' % (x, y), '(%sdiv %s %s)' % (q, x, y), '(%shalf %s)' % (q, x),
                     '(/ %s %s %s)' % (x, y, r.choice(DIVISORS))]:
            out.append('(catch #t (lambda () (#_write %s) (#_newline)) (lambda (type info) (#_write type) '
                       '(#_newline)))' % form)
    out.append('(define (%sdivs) (list %s))' % (q, ' '.join('(%sdiv %s %s)' % (q, x, y) for x, y in cases)))
    out += ['(#_write (%sdivs)) (#_newline)' % q] * 2
    return out


def remainders(r, q):
    out = []
    pairs = [(r.choice(ZEROS), r.choice(ZERO_DIVISORS)) for _ in range(r.randint(2, 5))]
    out.append('(#_write (map number->string (list %s))) (#_newline)'
               % ' '.join('(remainder %s %s)' % p for p in pairs))
    for n, (x, d) in enumerate(pairs):
        name = '%srem%d' % (q, n)
        if r.random() < 0.5:
            body = ('(let ((r 1.0)) (do ((k 0 (+ k 1))) ((= k 2) (number->string r)) (set! r (remainder x %s))))' % d)
        else:
            body = '(let ((r (remainder x %s))) (number->string r))' % d
        out.append('(define (%s x) %s)' % (name, body))
        out += ['(#_write (%s %s)) (#_newline)' % (name, x)] * 2
    return out


def block(seed):
    r = random.Random('numgc-%d' % seed)
    q = 'ngc%d-' % r.randrange(10)
    out = []
    if r.random() < 0.5:
        out += dropped_values(r, q)
        if r.random() < 0.3:
            out += dropped_port(r, q, seed)
    if r.random() < 0.35:
        out += quotients(r, q)
    if r.random() < 0.35:
        out += remainders(r, q)
    return out
