"""Hand-written probes of marked_rows.py for its cell rows (see HAND there):
each row's name maps to templates where @ is the slot's call.

A cell row is compiled where a do loop's body is: each probe runs its form
twice in a counting loop, as the value stored by (set! r ...) (an object
chain) or as the test of an if there (a boolean chain). Which cell the slot
gets depends on its head: (car x) is a one-argument call of a variable that
the cells open into their own record (the ..o and car rows), (abs x) on an
integer goes through the integer chain, (vector-ref x y) is a child of its
own (the plain f rows): the probes of a row count as reached when any head
reaches it."""


def obj(form):
    """form as the value a counting loop keeps: an object chain"""
    return '(let ((r #f)) (do ((i 0 (+ i 1))) ((= i 2) r) (set! r %s)))' % form


def store(form):
    """form run for its effect in a counting loop over a few fresh objects,
    which the loop then gives: v a vector, s a string, l a list, h a hash
    table, m a 2x2 vector"""
    return ('(let ((v (vector 0 0)) (s (make-string 2 #\\a)) (l (list 0 0)) (h (hash-table)) '
            '(m (make-vector (quote (2 2)) 0))) (do ((i 0 (+ i 1))) ((= i 2) (list v s l h m)) %s))' % form)


def root(form):
    """form as a form of its own in a loop's body of two: a form's root may
    call a C function through its generic entry"""
    return ('(let ((v (vector 0 0)) (l (list 0))) (do ((i 0 (+ i 1))) ((= i 2) (list v l)) %s (set! l (list i))))'
            % form)


def floats(form):
    """form run for its effect in a counting loop over a float vector fv and
    a float d, which the loop then gives"""
    return '(let ((fv (make-float-vector 2 0.0)) (d 0.0)) (do ((i 0 (+ i 1))) ((= i 2) (list fv d)) %s))' % form


def typed(form):
    """form as an if test where c is a character"""
    return '(let ((c #\\a)) %s)' % test(form)


def test(form):
    """form as the test of an if in a counting loop: a boolean chain"""
    return obj('(if %s 1 2)' % form)


