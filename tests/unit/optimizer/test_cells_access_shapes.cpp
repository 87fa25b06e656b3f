/* Which element-read cell a compile leaves at the root of the chain: the
 * shapes chosen by the object's kind and the index's form, and the choice of
 * a check-free read, which a loop's marks (made by hand here) allow only
 * when every part of the proof holds. */
#include <gtest/gtest.h>

#include <string>

#include "core/lets.h"
#include "core/opcodes.h"
#include "core/scheme.h"
#include "data/numbers.h"
#include "init_fixture.h"
#include "optimizer/cells/cells.h"
#include "optimizer/families.h"

namespace {

class AccessCellShapes : public CellLoopScheme {
protected:
  void SetUp() override {
    CellLoopScheme::SetUp();
    define_globals("(begin (define i 1) (define j 2) (define k 0) (define x 1.5) (define iv (int-vector 1 2 3))"
                   "  (define bv (byte-vector 1 2 3)) (define fv (float-vector 1 2 3)) (define v (vector 1 2 3))"
                   "  (define s \"abc\") (define l (list 1 2 3)) (define h (hash-table 'a 1)) (define e (inlet 'a 1))"
                   "  (define im (make-int-vector '(3 4) 0)) (define bm (make-byte-vector '(3 4) 0))"
                   "  (define fm (make-float-vector '(3 4) 0.0)) (define f3 (make-float-vector '(2 3 4) 0.0))"
                   "  (define i3 (make-int-vector '(2 3 4) 0)) (define vm (make-vector '(3 4) 0))"
                   "  (define oe (openlet (inlet 'a 1))))");
  }
  /* The root's evaluator (a converter's wrapped one) after compiling text;
   * "none" when it does not compile. */
  std::string root(const char *text) {
    zv_pointer h = zv_gc_protect_via_stack(sc, zv_cons(sc, eval(text), zv_nil(sc)));
    zv_pfunc f = zv_optimize(sc, h);
    zv_gc_unprotect_via_stack(sc, h);
    if (!f) return "none";
    opt_info *o = sc->opts[0];
    void *r = (void *)o->v[0].fp;
    if (o->v[CELL_WRAPPED].fp && (r == (void *)i_to_p || r == (void *)d_to_p)) r = (void *)o->v[CELL_WRAPPED].fp;
    for (int32_t n = 0; n < cell_names_count; n++)
      if (cell_names[n].address == r) return cell_names[n].name;
    return "unnamed";
  }
  /* Marks i's slot as a counting loop would: its own integer cell holding
   * start, with the loop end beside it. */
  void mark(const char *name, zv_int start, zv_int end, bool up = true) {
    zv_pointer slot = lookup_slot_from(zv_make_symbol(sc, name), sc->curlet);
    zv_pointer n = make_mutable_integer(sc, start);
    n->object.number.fraction_value.denominator = end;
    slot_set_value(slot, n);
    set_flag(slot, T_STEP_END);
    if (up) set_flag(slot, T_STEP_END_OK);
    else clear_flag(slot, T_STEP_END_OK);
  }
  void loop(const char *text) { sc->cell_loop = keep(eval(text)); }
};

TEST_F(AccessCellShapes, ShapesByKindAndIndex) {
  struct {
    const char *text, *cell;
  } table[] = {
      {"'(int-vector-ref iv i)", "opt_i_7pi_ss"},
      {"'(int-vector-ref iv (+ i 1))", "opt_i_7pi_sf"},
      {"'(int-vector-ref iv 2)", "opt_i_7pi_sf"},
      {"'(byte-vector-ref bv i)", "opt_i_7pi_ss"},
      {"'(int-vector-ref bv i)", "opt_p_pp_ss"}, /* another kind now: its two-object implementation */
      {"'(int-vector-ref im i)", "opt_p_call_ss"},
      {"'(int-vector-ref im i j)", "opt_i_7pii_sss"},
      {"'(byte-vector-ref bm i j)", "opt_i_7pii_sss"},
      {"'(int-vector-ref im i (+ j 1))", "opt_i_7pii_ssf"},
      {"'(int-vector-ref im (+ i 1) j)", "opt_i_7pii_sff"},
      {"'(int-vector-ref i3 i j 3)", "opt_i_7piii_sssc"},
      {"'(int-vector-ref i3 i j k)", "opt_i_7piii_ssss"},
      {"'(int-vector-ref i3 (+ i 1) 0 0)", "opt_i_7piii_sfff"},
      {"'(float-vector-ref fv i)", "opt_d_7pi_ss_fvref"},
      {"'(float-vector-ref fv 2)", "opt_d_7pi_sc"},
      {"'(float-vector-ref fv (+ i 1))", "opt_d_7pi_sf"},
      {"'(float-vector-ref fm i j)", "opt_d_7pii_sss"},
      {"'(float-vector-ref fm 0 j)", "opt_d_7pii_scs"},
      {"'(float-vector-ref fm (+ i 1) j)", "opt_d_7pii_sff"},
      {"'(float-vector-ref f3 i j k)", "opt_d_7piii_ssss"},
      {"'(float-vector-ref f3 i j 0)", "opt_p_call_any"},
      {"'(vector-ref v i)", "opt_p_pi_ss_vref"},
      {"'(vector-ref fv i)", "opt_p_pi_ss"},
      {"'(vector-ref v 1)", "opt_p_pi_sc"},
      {"'(vector-ref vm i)", "opt_p_call_ss"}, /* a multidimensional vector: the generic call */
      {"'(string-ref s i)", "opt_p_pi_ss_sref"},
      {"'(string-ref s (+ i 1))", "opt_p_pi_sf_sref"},
      {"'(list-ref l i)", "opt_p_pi_ss_lref"},
      {"'(list-ref l 1)", "opt_p_pi_sc_lref"},
      {"'(hash-table-ref h k)", "opt_p_pp_ss"},
      {"'(hash-table-ref h (car l))", "opt_p_pp_sf_href"},
      {"'(let-ref e 'a)", "opt_p_pp_sf"},
      {"'(v i)", "opt_p_pi_ss_vref"},
      {"'(v 0)", "opt_p_pi_sc"},
      {"'(s i)", "opt_p_pi_ss_sref"},
      {"'(l i)", "opt_p_pi_ss_lref"},
      {"'(h 'a)", "opt_p_pp_sf_href"},
      {"'(h 1)", "opt_p_pp_sc"},
      {"'(e 'a)", "opt_p_pp_sf"},
      {"'(oe 'a)", "none"}, /* methods: the general path */
      {"'(iv i)", "opt_i_7pi_ss"},
      {"'(im i j)", "opt_i_7pii_sss"},
      {"'(im (+ i 1) j)", "opt_i_7pii_sff"},
      {"'(fv i)", "opt_d_7pi_ss_fvref"},
      {"'(fm i j)", "opt_d_7pii_sss"},
      {"'(v x)", "none"},
      {"'(v i j)", "none"},
      {"'(vm i)", "none"},
  };
  for (auto &row : table) EXPECT_EQ(root(row.text), ZV_OPTIMIZER ? row.cell : "none") << row.text;
}

TEST_F(AccessCellShapes, CheckFreeOnlyOnACompleteProof) {
  if (!ZV_OPTIMIZER) GTEST_SKIP() << "nothing compiles";
  const char *body = "'((= i 3) (display (iv i)))";
  struct {
    const char *text, *proven, *checked;
  } reads[] = {
      {"'(int-vector-ref iv i)", "opt_7pi_ss_ivref", "opt_i_7pi_ss"},
      {"'(byte-vector-ref bv i)", "opt_7pi_ss_bvref", "opt_i_7pi_ss"},
      {"'(float-vector-ref fv i)", "opt_d_7pi_ss_fvref_direct", "opt_d_7pi_ss_fvref"},
      {"'(vector-ref v i)", "opt_p_pi_ss_vref_direct", "opt_p_pi_ss_vref"},
      {"'(vector-ref fv i)", "opt_p_pi_ss_fvref_direct", "opt_p_pi_ss"},
      {"'(vector-ref iv i)", "opt_p_pi_ss_ivref_direct", "opt_p_pi_ss"},
      {"'(string-ref s i)", "opt_p_pi_ss_sref_direct", "opt_p_pi_ss_sref"},
      {"'(v i)", "opt_p_pi_ss_vref_direct", "opt_p_pi_ss_vref"},
      {"'(iv i)", "opt_7pi_ss_ivref", "opt_i_7pi_ss"},
      {"'(list-ref l i)", "opt_p_pi_ss_lref", "opt_p_pi_ss_lref"}, /* a list is never read unchecked */
  };
  for (auto &r : reads) {
    SCOPED_TRACE(r.text);
    loop(body);
    mark("i", 0, 3);
    EXPECT_EQ(root(r.text), r.proven);
    mark("i", 0, 4); /* the end passes the length */
    EXPECT_EQ(root(r.text), r.checked);
    mark("i", -1, 3); /* starts below 0 */
    EXPECT_EQ(root(r.text), r.checked);
    mark("i", 4, 3); /* starts past its end */
    EXPECT_EQ(root(r.text), r.checked);
    mark("i", 0, 3, false); /* not known to step up */
    EXPECT_EQ(root(r.text), r.checked);
    mark("i", 0, 3);
    sc->cell_loop = nullptr; /* no loop compiling */
    EXPECT_EQ(root(r.text), r.checked);
    for (const char *assigning : {"'((= i 3) (set! v #f) (set! iv #f) (set! bv #f) (set! fv #f) (set! s #f))",
                                  "'((begin (set! v #f) (set! iv #f) (set! bv #f) (set! fv #f) (set! s #f) (= i 3)))",
                                  "'((= i 3) (define (v iv bv fv s) 0))",
                                  "'((= i 3) (with-let (curlet) 0))",
                                  "'((= i 3) (eval 'x))"}) {
      loop(assigning);
      EXPECT_EQ(root(r.text), r.checked) << assigning;
    }
    /* a mark on a value the loop does not own (a shared integer) */
    loop(body);
    eval("(set! i 1)");
    zv_pointer slot = lookup_slot_from(zv_make_symbol(sc, "i"), sc->curlet);
    set_flag(slot, T_STEP_END);
    set_flag(slot, T_STEP_END_OK);
    EXPECT_EQ(root(r.text), r.checked);
    clear_flag(slot, T_STEP_END);
    clear_flag(slot, T_STEP_END_OK);
  }
}

TEST_F(AccessCellShapes, TwoAndThreeIndicesNeedEveryIndexProven) {
  if (!ZV_OPTIMIZER) GTEST_SKIP() << "nothing compiles";
  loop("'((= i 3) (display (im i j)))");
  mark("i", 0, 3);
  mark("j", 0, 4);
  EXPECT_EQ(root("'(int-vector-ref im i j)"), "opt_i_pii_sss_ivref_unchecked");
  EXPECT_EQ(root("'(im i j)"), "opt_i_pii_sss_ivref_unchecked");
  EXPECT_EQ(root("'(float-vector-ref fm i j)"), "opt_d_7pii_sss_unchecked");
  EXPECT_EQ(root("'(byte-vector-ref bm i j)"), "opt_i_7pii_sss"); /* never for byte vectors */
  mark("j", 0, 5);
  EXPECT_EQ(root("'(int-vector-ref im i j)"), "opt_i_7pii_sss");
  EXPECT_EQ(root("'(float-vector-ref fm i j)"), "opt_d_7pii_sss");
  mark("i", 0, 2);
  mark("j", 0, 3);
  mark("k", 0, 4);
  EXPECT_EQ(root("'(float-vector-ref f3 i j k)"), "opt_d_7piii_ssss_unchecked");
  mark("k", 0, 5);
  EXPECT_EQ(root("'(float-vector-ref f3 i j k)"), "opt_d_7piii_ssss");
}

/* Calls of two and three objects through typed implementations, the
 * two-index implicit reads and the list increment. */
TEST_F(AccessCellShapes, ObjectCallShapes) {
  eval("(define ll (list (list 1 2) (list 3 4)))");
  struct {
    const char *text, *cell;
  } table[] = {
      {"'(cons i l)", "opt_p_pp_ss"},
      {"'(cons (car l) j)", "opt_p_pp_fs_cons"},
      {"'(cons 1 (car l))", "opt_p_pp_ff"},
      {"'(cons 'a '(b))", "opt_p_pp_cc"},
      {"'(cons l 'a)", "opt_p_pp_sc"},
      {"'(assq 'b l)", "opt_p_pp_cs"},
      {"'(member \"b\" l)", "opt_p_pp_cs"},
      {"'(set-car! l 'a)", "opt_p_pp_sc"},
      {"'(set-car! l i)", "opt_set_car_pp_ss"},
      {"'(set-car! l (list i))", "opt_p_pp_sf_set_car"},
      {"'(set-cdr! l (list i))", "opt_p_pp_sf_set_cdr"},
      {"'(+ l (car l))", "opt_p_pp_sf_add"},
      {"'(- l (car l))", "opt_p_pp_sf_sub"},
      {"'(append l (car l))", "opt_p_pp_sf"},
      {"'(* (car l) 1/2)", "opt_p_pp_fc"},
      {"'(* (car l) 2)", "opt_p_pi_fco"}, /* the call of a variable opened into the cell */
      {"'(* (cadr (cdr l)) 2)", "opt_p_pi_fc"},
      {"'(vector-ref (car ll) i)", "opt_p_pp_fs_vref"},
      {"'(append (car ll) l)", "opt_p_pp_fs"},
      {"'(append vm l)", "opt_p_call_ss"}, /* a two-dimensional first argument: the generic call */
      {"'(list i j l)", "opt_p_ppp_sss"},
      {"'(* l l l)", "opt_p_ppp_sss_mul"},
      {"'(list 1 2 'x)", "opt_list_3c"},
      {"'(list 1 2 (car l))", "opt_p_ppp_fff"},
      {"'(append l l '(z))", "opt_p_ppp_ssc"},
      {"'(append l l (cdr l))", "opt_p_ppp_ssf"},
      {"'(append l '(z) l)", "opt_p_ppp_scs"},
      {"'(append l (cdr l) l)", "opt_p_ppp_sfs"},
      {"'(append l (cdr l) (cdr l))", "opt_p_ppp_sff"},
      {"'(append vm l l)", "opt_p_call_sss"}, /* a two-dimensional first argument */
      {"'(char-position #\\a s (+ i 1))", "opt_p_ppi_psf_cpos"},
      {"'(char-position #\\a s i)", "opt_p_ppi_psf_cpos"},
      {"'(vm i j)", "opt_p_pii_sss"},
      {"'(vm (+ i 1) j)", "opt_p_pii_sff"},
      {"'(ll i j)", "opt_p_pii_sff_lref"},
      {"'(vm x j)", "opt_p_call_any"}, /* the general form, which bails while x holds a real */
      {"'(v i j)", "none"},
      {"'(s i j)", "none"},
      {"'(vector-set! v x 0)", "opt_p_ppp_ssc"}, /* an index that holds no integer now: an object key */
      {"'(vector-set! v (car l) k)", "opt_p_ppp_sfs"},
      {"'(int-vector-set! iv (car l) (cadr l))", "opt_p_ppp_sff"},
      {"'(vector-set! vm (car l) k)", "opt_p_call_ppp"}, /* two dimensions: the generic call */
      {"'(set! (l i) (+ (l i) 2))", "list_increment_p_pip_unchecked"},
      {"'(set! (l i) (+ (l j) 2))", "opt_p_pip_ssf"},
  };
  for (auto &row : table) EXPECT_EQ(root(row.text), ZV_OPTIMIZER ? row.cell : "none") << row.text;
}

TEST_F(AccessCellShapes, TwoIndexImplicitReadNeedsBothIndicesProven) {
  if (!ZV_OPTIMIZER) GTEST_SKIP() << "nothing compiles";
  loop("'((= i 3) (display (vm i j)))");
  mark("i", 0, 3);
  mark("j", 0, 4);
  EXPECT_EQ(root("'(vm i j)"), "vector_ref_pii_sss_unchecked");
  EXPECT_EQ(written(eval("(begin (vector-set! vm 2 3 'q) (zv-optimize (list '(vm i j))))")), "0");
  mark("j", 0, 5);
  EXPECT_EQ(root("'(vm i j)"), "opt_p_pii_sss");
  mark("j", 0, 4);
  mark("i", 0, 4);
  EXPECT_EQ(root("'(vm i j)"), "opt_p_pii_sss");
  mark("i", 0, 3);
  loop("'((= i 3) (set! vm #f))");
  EXPECT_EQ(root("'(vm i j)"), "opt_p_pii_sss");
}

/* Stores drop the index test only on a complete proof for every index;
 * each refusal keeps the checked store. */
TEST_F(AccessCellShapes, StoresWithoutTheIndexTestNeedACompleteProof) {
  if (!ZV_OPTIMIZER) GTEST_SKIP() << "nothing compiles";
  auto store_of = [&](const char *text) {
    std::string r = root(text);
    if (r == "none") return r;
    cell_fp_t e = sc->opts[0]->v[0].fp;
    void *f = sc->opts[0]->v[(e == opt_p_pip_sss || e == opt_p_pip_sss_vset) ? PIP_SSS_FUNC : PIP_FUNC].obj;
    return std::string(f == (void *)cell_store_vector_direct   ? "vector direct"
                       : f == (void *)cell_store_string_direct ? "string direct"
                       : f == (void *)cell_store_vector        ? "vector"
                       : f == (void *)cell_store_string        ? "string"
                                                               : "other");
  };
  loop("'((= i 3) (vector-set! v i x) (string-set! s i #\\z) (vector-set! vm i j x))");
  mark("i", 0, 3);
  mark("j", 0, 4);
  EXPECT_EQ(store_of("'(vector-set! v i x)"), "vector direct");
  EXPECT_EQ(store_of("'(vector-set! v i 5)"), "vector direct");
  EXPECT_EQ(store_of("'(vector-set! v i (car l))"), "vector direct");
  EXPECT_EQ(store_of("'(vector-set! iv i 7)"), "vector direct");
  EXPECT_EQ(store_of("'(string-set! s i #\\z)"), "string direct");
  EXPECT_EQ(store_of("'(vector-set! v (+ i 0) x)"), "vector"); /* a computed index */
  EXPECT_EQ(store_of("'(vector-set! l i x)"), "vector");         /* a list: the checked store, which bails */
  EXPECT_EQ(root("'(vector-set! vm i j x)"), "vector_set_piip_sssf_unchecked");
  EXPECT_EQ(root("'(vector-set! vm i j 0)"), "opt_p_piip_sssc");
  EXPECT_EQ(root("'(vector-set! vm j i x)"), "opt_p_piip_sssf"); /* j runs past the first dimension */
  /* a check-free store runs, and a wrong value still goes to the general path */
  EXPECT_EQ(written(eval("(begin (zv-optimize (list '(vector-set! vm i j x))) (vector-ref vm 0 0))")), "1.5");
  EXPECT_EQ(written(eval("(begin (zv-optimize (list '(vector-set! v i x))) v)")), "#(1.5 2 3)");
  EXPECT_EQ(written(eval("(catch #t (lambda () (zv-optimize (list '(vector-set! iv i x)))) (lambda (t i) t))")),
            "wrong-type-arg");
  mark("i", 0, 4); /* the end past v's length */
  EXPECT_EQ(store_of("'(vector-set! v i x)"), "vector");
  EXPECT_EQ(root("'(vector-set! vm i j x)"), "opt_p_piip_sssf");
  mark("i", -1, 3); /* a start below 0 */
  EXPECT_EQ(store_of("'(vector-set! v i x)"), "vector");
  mark("i", 0, 3, false); /* a step that is not known to go up */
  EXPECT_EQ(store_of("'(vector-set! v i x)"), "vector");
  EXPECT_EQ(root("'(vector-set! vm i j x)"), "opt_p_piip_sssf");
  mark("i", 0, 3);
  loop("'((= i 3) (set! v (vector 1 2)) (set! vm #f))"); /* the object's variable assigned in the loop */
  EXPECT_EQ(store_of("'(vector-set! v i x)"), "vector");
  EXPECT_EQ(root("'(vector-set! vm i j x)"), "opt_p_piip_sssf");
  eval("(define tm (make-vector '(3 4) 0 integer?))"); /* a typer keeps the checked store */
  loop("'((= i 3) (vector-set! tm i j 1))");
  EXPECT_EQ(root("'(vector-set! tm i j x)"), "opt_p_piip_sssf");
}

/* A proven read runs and gives the element; the value is what eval gives. */
TEST_F(AccessCellShapes, ProvenReadsGiveTheElement) {
  if (!ZV_OPTIMIZER) GTEST_SKIP() << "nothing compiles";
  loop("'((= i 3) (display (iv i)))");
  mark("i", 2, 3);
  EXPECT_EQ(written(eval("(zv-optimize (list '(+ 1 (int-vector-ref iv i))))")), "4");
  EXPECT_EQ(written(eval("(zv-optimize (list '(* 2.0 (float-vector-ref fv i))))")), "6.0");
  EXPECT_EQ(written(eval("(zv-optimize (list '(string-ref s i)))")), "#\\c");
  EXPECT_EQ(written(eval("(zv-optimize (list '(v i)))")), "3");
}

/* Implicit reads by more indices than the typed and two-index cells take:
 * one generic call of the object and its indices, built only for a vector
 * with one dimension per index or for nested lists. */
TEST_F(AccessCellShapes, ManyIndexImplicitReads) {
  eval("(begin (define v3 (make-vector '(2 3 4) 0)) (vector-set! v3 1 2 3 'z)"
       "  (define l3 (list (list 1 (list 2 3)) 4)) (define v9 (make-vector '(1 1 1 1 1 1 1 1 1) 'n))"
       "  (define v10 (make-vector '(1 1 1 1 1 1 1 1 1 1) 'n)))");
  struct {
    const char *text, *cell, *value;
  } table[] = {
      {"'(v3 i j 3)", "opt_p_call_any", "z"},
      {"'(v3 i (+ j 0) k)", "opt_p_call_any", "0"},
      {"'(f3 i j 3)", "opt_p_call_any", "0.0"},
      {"'(l3 0 i k)", "opt_p_call_any", "2"},
      {"'(v9 0 0 0 0 0 0 0 0 0)", "opt_p_call_any", "n"},
      {"'(v10 0 0 0 0 0 0 0 0 0 0)", "none", "n"},
      {"'(v3 i j)", "none", nullptr},     /* a sub-vector */
      {"'(v3 i j k 0)", "none", nullptr}, /* more indices than dimensions */
      {"'(h 'a 0)", "none", nullptr},
      {"'(s i j)", "none", nullptr},
  };
  for (auto &row : table) {
    EXPECT_EQ(root(row.text), ZV_OPTIMIZER ? row.cell : "none") << row.text;
    if (row.value) {
      EXPECT_EQ(written(eval((std::string("(zv-optimize (list ") + row.text + "))").c_str())),
                ZV_OPTIMIZER && std::string(row.cell) != "none" ? row.value : "#<undefined>")
          << row.text;
    }
  }
  if (!ZV_OPTIMIZER) return;
  /* at run time anything but an element in range bails to the general path */
  EXPECT_EQ(written(eval("(catch #t (lambda () (zv-optimize (list '(v3 i j 4)))) (lambda (t i) t))")), "out-of-range");
  EXPECT_EQ(written(eval("(let ((j 1.5)) (catch #t (lambda () (zv-optimize (list '(v3 i j 1)))) (lambda (t i) t)))")),
            "wrong-type-arg");
  EXPECT_EQ(written(eval("(let ((v3 (make-int-vector '(2 2 2) 7))) (zv-optimize (list '(list (v3 i 1 k)))))")), "(7)");
}

/* The object set! compiled as the root of an object chain (the integer and
 * float drivers, which zv-optimize tries first, are told off here). */
class ObjectSetShapes : public AccessCellShapes {
protected:
  std::string object_root(const char *text, zv_pointer *result = nullptr) {
    zv_pointer form = eval(text);
    zv_pointer h = zv_gc_protect_via_stack(sc, zv_cons(sc, form, zv_nil(sc)));
    set_flag(h, T_NO_INT_OPT);
    set_flag(h, T_NO_FLOAT_OPT);
    set_flag(h, T_DIRECT_OPT);
    zv_pfunc f = zv_optimize(sc, h);
    std::string name = "none";
    if (f) {
      void *r = (void *)sc->opts[0]->v[0].fp;
      for (int32_t n = 0; n < cell_names_count; n++)
        if (cell_names[n].address == r) name = cell_names[n].name;
      if (result) *result = f(sc);
    }
    zv_gc_unprotect_via_stack(sc, h);
    return name;
  }
};

TEST_F(ObjectSetShapes, IntegerOperationsFoldIntoTheStore) {
  eval("(begin (define n 0) (define big (*zv* 'most-positive-fixnum)))");
  struct {
    const char *text, *cell, *n;
  } table[] = {
      {"'(set! n (+ i j))", "opt_set_p_i_fo_add", "3"},
      {"'(set! n (+ i 40))", "opt_set_p_i_fo1_add", "41"},
      {"'(set! n (- i 40))", "opt_set_p_i_fo1_sub", "-39"},
      {"'(set! n (max i j))", "opt_set_p_i_fo", "2"},
      {"'(set! n (max i 7))", "opt_set_p_i_fo1", "7"},
      {"'(set! n (+ i (* j j)))", "opt_set_p_i_f", "5"},
  };
  for (auto &row : table) {
    zv_pointer r = nullptr;
    EXPECT_EQ(object_root(row.text, &r), ZV_OPTIMIZER ? row.cell : "none") << row.text;
    if (ZV_OPTIMIZER) {
      EXPECT_EQ(written(r), row.n) << row.text;
      EXPECT_EQ(written(eval("n")), row.n) << row.text;
    }
  }
  if (!ZV_OPTIMIZER) return;
  /* a sum that leaves the integers bails before the store, and the general
   * path stores its real once */
  zv_pointer r = nullptr;
  EXPECT_EQ(object_root("'(set! n (+ big 1))", &r), "opt_set_p_i_fo1_add");
  EXPECT_EQ(written(r), written(eval("(+ big 1)")));
  EXPECT_EQ(written(eval("n")), written(eval("(+ big 1)")));
  EXPECT_EQ(written(eval("(let ((n 0)) (zv-optimize (list '(set! n (- (- big) 10)))) n)")),
            written(eval("(- (- big) 10)")));
}

/* (hash-table-set! h k (+ (or (hash-table-ref h k) 0) 1)) that the call site
 * marked as the counting idiom (the mark made by hand here). */
TEST_F(ObjectSetShapes, HashTableIncrement) {
  if (!ZV_OPTIMIZER) GTEST_SKIP() << "nothing compiles";
  eval("(begin (define ht (make-hash-table)) (define key 'w)"
       "  (define inc '(hash-table-set! ht key (+ (or (hash-table-ref ht key) 0) 1))))");
  zv_pointer form = eval("inc");
  EXPECT_EQ(object_root("inc"), "opt_p_ppp_ssf"); /* unmarked: the sum as a child */
  set_optimize_op(form, HOP_HASH_TABLE_INCREMENT);
  zv_pointer r = nullptr;
  EXPECT_EQ(object_root("inc", &r), "opt_p_ppp_hash_table_increment");
  EXPECT_EQ(written(r), "1");
  object_root("inc", &r);
  EXPECT_EQ(written(r), "2");
  /* a count of another kind bails; the general path's sum answers, once */
  eval("(hash-table-set! ht key 1.5)");
  object_root("inc", &r);
  EXPECT_EQ(written(r), "2.5");
  EXPECT_EQ(written(eval("(hash-table-ref ht key)")), "2.5");
  eval("(set! key \"s\")");
  object_root("inc", &r);
  EXPECT_EQ(written(eval("(hash-table-ref ht \"s\")")), "1");
  /* an immutable table is refused at compile time */
  eval("(set! ht (immutable! (hash-table 'w 1)))");
  EXPECT_NE(object_root("inc"), "opt_p_ppp_hash_table_increment");
}

}  // namespace
