"""Self tail loops whose body is one let of one variable over if, when,
unless or cond, and let-temporarily of one variable with one fx body, for
shapes.py's table of tail loops: their inits read the parameters, their
bodies the variable and the parameters, some shadowing a parameter."""


def tail_let_shapes(r, s, counter, acc_value, a_list, wrong):
    lt = r.choice(['<', '<='])
    acc_op = r.choice(['+', '*', '-', 'max', 'cons', 'list'])
    count_acc = lambda r: [counter(r), acc_value(r)]
    return [
        (['n', 'acc'], '(let ((k (- n 1))) (if (%s k 0) acc (%s k (%s acc n))))' % (lt, s, acc_op),
         count_acc, [lt, '-'], [acc_op]),
        (['n'], '(let ((k (- n 1))) (if (%s k 0) (list k n) (%s k)))' % (lt, s),
         lambda r: [counter(r)], [lt, '-'], ['list']),
        (['x'], '(let ((x (cdr x))) (if (null? x) 0 (%s x)))' % s,
         lambda r: [a_list(r)], ['null?', 'cdr'], []),
        (['l', 'n'], '(let ((x (car l))) (when (pair? (cdr l)) (%s (cdr l) (%s n x))))' % (s, acc_op),
         lambda r: [r.choice(['(list 1 2 3)', "'(1)", "'(a b)", '(list 2.5 1/2 4)', wrong(r)]), acc_value(r)],
         ['pair?', 'cdr', 'car'], [acc_op]),
        (['n', 'acc'], '(let ((k (- n 1))) (unless (%s n 1) (%s k (%s acc k))))' % (lt, s, acc_op),
         count_acc, [lt, '-'], [acc_op]),
        (['n', 'acc'], '(let ((k (- n 1))) (if (>= k 0) (%s k (%s acc n))))' % (s, acc_op),
         lambda r: [r.choice(['0', '1', '3', '5', '2.5', '-1', wrong(r)]), acc_value(r)], ['>=', '-'], [acc_op]),
        (['l', 'n'], "(let ((x (and (pair? l) (car l)))) (cond ((null? l) n) ((eq? x 'a) (%s (cdr l) (+ n 1))) "
         "(else (%s (cdr l) n))))" % (s, s),
         lambda r: [r.choice(["'(a b a)", "'()", "'(b)", '(list 1 (quote a))', wrong(r)]), acc_value(r)],
         ['null?', 'cdr', 'eq?'], ['+']),
        (['a', 'b', 'n'], '(let ((k (- n 1))) (cond ((%s n 0) (list a b)) (else (%s b (%s a k) k))))' % (lt, s, acc_op),
         lambda r: [acc_value(r), acc_value(r), counter(r)], [lt, '-'], [acc_op, 'list']),
        (['n', 'acc'], '(if (%s n 1) acc (%s (- n 1) (%s acc (let-temporarily ((g0 n)) (* g0 2)))))' % (lt, s, acc_op),
         count_acc, [lt, '-'], [acc_op, '*']),
    ]
