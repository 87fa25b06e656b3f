"""Hand-written probes of marked_rows.py for its fx rows (see HAND there):
each row's name maps to templates where @ is the slot's call.

A probe's function has the parameters (x y z w kp): x, y and z are slots 1
to 3 of its let (the t, u and v of a row's name), w and kp later ones. The
contexts below move x elsewhere: S makes x, y and the names it binds plain
variables (s: past the let's first three slots), U and V make x slot 2 or
3, and OUT leaves x in the function's let, read from a let of one slot
(o). Each form is tried as the
body's value and as an operand computed by its fx evaluator (a let's
binding, a call's argument).

Where no method can stand in for the slot's call (the slot is a built-in
the open object has no method for, or a call with constants only), the
probe still reaches the row: the run on the object then shows that the row
computes the rest alike."""


def _wrapped(form):
    return [form, '(let ((r %s)) r)' % form, '(cons %s 0)' % form]


def S(*forms):
    """x, y, n, m (numbers), h (a hash table), l (a let), v (a vector), e (a
    fresh hash table) and zero as plain variables"""
    return ['(let ((a1 0) (a2 1) (a3 2) (x x) (y y) (n 1) (m 2) (h mr-ht) (l mr-let) (v mr-vec) '
            '(e (make-hash-table)) (zero 0)) %s)' % t for f in forms for t in _wrapped(f)]


def F(*forms):
    """x slot 1 (t), y slot 2 (u), z slot 3 (v), w a plain variable"""
    return [t for f in forms for t in _wrapped(f)]


def L(bindings, *forms):
    """forms in a let of bindings"""
    return ['(let (%s) %s)' % (bindings, t) for f in forms for t in _wrapped(f)]


def U(*forms):
    return L('(k 0) (x x)', *forms)


def V(*forms):
    return L('(k 0) (j 1) (x x)', *forms)


def OUT(*forms):
    """x (and y, z) read past a let of one slot k"""
    return L('(k 1)', *forms)


# an operand computed by its own fx evaluator (a call of no fixed nested
# shape): vector-ref's method on x gives its values (+ and * would go on
# adding to them); and a host C function's values (of numbers: + and * on
# the object and more operands go on adding to the method's values)
A = '(vector-ref x y y)'
AH = '(hv-call values y z)'


def both(template):
    """template with the a operand the method's call and the host's"""
    return [template % A, template % AH]