HAND = {
    # and/or of two forms, and of three or more
    'opt_and_pp': [obj('(and @ (list y))'), obj('(and (list y) @)')],
    'opt_or_pp': [obj('(or @ (list y))'), obj('(or (not y) @)')],
    'opt_and_any_p': [obj('(and @ (list y) z)'), obj('(and y z @)')],
    'opt_or_any_p': [obj('(or @ (list y) z)'), obj('(or (not y) (not z) @)')],
    # predicates and comparisons of a child
    'opt_b_p_f': [test('(pair? @)')],
    'opt_b_p_f_is_string': [test('(string? @)')],
    'opt_b_7p_f': [test('(exact? @)'), test('(nan? @)')],
    'opt_b_pi_fi': [test('(= @ 1)')],
    'opt_b_pi_fs': [test('(< @ y)'), test('(> @ y)')],
    'opt_b_pi_fs_num_eq': [test('(= @ y)')],
    # eq?-like comparisons: the child opened (car, abs), or one of its own (vector-ref)
    'opt_b_pp_sfo': [test('(eq? y @)')],
    'opt_b_pp_sf': [test('(eq? y @)')],
    'opt_b_pp_fs': [test('(eq? @ y)')],
    'opt_b_pp_ff': [test('(eq? @ (list y))')],
    'opt_b_pp_ffo_is_eq': [test('(eq? @ (car w))')],
    # checked comparisons (equal?, <): car's child, another opened child, a child of its own
    'opt_b_7pp_car_sf': [test('(< y @)')],
    'opt_b_7pp_sfo': [test('(< y @)')],
    'opt_b_7pp_sf': [test('(equal? y (list @))'), test('(equal? y @)')],
    'opt_b_7pp_fs': [test('(equal? @ y)')],
    'opt_b_7pp_ff': [test('(equal? @ (list y))')],
    'opt_b_7pp_ffo': [test('(equal? @ (car w))')],
    'opt_car_equal_sf': [test('(equal? y @)')],
    'opt_car_equivalent_sf': [test('(equivalent? y @)')],
    'opt_is_equal_sfo': [test('(equal? y @)')],
    'opt_is_equivalent_sfo': [test('(equivalent? y @)')],
    # an object chain as a test of two branches, and of one
    'p_to_b': [test('@')],
    'opt_if_bp_pb': [obj('(if @ 1)')],
    # object calls of children
    'opt_set_p_p_f': [obj('@')],
    'opt_p_p_f1': [obj('(list @)')],
    'opt_p_p_f': [obj('(list @)')],
    'opt_p_pp_sf': [obj('(list y @)'), obj('(cons y @)')],
    'opt_p_pp_fs': [obj('(list @ y)')],
    'opt_p_pp_fs_cons': [obj('(cons @ y)')],
    'opt_p_pp_fc': [obj('(cons @ 1)')],
    'opt_p_pp_ff': [obj('(list @ (car w))'), obj('(cons @ (list y))')],
    'opt_p_ppp_ssf': [obj('(list y z @)')],
    'opt_p_ppp_fff': [obj('(list @ (list y) (list z))')],
    'opt_p_call_any': [obj('(list @ y z 1 2)')],
    # the unchecked comparisons of two characters: both operands' types
    # are known where the loop compiles, so a child is a typed call
    # (integer->char) and @ its argument
    'opt_b_pp_ff_char_eq': [test('(char=? (integer->char 97) (integer->char @))')],
    'opt_b_pp_sf_char_eq': [typed('(char=? c (integer->char (+ 97 @)))')],
    'opt_b_pp_sf_typed': [typed('(char<? c (integer->char (+ 97 @)))')],
    'opt_b_pp_fs_typed': [typed('(char<? (integer->char (+ 97 @)) c)')],
    'opt_b_pp_ff_typed': [typed('(char<? (integer->char 97) (integer->char (+ 97 @)))')],
    # generic calls of three arguments
    'opt_p_call_ssf': [obj('(vector y z @)')],
    'opt_p_call_ppp': [obj('(vector @ (list y) (list z))')],
    # element reads of children
    'opt_p_pp_fs_vref': [obj('(vector-ref (vector @ @) y)')],
    'opt_p_pi_fc': [obj('(list-ref (list @ @) 0)')],
    'opt_p_pi_fco': [obj('(< @ 3)')],
    'opt_p_pp_sf_href': [store('(hash-table-ref h @)'), obj('(hash-table-ref (hash-table 1 2) @)')],
    # stores: an index variable or child, a value child
    'opt_p_pip_ssf': [store('(set! (v i) @)'), store('(list-set! l i @)')],
    'opt_p_pip_ssf_vset': [store('(vector-set! v y @)')],
    'opt_p_pip_ssf_sset': [store('(string-set! s i (integer->char (+ 97 @)))')],
    'opt_p_pip_ssf1': [store('(vector-set! v i (list @))')],
    'opt_p_pip_sff': [store('(vector-set! v (- i 0) @)')],
    'opt_p_pip_sff_lset': [store('(list-set! l (- i 0) @)')],
    'opt_p_piip_sssf': [store('(vector-set! m i y @)'), store('(set! (m i y) @)')],
    'opt_p_ppp_sfs': [store('(hash-table-set! h @ y)')],
    'opt_p_ppp_sff': [store('(hash-table-set! h @ (list y))')],
    'opt_p_pp_sf_set_car': [store('(set-car! l @)')],
    'opt_p_pp_sf_set_cdr': [store('(set-cdr! l @)')],
    # integer calls of an object child
    'opt_i_7p_f': [obj('(list (string-length (number->string @)))'),
                   store('(vector-set! v (- (string-length (number->string @)) 1) 1)')],
    'opt_i_7p_f_cint': [store('(vector-set! v (- (char->integer (integer->char @)) '
                              '(char->integer (integer->char @))) 1)')],
    'opt_p_p_f_exp': [obj('(list (exp @))')],
    # generic calls: a function whose typed forms do not fit the operands
    'opt_p_call_f': [root('(vector @)'), root('(integer-length @)')],
    'opt_p_call_sf': [obj('(list (ash y @))'), obj('(list (atan y @))'), root('(vector-fill! v @)')],
    'opt_p_call_fs': [obj('(list (ash @ y))')],
    'opt_p_call_ff': [obj('(list (ash @ (abs y)))'), obj('(list (atan @ (abs y)))')],
    # + and - of a variable that is neither an integer nor a float
    'opt_p_pp_sf_add': ['(let ((q 1+2i)) %s)' % obj('(list (+ q @))')],
    'opt_p_pp_sf_sub': ['(let ((q 1+2i)) %s)' % obj('(list (- q @))')],
    # a 2x2 store of two index children
    'opt_p_piip_sfff': [store('(vector-set! m (- i 0) y @)')],
    # string=? of a substring that lends its bytes: the lent child is that
    # substring call, which no method stands in for; @ is its end
    'opt_p_substring_uncopied_ssf': ['(let ((s "abcdefgh") (t "ab")) %s)' % test('(string=? t (substring s i @))')],
    'opt_substring_equal_sf': ['(let ((s "abcdefgh") (t "ab")) %s)' % test('(string=? t (substring s i @))')],
    # float-vector-ref of a literal float vector (its object is that
    # constant, which cannot give values): @ is the index child
    'opt_d_7pi_ff': [floats('(float-vector-set! fv i (float-vector-ref #r(1.0 2.0 3.0 4.0 5.0 6.0) @))'),
                     floats('(set! d (+ d (float-vector-ref #r(1.0 2.0 3.0 4.0 5.0 6.0) @)))')],
    # Rows no program of the test's hosts reaches (no probe; kept in the tables):
    # only eq? has an unchecked two-object implementation, and eq? of two
    # opened calls takes opt_b_pp_ffo_is_eq: opt_b_pp_ffo is never chosen
    'opt_b_pp_ffo': [],
}
HAND.update({
    # a float call of one object child: a host's function given a d_p
    # implementation (zv-values-host's hd-p) as a form of its own, or as a
    # float vector's value
    'opt_d_p_f': [floats('(hd-p @)'), floats('(float-vector-set! fv 0 (hd-p @))')],
})
