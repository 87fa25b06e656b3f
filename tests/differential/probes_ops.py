"""Hand-written probes of marked_rows.py for its ops rows (see HAND there):
each row's name maps to templates where @ is the slot's call."""
import re


def body(form):
    """form twice in the probe's body, which gives the second's value: a
    form among others keeps its op row (a one-form body is computed by its
    fx evaluator); its C heads take the unchecked twin"""
    return '%s (display "") %s' % (form, form)


def fresh(form):
    """form in the body of a lambda made by eval when the probe runs: a body
    not walked with its definition is walked with checked heads (the
    checked twin)"""
    return "((eval '(lambda (x y z w kp) %s (display \"\") %s)) x y z w kp)" % (form, form)


# global constants bound to built-ins, defined when a probe first runs: a
# constant head takes its unchecked twin even in a body walked with checked
# heads, so that its call there gets an fx function
CONSTANTS = ("(if (not (defined? 'mrk-abs)) (eval '(begin (define-constant mrk-abs abs) (define-constant mrk-car car) "
             "(define-constant mrk-list list) (define-constant mrk-add +)) (rootlet)))")


def fresh_fx(form):
    """form in a fresh lambda's body, as fresh does, where its calls of the
    constants are fx-computed operands"""
    return '%s %s' % (CONSTANTS, fresh(form))


def fresh_fx_all(*forms):
    """fresh_fx of each form, A and B in it standing for fx-computed calls
    of x and of 1"""
    parts = {'A': '(mrk-car (mrk-list x y))', 'B': '(mrk-abs (mrk-car (mrk-list y x)))'}
    return [fresh_fx(re.sub(r'\b[AB]\b', lambda m: parts[m.group(0)], f)) for f in forms]


def if_rebound(form):
    """form in a function defined (through eval) when the probe runs, after a
    let has bound the name if: the walk computes an if form whole by its fx
    evaluator only while if was never bound locally, else the if's own choice
    takes its row when it first runs"""
    return ("(let ((if 1)) if) ((eval '(let () (define (f x y z w kp) %s (display \"\") %s) f)) "
            "x y z w kp)" % (form, form))


def typed(form):
    """form where x, once the probe's object is open, is an object of its
    own whose pair? and null? methods give two values (the probe's object
    has none: a type test of it gives one)"""
    return ("(let ((x (if (openlet? x) (openlet (inlet 'pair? (lambda a (values #f 2)) "
            "'null? (lambda a (values #f 2)))) x))) %s)" % form)


def both(*forms):
    """each form in a probe's body and in a fresh lambda's"""
    return [t for f in forms for t in (body(f), fresh(f))]