HAND = {
    # (+ a s), (+ s a), (* s a), (cons a s), (cons s a): the a operand an if
    'fx_add_as': S(*both('(+ %s n)')),
    'fx_add_sa': S(*both('(+ n %s)')),
    'fx_multiply_sa': S(*both('(* n %s)')),
    'fx_cons_as': S(*both('(cons %s n)')),
    'fx_cons_sa': S(*both('(cons n %s)')),
    # gcd: a safe C function with no typed implementation of two operands
    'fx_c_as': S(*both('(gcd %s n)')),
    'fx_c_as_direct': S(*both('(list %s n)')),
    'fx_c_sa': S(*both('(gcd n %s)')),
    'fx_c_sa_direct': S(*both('(list n %s)')),
    'fx_c_ca': F(*both('(vector 1 %s)')),
    'fx_c_a_direct': F(*both('(abs %s)')),
    'fx_c_ac_direct': F(*both('(memq %s 1)')),
    'fx_is_eq_ac': F(*both('(eq? %s 1)')),
    'fx_c_at': F(*both('(vector %s x)')),
    'fx_c_ta': F(*both('(list x %s)')),
    'fx_c_ua': F(*both('(gcd y %s)')),
    'fx_c_ua_direct': F(*both('(memq y %s)')),
    # (+ 1 (random 1)): the slot is random's own call on a constant (1: the
    # same value in every run)
    'fx_add_i_random': F('(+ 1 (random 1))'),
    # two products, differences or vector elements; the first the slot
    'fx_add_mul_mul': S('(+ (* x n) (* m n))'),
    'fx_add_sqr_sqr': S('(+ (* x x) (* n n))'),
    'fx_sub_mul_mul': S('(- (* x n) (* m n))'),
    'fx_mul_sub_sub': S('(* (- x n) (- m n))'),
    'fx_lt_sub2': S('(< (- x n) (- m n))'),
    'fx_sub_vref2': S('(- @ (vector-ref x n))'),
    # (f (g s s) s)
    'fx_add_mul_opssq_s': S('(+ (* x n) m)'),
    'fx_add_sqr_s': S('(+ (* x x) n)'),
    # a do loop's result runs in the loop's let: x is slot 1 of its outlet
    'fx_add_sqr_T': ['(do ((k 0 (+ k 1))) ((= k 1) (+ (* x x) z)))', '(do ((k 0 (+ k 1))) ((= k 1) (+ (* x x) w)))'],
    'fx_add_sub_s': S('(+ (- x n) m)'),
    'fx_gt_add_s': S('(> (+ x n) m)'),
    'fx_cons_cons_s': S('(cons (cons x n) m)'),
    'fx_add_vref_s': S('(+ @ m)'),
    'fx_subtract_vref_s': S('(- @ m)'),
    'fx_gt_vref_s': S('(> @ m)'),
    'fx_vref_vref_ss_s': S('(vector-ref @ n)'),
    'fx_vref_vref_tu_v': F('(vector-ref @ z)'),
    'fx_vref_vref_go_t': OUT('(vector-ref (vector-ref mr-gx y) k)', '(vector-ref (vector-ref mr-vec2 y) k)'),
    'fx_vref_vref_gs_t': L('(k 1) (j 0)', '(vector-ref (vector-ref mr-gx j) k)', '(vector-ref (vector-ref mr-vec2 j) k)'),
    'fx_c_opssq_s': S('(gcd @ n)'),
    # (f s (g s s))
    'fx_add_s_vref': S('(+ n @)'),
    'fx_subtract_s_vref': S('(- n @)'),
    'fx_multiply_s_vref': S('(* n @)'),
    'fx_geq_s_vref': S('(>= n @)'),
    'fx_is_eq_s_vref': S('(eq? n @)'),
    'fx_href_s_vref': S('(hash-table-ref h @)'),
    'fx_lref_s_vref': S('(let-ref l @)'),
    'fx_vref_g_vref_gs': S('(vector-ref mr-vec (vector-ref mr-gx n))', '(vector-ref mr-vec (vector-ref mr-vec n))'),
    'fx_vref_g_vref_gt': L('(k 1)', '(vector-ref mr-vec (vector-ref mr-gx k))', '(vector-ref mr-vec (vector-ref mr-vec k))'),
    'fx_vref_s_add': S('(vector-ref v (+ x n))'),
    'fx_c_s_opssq': S('(gcd n @)'),
    'fx_c_s_sqr': S('(list n (* x x))'),
    'fx_c_c_sqr': S('(list 1 (* x x))'),
    'fx_c_c_opssq': S('(gcd 1 @)'),
    'fx_multiply_c_opssq': S('(* 1.5 (* x n))'),
    # (f s (g s c))
    'fx_c_s_opscq': S('(gcd n (+ x 1))'),
    'fx_c_s_opscq_direct': S('(list n (+ x 1.5))'),
    'fx_c_u_optcq': F('(gcd y (+ x 1))'),
    'fx_c_t_opscq_direct': L('(k 0) (j 0) (i 0) (x x)', '(list k (+ x 1.5))'),
    'fx_c_t_opucq_direct': U('(list k (+ x 1.5))'),
    'fx_c_t_opoiq_direct': OUT('(list k (+ x 1))'),
    'fx_num_eq_add_s_si': S('(= n (+ x 1))'),
    'fx_num_eq_subtract_s_si': S('(= n (- x 1))'),
    'fx_vref_p1': S('(vector-ref v (+ x 1))'),
    # (f (car s)), (f s (car s)) and their slot variants
    'fx_c_car_s': S('(list @)'),
    'fx_c_car_t': F('(list @)'),
    'fx_c_car_u': U('(list @)'),
    'fx_c_cdr_s': S('(list (cdr x))'),
    'fx_c_cdr_t': F('(list (cdr x))'),
    'fx_c_s_car_s': S('(list n @)'),
    'fx_c_s_car_t': F('(list w @)'),
    'fx_c_t_car_u': U('(list k @)'),
    'fx_c_t_car_v': V('(list k @)'),
    'fx_add_s_car_s': S('(+ n @)'),
    'fx_add_t_car_v': V('(+ k @)'),
    'fx_add_u_car_t': F('(+ y @)'),
    'fx_hash_table_ref_car': S('(hash-table-ref h @)'),
    'fx_cons_car_s_s': S('(cons @ n)'),
    'fx_cons_car_t_s': F('(cons @ w)'),
    'fx_cons_car_t_v': F('(cons @ z)'),
    'fx_cons_car_u_t': U('(cons @ k)'),
    'fx_cons_s_cdr_s': S('(cons n (cdr x))'),
    'fx_car_s_car_s': S('(cons @ (car w))'),
    'fx_car_t_car_u': F('(cons @ (car y))'),
    'fx_is_eq_car_car_tu': F('(eq? @ (car y))'),
    'fx_cdr_s_cdr_s': S('(cons (cdr x) (cdr w))'),
    'fx_is_eq_car_sq': S("(eq? @ 'a)"),
    'fx_is_eq_car_tq': F("(eq? @ 'a)"),
    'fx_is_eq_caar_sq': S("(eq? (caar x) 'a)"),
    'fx_not_is_eq_car_sq': S("(not (eq? @ 'a))"),
    'fx_memq_car_s': S("(memq @ '(1 2 3))"),
    'fx_memq_car_s_2': S("(memq @ '(1 2))"),
    'fx_less_length_i': S('(< @ 2)'),
    'fx_num_eq_length_i': S('(= @ 2)'),
    # type tests of a list element
    'fx_is_pair_car_s': S('(pair? @)'),
    'fx_is_pair_car_t': F('(pair? @)'),
    'fx_is_pair_cdr_s': S('(pair? (cdr x))'),
    'fx_is_pair_cdr_t': F('(pair? (cdr x))'),
    'fx_is_pair_cdr_u': U('(pair? (cdr x))'),
    'fx_is_pair_cadr_s': S('(pair? (cadr x))'),
    'fx_is_pair_cadr_t': F('(pair? (cadr x))'),
    'fx_is_pair_cddr_s': S('(pair? (cddr x))'),
    'fx_is_pair_cddr_t': F('(pair? (cddr x))'),
    'fx_is_null_cdr_s': S('(null? (cdr x))'),
    'fx_is_null_cdr_t': F('(null? (cdr x))'),
    'fx_is_null_cadr_s': S('(null? (cadr x))'),
    'fx_is_null_cadr_t': F('(null? (cadr x))'),
    'fx_is_null_cddr_s': S('(null? (cddr x))'),
    'fx_is_null_cddr_t': F('(null? (cddr x))'),
    'fx_is_symbol_cadr_s': S('(symbol? (cadr x))'),
    'fx_is_symbol_cadr_t': F('(symbol? (cadr x))'),
    'fx_is_symbol_car_t': F('(symbol? @)'),
    'fx_is_type_car_s': S('(integer? @)'),
    'fx_is_type_car_t': F('(integer? @)'),
    'fx_eq_weak1_type_s': S('(pair? (c-pointer-weak1 x))'),
    # not of a test
    'fx_not_is_pair_s': S('(not (pair? x))'),
    'fx_not_is_pair_t': F('(not (pair? x))'),
    'fx_not_is_pair_u': U('(not (pair? x))'),
    'fx_not_is_pair_v': V('(not (pair? x))'),
    'fx_not_is_null_s': S('(not (null? x))'),
    'fx_not_is_null_t': F('(not (null? x))'),
    'fx_not_is_null_u': U('(not (null? x))'),
    'fx_not_is_symbol_s': S('(not (symbol? x))'),
    'fx_not_is_symbol_t': F('(not (symbol? x))'),
    'fx_not_is_eq_sq': S("(not (eq? x 'a))"),
    'fx_not_is_eq_ss': S('(not (eq? x n))'),
    'fx_not_lt_ut': F('(not (< y x))'),
    'fx_not_op_optq_sq': F('(not (memv @ w))'),
    # remainders
    'fx_is_zero_remainder_ti': F('(zero? (remainder x 2))'),
    'fx_is_zero_remainder_o': OUT('(zero? (remainder x k))'),
    # the rule needs (remainder (car u) t) already rewritten when it meets
    # the (= ... 0) around it: the walk at the definition rewrites the inner
    # call, the tail-call loop's walk of the test then the outer one
    'fx_is_zero_remainder_car': ['(let () (define (g k x) (if (= (remainder @ k) 0) k (g (+ k 1) x))) (g 2 x))'],
    'fx_floor_sqrt_s': S('(floor (sqrt x))'),
    # (= (car v) (+ t u))
    'fx_num_eq_car_v_add_tu': L('(a 1) (b 2) (x x)', '(= @ (+ a b))'),
    'fx_num_eq_car_v_subtract_tu': L('(a 1) (b 2) (x x)', '(= @ (- a b))'),
    # one nested call first
    'fx_c_opsq_cs': S("(list @ 'a n)"),
    'fx_c_optq_cu': F("(list @ 'a y)"),
    # complex: the one built-in of two integers; the slot a built-in of an integer result
    'fx_c_optq_i_direct': F('(complex (vector-length x) 1)', '(complex (floor x) 1)'),
    'fx_c_opsq_optuq_direct': F('(list @ (+ x y))'),
    'fx_c_opssq': S('(gcd @)'),
    'fx_c_opstq': F('(gcd (vector-ref z x))'),
    'fx_c_optuq': F('(gcd @)'),
    'fx_c_opstq_c': F('(gcd (vector-ref z x) 1)'),
    # Not reached: the choice needs (g s a) kept as the generic call of two
    # computed operands while its s reads by the plain reader, and the call
    # site narrows such a call to (g s a) of its own first
    'fx_c_opsaq': S('(gcd (+ x %s))' % A),
    'fx_is_eq_vref_opotq_c': OUT('(eq? (vector-ref x k) 1)'),
    # the callee's argument the value of a nested call on w's element
    'fx_c_op_opssqq_s': S('(gcd (abs @) n)', '(gcd (abs (list-ref w zero)) n)'),
    'fx_c_op_opssqq_s_direct': S('(+ (abs @) n)', '(+ (abs (list-ref w zero)) n)'),
    # two tests of one variable
    # (the start-up code reaches fx_and_s_2 and fx_c_car_s too: the count
    # cannot show that their probes do)
    'fx_and_s_2': S('(and @ (length x))'),
    'fx_or_s_2': S('(or @ (length x))'),
    'fx_or_s_type_2': S('(or (pair? x) (null? x))'),
    # Not reached by these probes (these three): a form's own operation's
    # evaluator, taken when a form that a run as a statement gave that
    # operation is computed as an operand later; the operands here are given
    # their evaluators before they first run, when the selection takes the
    # generic ones (fx_if_a_a_a ...)
    'fx_if_is_type_s_a_a': S('(if (pair? x) (list n) (list m))',
                             '(let () (define (g) (if (pair? x) (list n) (list m))) (g) (list (g)))'),
    'fx_let_temp_a_a': F('(let-temporarily ((mr-tmp @)) mr-tmp)',
                         '(let () (define (g) (let-temporarily ((mr-tmp @)) mr-tmp)) (g) (list (g)))'),
    'fx_implicit_zv_let_set_sa': ["(let ((old (*zv* 'print-length))) (let ((r (set! (*zv* 'print-length) @))) "
                                  "(set! (*zv* 'print-length) old) r))"],
    # string-ref of the last character: the index computed from x
    'fx_string_ref_t_last': L('(s "abc")', '(string-ref s (- (length s) 1))'),
    # the counting idiom on a fresh table
    'fx_hash_table_increment': S('(hash-table-set! e n (+ (or (hash-table-ref e n) 0) 1))'),
    # fx_c_nc_opssq_direct: not reachable from these programs: (f c (g s s))
    # on doubles needs g with a (pointer, double) -> double implementation,
    # which no built-in has and zv-values-host defines none (only a host's C
    # function given one through zv_set_d_pd_function)
}
