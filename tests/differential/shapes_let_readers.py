"""Closures whose one-form body calls a built-in that reads the current let,
for gen.py.

object->string, format, write, display, symbol->value and defined? look at
the let they run in: a built-in is written #_name where that let rebinds its
name, and a name is read from it. A one-parameter closure whose body is one
such call runs in its own let, whoever calls it: the scenes call these
closures from a let that rebinds built-in names and binds names of its own,
at top level and from a function run twice, every result printed.
"""
import random

# (body over the parameter x)
BODIES = ['(object->string x #t)', '(object->string x)', '(object->string x :readable)',
          '(format #f "~S" x)', '(symbol->value x)', '(defined? x)', '(object->string (list x) #t)']
# values passed: built-ins whose names the caller's let rebinds, and names
ARGS = ['#_car', '#_abs', "'car", "'zz", "'abs", "'Q-local"]
# the caller's bindings
BINDINGS = ['(car cdr)', '(abs -)', '(zz 1)', '(Q-local 2)']


def block(seed):
    r = random.Random('let-readers-%d' % seed)
    if r.random() < 0.7:
        return []
    q = 'lr%d-' % r.randrange(100)
    out = []
    names = []
    for n in range(r.randint(1, 3)):
        name = '%sw%d' % (q, n)
        out.append('(define (%s x) %s)' % (name, r.choice(BODIES)))
        names.append(name)
    for n in range(r.randint(1, 2)):
        binds = ' '.join(r.sample(BINDINGS, r.randint(1, 3))).replace('Q-', q)
        calls = ' '.join('(%s %s)' % (r.choice(names), r.choice(ARGS).replace('Q-', q)) for _ in range(3))
        body = '(let (%s) (list %s))' % (binds, calls)
        caller = '%scaller%d' % (q, n)
        out.append('(define (%s) %s)' % (caller, body))
        run = ('(catch #t (lambda () (#_write %s) (#_newline)) (lambda (type info) (#_write type) '
               '(#_newline)))')
        out += [run % body, run % ('(%s)' % caller), run % ('(%s)' % caller)]
    return out