HAND = {
    # folded safe C calls: @ gives (f x) (opSq) or (vector-ref x y) (opSSq)
    'safe_c_opssq': both('(list @)'),
    'safe_c_opscq': both('(list (vector-ref x 0))', '(list (hv-safe x 0))'),
    'safe_c_opcsq': both('(list (+ 1 x))', '(list (hv-safe 1 x))'),
    'safe_c_s_opsq': both('(list y @)'),
    'safe_c_c_opscq': both('(list 1 (vector-ref x 0))', '(list 1 (hv-safe x 0))'),
    'safe_c_s_opscq': both('(list y (vector-ref x 0))', '(list y (hv-safe x 0))'),
    'safe_c_s_opcsq': both('(list y (+ 1 x))', '(list y (hv-safe 1 x))'),
    'safe_c_opsq_s': both('(list @ y)'),
    'safe_c_opsq_opsq': both('(list @ @)'),
    'safe_c_s_opssq': both('(list y @)'),
    'safe_c_c_opsq': both('(list 1 @)'),
    'safe_c_opcsq_c': both('(list (+ 1 x) 1)', '(list (hv-safe 1 x) 1)'),
    'safe_c_opssq_c': both('(list @ 1)'),
    'safe_c_c_opssq': both('(list 1 @)'),
    'safe_c_opssq_opssq': both('(list @ @)'),
    'safe_c_opssq_opsq': both('(list @ (abs y))'),
    'safe_c_opsq_opssq': both('(list @ (vector-ref mr-vec y))'),
    'safe_c_opssq_s': both('(list @ y)'),
    'safe_c_opcsq_s': both('(list (+ 1 x) y)', '(list (hv-safe 1 x) y)'),
    'safe_c_opscq_c': both('(list (vector-ref x 0) 1)', '(list (hv-safe x 0) 1)'),
    'safe_c_opsq_cs': both("(list @ 'a y)") + [fresh_fx("(list (mrk-abs x) 'a y)")],
    # a call folded into the slot's call: the slot's head meets the object
    'safe_c_op_opsqq': both('(list (abs (car w)))', '(list (hv-safe (car w)))'),
    'safe_c_op_s_opsqq': both('(list (+ y (car w)))', '(list (hv-safe y (car w)))'),
    'safe_c_op_opsq_sq': both('(list (+ (car w) y))', '(list (hv-safe (car w) y))'),
    'safe_c_op_opssqq_s': both('(let ((k 0)) (list (abs (list-ref w k)) y))',
                               '(let ((k 0)) (list (hv-safe (list-ref w k)) y))'),
    # an fx-computed operand of a checked safe C call: a call of constant
    # heads that folds into no shape of its own; A computes x (the object,
    # which abs and + meet), B computes 1 (+ meets the object last, its
    # method's values being its result)
    'safe_c_sa': (both('(list y (abs (car w)))', '(list y (hv-safe (car w)))')
                  + [fresh_fx('(list y (mrk-abs (mrk-car w)))')]),
    'safe_c_as': fresh_fx_all('(list (mrk-abs (mrk-car w)) y)', '(list (hv-safe (car w)) y)'),
    'safe_c_ca': fresh_fx_all('(list 1 (mrk-abs (mrk-car w)))', '(list 1 (hv-safe (car w)))'),
    'safe_c_ac': fresh_fx_all('(list (mrk-abs (mrk-car w)) 1)', '(list (hv-safe (car w)) 1)'),
    'safe_c_ap': fresh_fx_all('(list (mrk-abs (mrk-car w)) (kp y))', '(list (hv-safe (car w)) (kp y))'),
    'safe_c_opaq': fresh_fx_all('(list (mrk-abs A))', '(list (hv-safe A))'),
    'safe_c_opaq_s': fresh_fx_all('(list (mrk-abs A) y)', '(list (hv-safe A) y)'),
    'safe_c_s_opaq': fresh_fx_all('(list y (mrk-abs A))', '(list y (hv-safe A))'),
    'safe_c_opaaq': fresh_fx_all('(list (mrk-add B A))', '(list (hv-safe B A))'),
    'safe_c_s_opaaq': fresh_fx_all('(list y (mrk-add B A))', '(list y (hv-safe B A))'),
    'safe_c_opaaaq': fresh_fx_all('(list (mrk-add B B A))', '(list (hv-safe B B A))'),
    # and, or: two calls of one head on one symbol; type tests (a host's
    # call in the slot is no type test: another shape, for agreement)
    'and_s_2': [body('(and @ @)')], 'or_s_2': [body('(or @ @)')],
    'or_s_type_2': [body(typed('(or (pair? x) (null? x))')), body('(or (hv-safe x) (hv-safe x))')],
    'if_is_type_s_p': [body(typed('(if (pair? x) (kp z))')), body('(if (hv-safe x) (kp z))')],
    'if_is_type_s_p_p': [body(typed('(if (pair? x) (kp z) (kp y))')), body('(if (hv-safe x) (kp z) (kp y))')],
    'if_is_type_s_r': [body(typed('(unless (pair? x) (kp z))')), body('(unless (hv-safe x) (kp z))')],
    'if_is_type_s_n': [body(typed('(if (not (pair? x)) (kp z))')), body('(if (not (hv-safe x)) (kp z))')],
    'if_is_type_s_n_n': [body(typed('(if (not (pair? x)) (kp z) (kp y))')),
                         body('(if (not (hv-safe x)) (kp z) (kp y))')],
    'if_is_type_s_a_a': [if_rebound(typed('(if (pair? x) (list z) @)')),
                         if_rebound('(if (pair? x) (list z) (hv-safe x))')],
    # applicable objects; a string or hash table under a local name is
    # resolved when its site first runs (the operand of a head not known at
    # the walk is walked with checked heads: a constant one is fx-computed)
    'implicit_string_ref_a': [body('(mr-str @)'), fresh_fx('(let ((s mr-str)) (s (mrk-abs x)))'),
                              fresh_fx('(let ((s mr-str)) (s (hv-safe x)))')],
    'implicit_hash_table_ref_a': [body('(mr-ht @)'), fresh_fx('(let ((s mr-ht)) (s (mrk-abs x)))'),
                                  fresh_fx('(let ((s mr-ht)) (s (hv-safe x)))')],
    'implicit_vector_set_3': [body('(set! (mr-vec @) y)'), body('(set! (mr-vec 1) @)')],
    'implicit_vector_set_4': [body('(set! (mr-vec2 @ 0) y)'), body('(set! (mr-vec2 1 0) @)')],
    # let-temporarily of variables and of *zv* fields
    'let_temp_fx_1': [body('(let-temporarily ((mr-tmp @)) (display "") mr-tmp)')],
    'let_temp_fx': [body('(let-temporarily ((mr-tmp @) (mr-box 1)) (display "") (list mr-tmp mr-box))')],
    'let_temp_zv': [body("(let-temporarily (((*zv* 'print-length) @)) (display \"\") (*zv* 'print-length))")],
    # (set! s (cons s2 s)): cons has no method, a host's call is another shape
    'set_cons': [body('(let ((v (list y))) (set! v (cons x v)) v)'),
                 body('(let ((v (list y))) (set! v (hv-safe x v)) v)')],
    # (f s s a) of a C function with a typed implementation, and the counting idiom
    'ssa_direct': [body('(let ((v (vector 0 1 2))) (vector-set! v y @) v)'),
                   body('(let ((h (hash-table))) (hash-table-set! h y @) (h y))')],
    'hash_table_increment': [body('(let ((h (hash-table))) (hash-table-set! h y x) '
                                  '(hash-table-set! h y (+ (or (hash-table-ref h y) 0) 1)) (h y))'),
                             body('(let ((h (hash-table))) (hash-table-set! h y (hv-safe x)) '
                                  '(hash-table-set! h y (+ (or (hash-table-ref h y) 0) 1)) (h y))')],
    # a C function of an in-place lambda and the slot
    'cl_fa': (both('(map (lambda a a) @)', '(hv-semisafe (lambda (a) a) @)')
              + [fresh_fx('(map (lambda a a) (mrk-abs (mrk-car w)))')]),
    'map_for_each_fa': [body('(map (lambda (a) (list a)) @)'), body('(for-each (lambda (a) a) @)')],
    'safe_c_function*_a': both('(hv-star @)'),
}

# set_cons is reached, but its slot cannot give several values: cons calls
# no method, and a host's call in the slot makes another shape.
