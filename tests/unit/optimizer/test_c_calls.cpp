/* The steps of C-function calls, run on forms given their operation and
 * caches by hand as the call-site optimizer leaves them. Each case runs the
 * form first on the general path, then three times under each twin of its
 * stored operation; values and errors must agree. Also: the cached-callee
 * checks and their failure routes, the lending of scratch lists, multiple
 * values at evaluated arguments, and calls that allocate nothing. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cell.h"
#include "core/lets.h"
#include "core/scheme.h"
#include "core/stacks.h"
#include "data/lists.h"
#include "optimizer/annotation.h"
#include "optimizer/steps/c_calls.h"
#include "eval/c_functions.h"
#include "eval/error.h"
#include "eval/eval_internal.h"
#include "core/opcodes.h"
#include "optimizer/families.h"
#include "init_fixture.h"
#include "zv.h"

namespace {

/* ---- fx functions planted in holders ---- */

/* A symbol's value (checked), or a constant itself, or a quote form's datum. */
zv_pointer fx_leaf(zv_scheme *sc, zv_pointer x) {
  // A keyword is a symbol too, but it stands for itself, so it is kept from the lookup and falls
  // through to the last return.
  if (is_symbol(x) && !is_keyword(x)) {
    // lookup gives null for a symbol without a binding. unbound_variable then reports it, and if
    // that call does return, its result is used as the argument's value.
    zv_pointer v = lookup(sc, x);
    return v ? v : unbound_variable(sc, x);
  }
  // A pair reaching this point is taken to be a quote form: 'k is (quote k), whose cadr is k.
  // plant keeps to this by giving calls the other evaluator, fx_eval.
  if (is_pair(x)) return cadr(x);
  return x;
}
/* Any expression, by a nested evaluation (which may use every register and
 * collect), after a burst of allocation. */
zv_pointer fx_eval(zv_scheme *sc, zv_pointer x) {
  // The loop conses 50 pairs (i from 0 to 49) and its result is dropped. It runs before x is
  // evaluated, so an argument computed earlier has to be held somewhere that neither a nested
  // evaluation nor a collection disturbs.
  zv_eval_c_string(sc, "(let loop ((i 0) (l ())) (if (< i 50) (loop (+ i 1) (cons i l)) (length l)))");
  // The current let is passed so that x sees the local variables of the form it is an argument of.
  return zv_eval(sc, x, sc->curlet);
}
// The C string belongs to the caller and is freed once copied; a null one becomes an empty string.
// The fx functions are plain functions with no fixture at hand, so they use this in place of the
// fixture's written.
std::string written_name(zv_scheme *sc, zv_pointer x) {
  char *s = zv_object_to_c_string(sc, x);
  std::string r = s ? s : "";
  free(s);
  return r;
}
/* (car s) or (cdr s) without allocating. */
zv_pointer fx_car_or_cdr(zv_scheme *sc, zv_pointer x) {
  // The operand may be a symbol, a constant or a quote form, whatever fx_leaf accepts. Its value
  // is not checked, so it must be a pair.
  zv_pointer v = fx_leaf(sc, cadr(x));
  // The second letter tells the two apart: "car" has 'a' at index 1 and "cdr" has 'd'. A form
  // headed by some other function must not be given this evaluator.
  return (symbol_name(car(x))[1] == 'a') ? car(v) : cdr(v);
}
std::string fx_log;
// Stands in for fx_eval where the order of evaluation is tested. The text is appended before the
// evaluation, so fx_log lists the arguments in the order they were started.
zv_pointer fx_logged(zv_scheme *sc, zv_pointer x) {
  fx_log += written_name(sc, x);
  return fx_eval(sc, x);
}

/* C functions with particular habits: hands back its argument list (safe),
 * keeps every list it is given (unsafe), records the list it is given. */
std::vector<zv_pointer> lists_kept;
// The result is the very list passed in, so a caller that lent a scratch list would see it again
// as the value of the call.
zv_pointer give_back(zv_scheme *, zv_pointer args) { return args; }
// Returning a copy lets a test read the arguments as the function received them without holding on
// to the caller's list.
zv_pointer copy_of_list(zv_scheme *sc, zv_pointer args) { return copy_proper_list(sc, args); }
// The collector does not look into a C++ vector, so the list is protected before its pointer is
// stored. The protection is not released here; it lasts as long as the interpreter. Callers see
// just #t, and tests that care about the list read lists_kept.
zv_pointer keep_list(zv_scheme *sc, zv_pointer args) {
  zv_gc_protect(sc, args);
  lists_kept.push_back(args);
  return sc->T;
}

/* The letters of each shape: one per argument, S symbol, C constant, Q quote
 * form, A fx argument, P argument for the evaluator, F a lambda form; N
 * before a letter: any number of them (the count is cached). */
struct Shape {
  // The even code of a pair of twins; plant clears the low bit before it searches the table.
  opcode_t op;
  const char *letters;
};
// Two more letters follow N where the kind varies by argument: X alternates constant and fx by
// position, Z picks evaluator or fx by whether the argument is a pair. plant turns both into the
// plain letters. F and P leave the argument's holder untouched. An operation must have a row here
// before plant accepts it.
const Shape shapes[] = {
    {OP_SAFE_C_NC, "NC"},  {OP_SAFE_C_S, "S"},     {OP_SAFE_C_SS, "SS"},   {OP_SAFE_C_SC, "SC"},
    {OP_SAFE_C_CS, "CS"},  {OP_SAFE_C_CQ, "CQ"},   {OP_SAFE_C_SSS, "SSS"}, {OP_SAFE_C_SCS, "SCS"},
    {OP_SAFE_C_SSC, "SSC"}, {OP_SAFE_C_CSS, "CSS"}, {OP_SAFE_C_SCC, "SCC"}, {OP_SAFE_C_CSC, "CSC"},
    {OP_SAFE_C_CCS, "CCS"}, {OP_SAFE_C_NS, "NS"},   {OP_SAFE_C_A, "A"},     {OP_SAFE_C_AA, "AA"},
    {OP_SAFE_C_SA, "SA"},  {OP_SAFE_C_AS, "AS"},   {OP_SAFE_C_CA, "CA"},   {OP_SAFE_C_AC, "AC"},
    {OP_SAFE_C_AAA, "AAA"}, {OP_SAFE_C_4A, "AAAA"}, {OP_SAFE_C_NA, "NA"},   {OP_SAFE_C_ALL_CA, "NX"},
    {OP_SAFE_C_SSA, "SSA"}, {OP_SAFE_C_SAS, "SAS"}, {OP_SAFE_C_SAA, "SAA"}, {OP_SAFE_C_CSA, "CSA"},
    {OP_SAFE_C_SCA, "SCA"}, {OP_SAFE_C_ASS, "ASS"}, {OP_SAFE_C_CAC, "CAC"}, {OP_SAFE_C_AGG, "AAA"},
    {OP_SAFE_C_STAR, ""},  {OP_SAFE_C_STAR_A, "A"}, {OP_SAFE_C_STAR_AA, "AA"}, {OP_SAFE_C_STAR_NA, "NA"},
    {OP_SAFE_C_P, "P"},    {OP_SAFE_C_PP, "PP"},   {OP_SAFE_C_SP, "SP"},   {OP_SAFE_C_CP, "CP"},
    {OP_SAFE_C_AP, "AP"},  {OP_SAFE_C_PA, "PA"},   {OP_SAFE_C_PS, "PS"},   {OP_SAFE_C_PC, "PC"},
    {OP_SAFE_C_SSP, "SSP"}, {OP_SAFE_C_3P, "PPP"},  {OP_ANY_C_NP, "NZ"},    {OP_C, ""},
    {OP_C_S, "S"},         {OP_C_SS, "SS"},        {OP_C_A, "A"},          {OP_C_AA, "AA"},
    {OP_C_NA, "NA"},       {OP_C_P, "P"},          {OP_C_AP, "AP"},        {OP_CL_S, "S"},
    {OP_CL_SS, "SS"},      {OP_CL_A, "A"},         {OP_CL_AA, "AA"},       {OP_CL_NA, "NA"},
    {OP_CL_FA, "FA"},      {OP_CL_SAS, "SAS"},     {OP_READ_S, "S"},
    {OP_SAFE_C_FF, "PP"},
};

const char *letters_of(opcode_t op) {
  // A linear search for the exact code, so an odd twin is not found and yields null, as does an
  // operation without a row.
  for (const Shape &s : shapes)
    if (s.op == op) return s.letters;
  return nullptr;
}

// Runs one call form by two routes and compares the written outcomes. probe defines a function
// around the form, runs it unplanted and stores the outcome in general_result; plant then writes
// an operation and its caches into that same form, and run calls the function again. Because the
// form is shared with the function's body, planting takes effect at the next run. Each call of
// probe makes a new function and overwrites general_result, so a comparison must come before the
// next probe.
class CCalls : public InitScheme {
protected:
  // The base set-up comes first because it makes sc. The two records outlive a test, and pointers
  // left in lists_kept would belong to an interpreter already freed.
  void SetUp() override {
    InitScheme::SetUp();
    lists_kept.clear();
    fx_log.clear();
    // give-back is registered as safe and keep-list is not, which matches what they do with their
    // lists. Both take any number of arguments, so they fit shapes of different lengths.
    zv_define_safe_function(sc, "give-back", give_back, 0, 0, true, nullptr);
    zv_define_function(sc, "keep-list", keep_list, 0, 0, true, nullptr);
    // The expected values in the tables rest on these globals: v has five elements, so index y (3)
    // gives d and index z (4) gives e, the last one. x doubles as a list operand and as a wrong
    // type for arithmetic.
    eval("(define x '(1 2))");
    eval("(define y 3)");
    eval("(define z 4)");
    eval("(define v #(a b c d e))");
    eval("(define s \"hello\")");
  }

  zv_pointer probe(const std::string &text) {
    eval(("(define (probe) " + text + ")").c_str());
    // The unplanted run has to come before the form is returned, since the caller changes the form
    // in place.
    general_result = run();
    return car(closure_body(eval("probe")));
  }
  std::string run() {
    // An error comes back as a list of its type and message, so values and errors are compared
    // alike, as text.
    return eval_written(("(catch #t probe " + error_outcome + ")").c_str());
  }

  /* The site's caches as the optimizer leaves them for op (even or odd). */
  void plant(zv_pointer form, opcode_t op) {
    // Twins differ in the low bit alone, so clearing it gives the code that the table and the
    // switch below are written for; the original op is what gets stored at the end.
    opcode_t even = opcode_t(op & ~1);
    const char *letters = letters_of(even);
    // A failed assertion here leaves plant but not its caller, which goes on with a form that has
    // not been planted.
    ASSERT_NE(letters, nullptr) << op_name(op);
    zv_pointer f = lookup(sc, car(form));
    // The head is resolved now and the function found is cached, because the checked twins compare
    // the cached callee with the head's current value.
    ASSERT_TRUE(f && has_c_proc(f)) << written(form);
    set_c_function(form, f);
    zv_pointer a = cdr(form);
    std::vector<zv_pointer> args, holders;
    // Holders and arguments are gathered before anything is written to them, so the later steps
    // can address them by position. With no arguments both vectors stay empty.
    for (zv_pointer h = a; is_pair(h); h = cdr(h)) {
      holders.push_back(h);
      args.push_back(car(h));
    }
    // Caches filled through this hold the constant's value and not its quote form: for (cons y 'q)
    // the stored object is the symbol q. Symbols and unquoted constants pass unchanged.
    auto datum = [this](zv_pointer x) { return (is_pair(x) && car(x) == sc->quote_symbol) ? cadr(x) : x; };
    bool any = letters[0] == 'N';
    for (size_t i = 0; i < holders.size(); i++) {
      // With a leading N, one letter serves the whole list; otherwise the letters match the
      // arguments one to one. For (list 1 (car x) 2 (+ y z)) under ALL_CA, positions 0 and 2
      // become C and positions 1 and 3 become A.
      char l = any ? letters[1] : letters[i];
      if (l == 'X') l = (i % 2) ? 'A' : 'C';                         /* ALL_CA */
      if (l == 'Z') l = is_pair(args[i]) ? 'P' : 'A';                /* ANY_C_NP */
      // Calls get fx_eval; symbols, constants and quote forms get fx_leaf, which does not allocate
      // for them by itself.
      if (l == 'A') set_fx_proc(holders[i], is_pair(args[i]) && car(args[i]) != sc->quote_symbol ? fx_eval : fx_leaf);
      // ALL_CA keeps each constant in its own holder, next to the holders that carry an fx
      // function.
      if (l == 'C' && even == OP_SAFE_C_ALL_CA) set_opt2(holders[i], args[i]);
    }
    // The count sits in the first holder: (list y z y z) stores 4. These operations take varying
    // numbers of arguments, so the code alone does not tell the length.
    if (any) set_opt3_count(a, zv_int(holders.size()));
    // The function goes one level deeper than in the A shapes: for (cons (id y) (id z)) it is
    // stored in the holder (y) inside (id y), not in the outer holder.
    if (even == OP_SAFE_C_FF)
      for (zv_pointer arg : args) set_fx_proc(cdr(arg), fx_eval); /* run on the whole call */
    // The remaining caches differ in where they lie: some in the first holder a, some in the form
    // itself. Shapes that need nothing beyond the steps above fall to the default.
    switch (even) {
    case OP_SAFE_C_SS: case OP_CL_SS: case OP_SAFE_C_SC: case OP_SAFE_C_CQ:
      set_opt2(a, datum(args[1]));
      break;
    case OP_SAFE_C_CS:
      set_opt1(a, args[0]);
      set_opt2(a, args[1]);
      break;
    // The first argument is read from the holder's car, so just the second and third are cached,
    // in that order: (list y 0 z) stores 0 and then z.
    case OP_SAFE_C_SSS: case OP_SAFE_C_SCS: case OP_SAFE_C_SSC: case OP_SAFE_C_CSS: case OP_SAFE_C_SCC:
      set_opt1(a, args[1]);
      set_opt2(a, args[2]);
      break;
    // The middle symbol comes first here: (list 0 y 1) stores y in opt1, 1 in opt2 and the leading
    // 0 in opt3.
    case OP_SAFE_C_CSC:
      set_opt1(a, args[1]);
      set_opt2(a, args[2]);
      set_opt3(a, args[0]);
      break;
    // The symbol again takes opt1, though it is the last argument: (list 0 1 z) stores z in opt1
    // and the second constant, 1, in opt2.
    case OP_SAFE_C_CCS:
      set_opt1(a, args[2]);
      set_opt2(a, args[1]);
      break;
    // The argument that is not computed by an fx function is cached on the form: y for (cons y
    // (car x)), and the symbol q, unquoted, for (cons 'q (car x)).
    case OP_SAFE_C_SA: case OP_SAFE_C_CA:
      set_opt3(form, datum(args[0]));
      break;
    case OP_SAFE_C_AS: case OP_SAFE_C_AC:
      set_opt3(form, datum(args[1]));
      break;
    // The third argument is the one left to the evaluator, so the form to be evaluated is cached
    // whole.
    case OP_SAFE_C_SSP:
      set_opt3(form, args[2]);
      break;
    case OP_SAFE_C_PC:
      set_opt3(a, datum(args[1]));
      break;
    default:
      break;
    }
    // These shapes hand their last argument to the evaluator and continue at a second operation
    // afterwards. The head's name selects it: (+ y (id z)) resumes at the adding step, (list y (id
    // z)) at the general one.
    if (even == OP_SAFE_C_SP || even == OP_SAFE_C_CP || even == OP_SAFE_C_AP || even == OP_SAFE_C_PP) {
      const char *name = symbol_name(car(form));
      opcode_t resume = !strcmp(name, "cons") ? OP_SAFE_CONS_SP_1
                        : !strcmp(name, "+")  ? OP_SAFE_ADD_SP_1
                        : !strcmp(name, "*")  ? OP_SAFE_MULTIPLY_SP_1
                                              : OP_SAFE_C_SP_1;
      set_sp_resume_op(form, resume);
      if (even == OP_SAFE_C_CP) set_opt3(a, datum(args[0]));
    }
    // The operation is stored last, after the caches it will read are in place.
    set_form_op(form, op);
  }

  /* The form run under both twins of op, three times each, against the general path. */
  void expect_like_general(const char *definitions, const char *text, opcode_t op, const char *want = nullptr) {
    std::string what = std::string(op_name(op)) + " " + definitions + " " + text;
    eval(definitions);
    // op must be given as the even code; setting the low bit then yields the other twin.
    for (opcode_t twin : {op, opcode_t(op | 1)}) {
      // Probing inside the loop gives each twin a newly defined form, so nothing cached under the
      // first twin helps the second.
      zv_pointer form = probe(text);
      // A null want leaves the expected text open: the planted runs must still match the general
      // path, whatever it gave.
      if (want) {
        EXPECT_EQ(general_result, want) << what << ", general path";
      }
      plant(form, twin);
      for (int i = 0; i < 3; i++) EXPECT_EQ(run(), general_result) << what << " as " << op_name(twin) << ", run " << i;
      // If the callee check had failed, the site would have been classified afresh and the runs
      // would have exercised another operation. An unchanged code rules that out, for the error
      // cases too.
      EXPECT_EQ(optimize_op(form), twin) << what;
    }
  }

  std::string written_of(zv_pointer x) { return written(x); }
  std::string general_result;
};

// want is the written outcome, or null where agreement between the two routes is all that is
// asked.
struct Case {
  opcode_t op;
  const char *definitions, *form, *want;
};

/* ---- every shape, values and errors ---- */

TEST_F(CCalls, SymbolAndConstantShapes) {
  // Failing rows sit beside the working ones so that the argument caches are also tested on the
  // way to an error: in (+ y z x y) the list x is met after two good numbers, and nowhere is
  // unbound.
  Case cases[] = {
      {OP_SAFE_C_NC, "", "(+ 1 2 3)", "6"},
      {OP_SAFE_C_NC, "", "(vector-ref #(1 2) 5)", nullptr},
      {OP_SAFE_C_S, "", "(car x)", "1"},
      {OP_SAFE_C_S, "", "(car y)", nullptr},
      {OP_SAFE_C_S, "", "(car nowhere)", "(error unbound-variable \"unbound variable nowhere\")"},
      {OP_SAFE_C_SS, "", "(cons y z)", "(3 . 4)"},
      {OP_SAFE_C_SS, "", "(vector-ref v z)", "e"},
      {OP_SAFE_C_SS, "", "(vector-ref v x)", nullptr},
      {OP_SAFE_C_SS, "", "(cons y nowhere)", "(error unbound-variable \"unbound variable nowhere\")"},
      {OP_SAFE_C_SC, "", "(vector-ref v 1)", "b"},
      {OP_SAFE_C_SC, "", "(cons y 'q)", "(3 . q)"},
      {OP_SAFE_C_SC, "", "(string-ref s 9)", nullptr},
      {OP_SAFE_C_CS, "", "(- 10 y)", "7"},
      {OP_SAFE_C_CQ, "", "(cons 1 'x)", "(1 . x)"},
      {OP_SAFE_C_SSS, "", "(list y z x)", "(3 4 (1 2))"},
      {OP_SAFE_C_SCS, "", "(list y 0 z)", "(3 0 4)"},
      {OP_SAFE_C_SSC, "", "(list y z 0)", "(3 4 0)"},
      {OP_SAFE_C_CSS, "", "(list 0 y z)", "(0 3 4)"},
      {OP_SAFE_C_SCC, "", "(substring s 1 3)", "\"el\""},
      {OP_SAFE_C_CSC, "", "(list 0 y 1)", "(0 3 1)"},
      {OP_SAFE_C_CCS, "", "(list 0 1 z)", "(0 1 4)"},
      {OP_SAFE_C_SCC, "", "(substring s 3 1)", nullptr},
      {OP_SAFE_C_NS, "", "(list y z y z)", "(3 4 3 4)"},
      {OP_SAFE_C_NS, "", "(+ y z x y)", nullptr},
      {OP_SAFE_C_NS, "", "(list y z nowhere y)", nullptr},
  };
  for (const Case &c : cases) expect_like_general(c.definitions, c.form, c.op, c.want);
}

TEST_F(CCalls, FxArgumentShapes) {
  // Simple arguments are included where a shape allows them: in (list (car x) y 'k) the first is
  // computed by fx_eval while y and 'k go through fx_leaf, giving (1 3 k).
  Case cases[] = {
      {OP_SAFE_C_A, "", "(car (cdr x))", "2"},
      {OP_SAFE_C_A, "", "(car (+ y 1))", nullptr},
      {OP_SAFE_C_AA, "", "(cons (car x) (+ y z))", "(1 . 7)"},
      {OP_SAFE_C_AA, "", "(vector-ref (list 1) (+ y z))", nullptr},
      {OP_SAFE_C_SA, "", "(cons y (car x))", "(3 . 1)"},
      {OP_SAFE_C_SA, "", "(cons nowhere (car x))", nullptr},
      {OP_SAFE_C_AS, "", "(cons (car x) z)", "(1 . 4)"},
      {OP_SAFE_C_CA, "", "(cons 'q (car x))", "(q . 1)"},
      {OP_SAFE_C_AC, "", "(cons (car x) 5)", "(1 . 5)"},
      {OP_SAFE_C_AAA, "", "(list (car x) (+ y 1) (cdr x))", "(1 4 (2))"},
      {OP_SAFE_C_AGG, "", "(list (car x) y 'k)", "(1 3 k)"},
      {OP_SAFE_C_4A, "", "(list (car x) (+ y 1) (cdr x) (- z))", "(1 4 (2) -4)"},
      {OP_SAFE_C_NA, "", "(list (car x) (+ y 1) (cdr x) (- z) (* y z))", "(1 4 (2) -4 12)"},
      {OP_SAFE_C_NA, "", "(+ (car x) (+ y 1) (cdr x))", nullptr},
      {OP_SAFE_C_ALL_CA, "", "(list 1 (car x) 2 (+ y z))", "(1 1 2 7)"},
      {OP_SAFE_C_SSA, "", "(list y z (car x))", "(3 4 1)"},
      {OP_SAFE_C_SAS, "", "(list y (car x) z)", "(3 1 4)"},
      {OP_SAFE_C_SAA, "", "(list y (car x) (+ z 1))", "(3 1 5)"},
      {OP_SAFE_C_CSA, "", "(list 0 y (car x))", "(0 3 1)"},
      {OP_SAFE_C_SCA, "", "(list y 0 (car x))", "(3 0 1)"},
      {OP_SAFE_C_ASS, "", "(list (car x) y z)", "(1 3 4)"},
      {OP_SAFE_C_CAC, "", "(list 0 (car x) 1)", "(0 1 1)"},
      {OP_SAFE_C_CAC, "", "(substring \"abc\" (car x) 9)", nullptr},
  };
  for (const Case &c : cases) expect_like_general(c.definitions, c.form, c.op, c.want);
}

TEST_F(CCalls, EvaluatedArgumentShapes) {
  // id returns its argument unchanged, so a wrong result points to how the value was carried back
  // and not to the inner call.
  eval("(define (id a) a)");
  // The rows for SP cover each resume step plant can choose. big is the largest 64-bit integer, so
  // adding 1 leaves the integer range and the adding step must agree with the general path there;
  // the 1.5 row takes the multiplying step through reals.
  Case cases[] = {
      {OP_SAFE_C_P, "", "(car (id x))", "1"},
      {OP_SAFE_C_P, "", "(car (id y))", nullptr},
      {OP_SAFE_C_PP, "", "(cons (id y) (id z))", "(3 . 4)"},
      {OP_SAFE_C_PP, "", "(+ (id y) (id z))", "7"},
      {OP_SAFE_C_FF, "", "(cons (id y) (id z))", "(3 . 4)"},
      {OP_SAFE_C_FF, "", "(vector-ref (id v) (id y))", "d"},
      {OP_SAFE_C_SP, "", "(cons y (id z))", "(3 . 4)"},
      {OP_SAFE_C_SP, "", "(+ y (id z))", "7"},
      {OP_SAFE_C_SP, "(define big 9223372036854775807)", "(+ big (id 1))", nullptr},
      {OP_SAFE_C_SP, "(define r 1.5)", "(* r (id 2.0))", "3.0"},
      {OP_SAFE_C_SP, "", "(* y (id z))", "12"},
      {OP_SAFE_C_SP, "", "(+ y (id 'a))", nullptr},
      {OP_SAFE_C_SP, "", "(vector-ref v (id z))", "e"},
      {OP_SAFE_C_CP, "", "(- 10 (id y))", "7"},
      {OP_SAFE_C_AP, "", "(list (car x) (id y))", "(1 3)"},
      {OP_SAFE_C_PA, "", "(list (id y) (car x))", "(3 1)"},
      {OP_SAFE_C_PS, "", "(list (id y) z)", "(3 4)"},
      {OP_SAFE_C_PS, "", "(list (id y) nowhere)", nullptr},
      {OP_SAFE_C_PC, "", "(list (id y) 0)", "(3 0)"},
      {OP_SAFE_C_SSP, "", "(list y z (id x))", "(3 4 (1 2))"},
      {OP_SAFE_C_3P, "", "(list (id y) (id z) (id x))", "(3 4 (1 2))"},
      {OP_SAFE_C_3P, "", "(vector-ref (id v) (id 1) (id 2))", nullptr},
      {OP_ANY_C_NP, "", "(list y (id z) 0 (id x) (car x))", "(3 4 0 (1 2) 1)"},
      {OP_ANY_C_NP, "", "(list (id y))", "(3)"},
      {OP_ANY_C_NP, "", "(list y z)", "(3 4)"},
      {OP_ANY_C_NP, "", "(vector-ref v (id 9))", nullptr},
  };
  for (const Case &c : cases) expect_like_general(c.definitions, c.form, c.op, c.want);
}

/* Multiple values at an evaluated argument are spliced into the argument
 * list as on the general path, too many for the function included. */
TEST_F(CCalls, MultipleValuesAtEvaluatedArguments) {
  // two gives two values and none gives zero, so an argument list can grow or shrink while it is
  // being built.
  eval("(define (two a) (values a a))");
  eval("(define (none) (values))");
  // The adding and multiplying steps cannot assume two operands: (+ w (values 1 2)) is 10 + 1 + 2
  // = 13, and (* y (two 2)) is 3 * 2 * 2 = 12. With cons the same splice makes three arguments,
  // which is an error.
  Case cases[] = {
      {OP_SAFE_C_SP, "(define w 10)", "(+ w (values 1 2))", "13"},
      {OP_SAFE_C_SP, "", "(* y (two 2))", "12"},
      {OP_SAFE_C_SP, "", "(cons y (two 2))", nullptr},
      {OP_SAFE_C_SP, "", "(list y (two 2))", "(3 2 2)"},
      {OP_SAFE_C_CP, "", "(list 0 (two 2))", "(0 2 2)"},
      {OP_SAFE_C_P, "", "(abs (values 1 2))", "(error wrong-number-of-args \"abs: too many arguments: (abs 1 2)\")"},
      {OP_SAFE_C_P, "", "(list (two y))", "(3 3)"},
      {OP_SAFE_C_PS, "", "(list (two 1) y)", "(1 1 3)"},
      {OP_SAFE_C_PC, "", "(list (two 1) 0)", "(1 1 0)"},
      {OP_SAFE_C_SSP, "", "(list y z (two 1))", "(3 4 1 1)"},
      {OP_SAFE_C_PA, "", "(list (two 1) (car x))", "(1 1 1)"},
      {OP_SAFE_C_AP, "", "(list (car x) (two 1))", "(1 1 1)"},
      {OP_SAFE_C_PP, "", "(list (two 1) (two 2))", "(1 1 2 2)"},
      {OP_SAFE_C_PP, "", "(list (two 1) y)", nullptr},
      {OP_SAFE_C_PP, "", "(list (none) y)", nullptr},
      {OP_SAFE_C_PP, "", "(list y (two 2))", "(3 2 2)"},
      {OP_SAFE_C_3P, "", "(list (values 1 2) (car x) (none))", nullptr},
      {OP_SAFE_C_3P, "", "(list (car x) (two x) (two 3))", "(1 (1 2) (1 2) 3 3)"},
      {OP_SAFE_C_3P, "", "(list (two 1) (car x) (two 3))", "(1 1 1 3 3)"},
      {OP_SAFE_C_3P, "", "(cons (two 1) (car x) (car x))", nullptr},
      {OP_ANY_C_NP, "", "(list y (two 1) 0 (two 2))", "(3 1 1 0 2 2)"},
      {OP_C_P, "", "(keep-list (two 1))", "#t"},
      {OP_C_AP, "", "(keep-list (car x) (two 2))", "#t"},
  };
  for (const Case &c : cases) expect_like_general(c.definitions, c.form, c.op, c.want);

  /* the argument list applied when a value is itself a list */
  expect_like_general("", "(list (car x) x (two 3))", OP_SAFE_C_3P, "(1 (1 2) 3 3)");
}

TEST_F(CCalls, UnsafeAndSemiSafeShapes) {
  eval("(define (id a) a)");
  // keep-list answers #t whatever it receives, so its rows show that the call went through; the
  // lists themselves are examined in UnsafeCallsGetFreshLists.
  Case cases[] = {
      {OP_C, "", "(keep-list)", "#t"},
      {OP_C_S, "", "(keep-list y)", "#t"},
      {OP_C_S, "", "(keep-list nowhere)", nullptr},
      {OP_C_SS, "", "(keep-list y z)", "#t"},
      {OP_C_A, "", "(keep-list (car x))", "#t"},
      {OP_C_AA, "", "(keep-list (car x) (+ y z))", "#t"},
      {OP_C_NA, "", "(keep-list (car x) (+ y z) (cdr x))", "#t"},
      {OP_C_P, "", "(keep-list (id y))", "#t"},
      {OP_C_AP, "", "(keep-list (car x) (id y))", "#t"},
      {OP_CL_S, "", "(car x)", "1"},
      {OP_CL_SS, "", "(cons y z)", "(3 . 4)"},
      {OP_CL_A, "", "(car (cdr x))", "2"},
      {OP_CL_AA, "", "(cons (car x) (+ y z))", "(1 . 7)"},
      {OP_CL_NA, "", "(list (car x) (+ y z) (cdr x))", "(1 7 (2))"},
      {OP_CL_SAS, "", "(list y (car x) z)", "(3 1 4)"},
      {OP_CL_FA, "", "(map (lambda (a) (+ a 1)) x)", "(2 3)"},
      {OP_CL_FA, "", "(map (lambda args args) x)", "((1) (2))"},
  };
  for (const Case &c : cases) expect_like_general(c.definitions, c.form, c.op, c.want);
}

/* (read p) reads on from the port a variable holds, as read does. */
TEST_F(CCalls, ReadFromAVariablePort) {
  // Each run consumes input, so repeated runs differ and expect_like_general cannot be used. The
  // unplanted run inside probe takes (a b); the planted ones continue with c.
  eval("(define q (open-input-string \"(a b) c #(1 2)\"))");
  zv_pointer form = probe("(read q)");
  EXPECT_EQ(general_result, "(a b)");
  plant(form, OP_READ_S);
  EXPECT_EQ(run(), "c");
  EXPECT_EQ(run(), "#(1 2)");
  EXPECT_EQ(run(), "#<eof>");
  // Redefining q changes what the variable holds and leaves the planted site alone, so the same
  // form now meets a closed port and then a non-port.
  eval("(define q (open-input-string \"x\"))");
  eval("(close-input-port q)");
  EXPECT_EQ(run(), "(error wrong-type-arg \"read argument, #<input-string-port:closed>, is an input string port but "
                   "should be an open port\")");
  eval("(define q 5)");
  EXPECT_EQ(run(), "(error wrong-type-arg \"read argument, 5, is an integer but should be an input port\")");
  // Errors raised by the read itself must not cause the site to be reclassified.
  EXPECT_EQ(optimize_op(form), OP_READ_S);

  /* a binding removed after the site was classified */
  zv_pointer let = probe("(let ((qq (open-input-string \"a\"))) (cutlet (curlet) 'qq) (read qq))");
  EXPECT_EQ(general_result, "(error unbound-variable \"unbound variable qq\")");
  // The let form is (let bindings (cutlet ...) (read qq)), so its cdddr is the list holding just
  // the read call.
  plant(car(cdddr(let)), OP_READ_S);
  EXPECT_EQ(run(), general_result);
}

/* The unsafe calls give the function a fresh list each time, built in
 * argument order. */
TEST_F(CCalls, UnsafeCallsGetFreshLists) {
  for (opcode_t op : {OP_C_S, OP_C_SS, OP_C_A, OP_C_AA, OP_C_NA, OP_C_P, OP_C_AP, OP_ANY_C_NP}) {
    // The text is chosen to give the number of arguments the operation expects; the last
    // alternative has three, for the shapes of varying length.
    const char *text = op == OP_C_S ? "(keep-list y)" : (op == OP_C_SS || op == OP_C_AA) ? "(keep-list y z)"
                     : (op == OP_C_A || op == OP_C_P) ? "(keep-list (+ y 1))" : "(keep-list y (+ z 1) y)";
    if (op == OP_C_AP) text = "(keep-list y (+ z 1))";
    zv_pointer form = probe(text);
    plant(form, op);
    // probe's own run has already recorded a list, which would upset the count of two below.
    lists_kept.clear();
    run();
    run();
    ASSERT_EQ(lists_kept.size(), 2u) << op_name(op);
    // Both lists are still protected, so differing addresses mean two separate lists and not one
    // cell used again after a collection.
    EXPECT_NE(lists_kept[0], lists_kept[1]) << op_name(op);
    EXPECT_EQ(written_of(lists_kept[0]), written_of(lists_kept[1])) << op_name(op);
    for (zv_pointer l : lists_kept) EXPECT_TRUE(in_heap(l)) << op_name(op);
  }
}

TEST_F(CCalls, FunctionsWithKeywordParameters) {
  // The function returns its filled-in argument list, which makes the defaults visible: (kw :c (+
  // y z)) gives (#f 2 7), where a has no default and shows as #f.
  zv_define_safe_function_star(sc, "kw", copy_of_list, "a (b 2) (c 3)", nullptr);
  ASSERT_TRUE(is_c_function_star(eval("kw")));
  Case own[] = {
      {OP_SAFE_C_STAR, "", "(kw)", "(#f 2 3)"},
      {OP_SAFE_C_STAR_A, "", "(kw (car x))", "(1 2 3)"},
      {OP_SAFE_C_STAR_A, "", "(kw (car '(:b)))", nullptr},
      {OP_SAFE_C_STAR_AA, "", "(kw (car x) (+ y z))", "(1 7 3)"},
      {OP_SAFE_C_STAR_AA, "", "(kw :c (+ y z))", "(#f 2 7)"},
      {OP_SAFE_C_STAR_AA, "", "(kw (car x) :c)", nullptr},
      {OP_SAFE_C_STAR_NA, "", "(kw (car x) :c (+ y z))", "(1 2 7)"},
      {OP_SAFE_C_STAR_NA, "", "(kw 1 2 3 4)", nullptr},
  };
  for (const Case &c : own) expect_like_general(c.definitions, c.form, c.op, c.want);
}

/* ---- the cached-callee checks ---- */

TEST_F(CCalls, CachedCalleeChecks) {
  zv_pointer form = probe("(car x)");
  zv_pointer car_f = eval("car");
  set_c_function(form, car_f);
  // last_function is set to a known object before a check, to see whether the check writes it. A
  // passing c_function_is_ok leaves it alone, while cl_function_is_ok records the function it
  // looked up.
  sc->last_function = sc->F;
  EXPECT_TRUE(c_function_is_ok(sc, form));
  EXPECT_EQ(sc->last_function, sc->F);
  EXPECT_TRUE(cl_function_is_ok(sc, form));
  EXPECT_EQ(sc->last_function, car_f);

  /* another function of the same class replaces the cached one */
  zv_pointer twin = make_function_with_class(sc, car_f, "car-twin", c_function_call(car_f), 1, 0, false);
  zv_define(sc, sc->nil, make_symbol(sc, "car"), twin);
  sc->last_function = sc->F;
  EXPECT_FALSE(cl_function_is_ok(sc, form));
  EXPECT_TRUE(c_function_is_ok(sc, form));
  EXPECT_EQ(opt1(form), twin);
  EXPECT_TRUE(c_function_is_ok(sc, form));

  /* another class, a closure, a non-procedure, nothing */
  for (const char *value : {"cdr", "(lambda (a) a)", "5"}) {
    eval((std::string("(set! car ") + value + ")").c_str());
    EXPECT_FALSE(c_function_is_ok(sc, form)) << value;
    EXPECT_EQ(sc->last_function, eval("car")) << value;
  }
  // The form is built by hand with a cached callee whose head has no binding. The check must fail,
  // and last_function is left null since the lookup found nothing.
  zv_pointer unbound = cons(sc, make_symbol(sc, "no-such-function"), sc->nil);
  set_opt1(unbound, car_f);
  EXPECT_FALSE(c_function_is_ok(sc, unbound));
  EXPECT_EQ(sc->last_function, nullptr);
  // Puts an object back in place of the null before the fixture goes on to use the interpreter.
  sc->last_function = sc->F;
}

/* A site whose head now names something else is classified afresh, and this
 * very evaluation already gets the new callee's value. */
TEST_F(CCalls, FailedChecksReclassify) {
  eval("(define (f a b) (+ a b))");
  // Just the even codes are listed, because these are the twins that check the callee.
  for (opcode_t op : {OP_SAFE_C_SS, OP_SAFE_C_NS, OP_SAFE_C_AAA, OP_SAFE_C_SP, OP_C_SS, OP_C, OP_C_S, OP_C_A, OP_CL_SS, OP_CL_A}) {
    const char *letters = letters_of(op);
    std::string text = op == OP_C ? "(g)" : strlen(letters) == 1 ? "(g (car x))" : op == OP_SAFE_C_AAA ? "(g y (car x) z)"
                      : op == OP_SAFE_C_NS ? "(g y z x)" : op == OP_SAFE_C_SP ? "(g y (car x))" : "(g y z)";
    if (op == OP_C_S) text = "(g y)";
    // The previous round left g set to vector, so it is bound to list again before the form is
    // probed.
    eval("(define g list)");
    zv_pointer form = probe(text);
    plant(form, op);
    EXPECT_EQ(run(), general_result) << op_name(op);
    eval("(set! g vector)");
    std::string want = general_result;
    // list and vector print alike except for the prefix, so replacing the opening parenthesis
    // turns (3 4) into #(3 4), and an empty () into #().
    want.replace(0, 1, "#(");
    EXPECT_EQ(run(), want) << op_name(op);
    // The changed code shows that the failed check led to a new classification; the run after it
    // goes through whatever operation was chosen.
    EXPECT_NE(optimize_op(form), op) << op_name(op);
    EXPECT_EQ(run(), want) << op_name(op);
  }
}

/* ---- scratch lists are lent for one call only ---- */

TEST_F(CCalls, ScratchListsAreLentForOneCallOnly) {
  /* a function that hands its list back */
  eval("(define (f a b) (give-back a b))");
  // The form is planted inside f itself, so a and b are f's parameters. Had both calls returned
  // one reused list, x and y would both print as (3 4).
  zv_pointer body = car(closure_body(eval("f")));
  plant(body, HOP_SAFE_C_SS);
  EXPECT_EQ(eval_written("(let* ((x (f 1 2)) (y (f 3 4))) (list x y))"), "((1 2) (3 4))");
  for (const char *text : {"(give-back 1 2 3)", "(give-back y)", "(give-back y z y z)"}) {
    zv_pointer form = probe(text);
    plant(form, std::string(text) == "(give-back y)" ? HOP_SAFE_C_S : std::string(text).size() > 20 ? HOP_SAFE_C_NS : HOP_SAFE_C_NC);
    // Both results are held in globals at once, so they can be compared for identity as well as
    // for content.
    eval("(define r1 (probe))");
    eval("(define r2 (probe))");
    EXPECT_EQ(eval_written("(eq? r1 r2)"), "#f") << text;
    EXPECT_EQ(eval_written("(equal? r1 r2)"), "#t") << text;
  }
  /* a function that keeps its list, and one flagged copy-args */
  zv_pointer form = probe("(keep-list y z)");
  // keep-list is given a safe operation although it was not registered as safe. What it kept must
  // still be neither the record's t2_1 nor a list shared between the two runs.
  plant(form, HOP_SAFE_C_SS);
  lists_kept.clear();
  run();
  run();
  ASSERT_EQ(lists_kept.size(), 2u);
  EXPECT_NE(lists_kept[0], sc->t2_1);
  EXPECT_NE(lists_kept[0], lists_kept[1]);
  // recorder runs the same C function as keep-list but is made safe and then flagged, so this case
  // covers the flag on a safe function: the list it receives must lie in the heap.
  zv_pointer recorder = zv_make_safe_function(sc, "recorder", keep_list, 0, 0, true, nullptr);
  set_flag(recorder, T_COPY_ARGS);
  zv_define(sc, sc->nil, make_symbol(sc, "recorder"), recorder);
  form = probe("(recorder y z)");
  plant(form, HOP_SAFE_C_SS);
  lists_kept.clear();
  run();
  ASSERT_EQ(lists_kept.size(), 1u);
  EXPECT_TRUE(in_heap(lists_kept[0]));
  EXPECT_EQ(written_of(lists_kept[0]), "(3 4)");
}

/* ---- safe calls on leaves allocate nothing ---- */

TEST_F(CCalls, SafeLeafCallsAllocateNothing) {
  eval("(define (probe-let) (let ((a 3) (b 4)) (curlet)))");
  // The let supplies a = 3 and b = 4 to the forms evaluated below. It is held by a C++ variable
  // alone, so it needs protection.
  zv_pointer e = eval("(probe-let)");
  zv_gc_protect(sc, e);
  // Entries pair up by index with ops below, so the two arrays must be changed together.
  const char *texts[] = {"(eq? a b)", "(vector-ref v a)", "(< a b 5)", "(< a 2 b)", "(eqv? (car x) b)",
                         "(list? (cdr x))", "(max a b a b)"};
  opcode_t ops[] = {HOP_SAFE_C_SS, HOP_SAFE_C_SS, HOP_SAFE_C_SSC, HOP_SAFE_C_SCS, HOP_SAFE_C_AS, HOP_SAFE_C_A,
                    HOP_SAFE_C_NS};
  for (size_t k = 0; k < std::size(ops); k++) {
    // The leading quote makes the text come back as code, which is protected because no function
    // body holds it.
    zv_pointer form = zv_eval_c_string(sc, (std::string("'") + texts[k]).c_str());
    zv_gc_protect(sc, form);
    plant(form, ops[k]);
    // plant gave the calls fx_eval, whose burst of consing would spoil the measurement. Writing
    // opt2 directly swaps the function and leaves the holder's T_HAS_FX flag as it was.
    for (zv_pointer h = cdr(form); is_pair(h); h = cdr(h))
      if (has_flag(h, T_HAS_FX) && fx_proc(h) == fx_eval) set_opt2(h, reinterpret_cast<zv_pointer>(fx_car_or_cdr));
    // One evaluation comes before the measurement, so one-time work is not counted and there is a
    // result to compare with.
    zv_pointer first = zv_eval(sc, form, e);
    auto free_before = sc->free_heap_top;
    int64_t depth = stack_depth(sc);
    // The comparison is by address, not by value: (max a b a b) has to hand back the same cell for
    // 4 on all 200 runs.
    for (int i = 0; i < 200; i++) EXPECT_EQ(zv_eval(sc, form, e), first) << texts[k];
    EXPECT_EQ(sc->free_heap_top, free_before) << texts[k];
    EXPECT_EQ(stack_depth(sc), depth) << texts[k];
  }
}

/* The same for sites the optimizer classified in a function body: each
 * form keeps its operation and cached callee from run to run (no check
 * fails and reclassifies it), allocates nothing and leaves the stack as it
 * found it. */
TEST_F(CCalls, ClassifiedLeafSitesAllocateNothing) {
  if (!family_on(FAMILY_CALL_SITE_OPTIMIZER) || !family_on(FAMILY_SAFE_C_CALLS)) GTEST_SKIP() << "the walk is off";
  eval("(define (leafy a b v x) (eq? a b) (vector-ref v a) (< a b 5) (car x) (not a) (+ a b) (- a 1)"
       " (member a '(1 2) eq?) (member a '(1 2 3) eqv?) (assoc a '((1 . 2)) eq?) (memq a '(3 4 5 6)) (max a b a b))");
  eval("(leafy 1 2 (vector 1 2) (list 1))");
  // The forms are evaluated on their own, outside leafy, so this let binds the same four names to
  // matching values. It is protected for the length of the walk.
  zv_pointer e = eval("(let ((a 1) (b 2) (v (vector 1 2)) (x (list 1))) (curlet))");
  zv_gc_protect(sc, e);
  for (zv_pointer p = closure_body(zv_name_to_value(sc, "leafy")); is_pair(p); p = cdr(p)) {
    zv_pointer form = car(p);
    std::string what = written_of(form);
    opcode_t op = optimize_op(form);
    // find(...) == 0 means the name starts with that prefix. Sites that are not odd twins of these
    // two groups end the test, since the checks below assume one.
    ASSERT_TRUE(is_hop_twin(op) && (std::string(op_name(op)).find("h_safe_c_") == 0 || std::string(op_name(op)).find("h_cl_") == 0)) << what << " " << op_name(op);
    // The callee and the first result are taken before the loop, as the reference for the address
    // comparisons after it.
    zv_pointer callee = opt1(form), first = zv_eval(sc, form, e);
    auto free_before = sc->free_heap_top;
    int64_t depth = stack_depth(sc);
    for (int i = 0; i < 200; i++) EXPECT_EQ(zv_eval(sc, form, e), first) << what;
    EXPECT_EQ(sc->free_heap_top, free_before) << what;
    EXPECT_EQ(stack_depth(sc), depth) << what;
    EXPECT_EQ(optimize_op(form), op) << what;
    EXPECT_EQ(opt1(form), callee) << what;
    /* the checked twin's check passes, chooser variants included */
    bool cl = std::string(op_name(op)).find("h_cl_") == 0;
    // The two groups have different checks, and the cl one is the stricter, so the name's prefix
    // decides which applies.
    EXPECT_TRUE(cl ? cl_function_is_ok(sc, form) : c_function_is_ok(sc, form)) << what;
  }
}

/* Arguments computed in any order a shape fixes, with allocation and nested
 * evaluations between them, all reach the function intact. */
TEST_F(CCalls, FxValuesSurviveLaterArguments) {
  struct OrderCase {
    opcode_t op;
    // order is the written text of the logged arguments, joined in the order they are computed.
    // Plain symbols do not appear: (list y (list z)) logs just (list z).
    const char *text, *order;
  } cases[] = {
      {HOP_SAFE_C_AA, "(list (list y) (list z))", "(list y)(list z)"},
      {HOP_SAFE_C_SA, "(list y (list z))", "(list z)"},
      {HOP_SAFE_C_AAA, "(list (list y) (list z) (list y))", "(list y)(list z)(list y)"},
      {HOP_SAFE_C_4A, "(list (list 1) (list 2) (list 3) (list 4))", "(list 1)(list 2)(list 3)(list 4)"},
      {HOP_SAFE_C_SAA, "(list y (list 1) (list 2))", "(list 1)(list 2)"},
      {HOP_SAFE_C_NA, "(list (list 1) (list 2) (list 3) (list 4) (list 5))", "(list 1)(list 2)(list 3)(list 4)(list 5)"},
      {HOP_C_AA, "(keep-list (list 1) (list 2))", "(list 1)(list 2)"},
  };
  for (const OrderCase &c : cases) {
    zv_pointer form = probe(c.text);
    plant(form, c.op);
    // Holders that carry fx_leaf are skipped; replacing them would add symbols to the log.
    for (zv_pointer h = cdr(form); is_pair(h); h = cdr(h))
      if (has_flag(h, T_HAS_FX) && fx_proc(h) == fx_eval) set_opt2(h, reinterpret_cast<zv_pointer>(fx_logged));
    // Clears the text of the previous case, and the single run that follows leaves exactly one
    // pass in the log.
    fx_log.clear();
    EXPECT_EQ(run(), general_result) << c.text;
    EXPECT_EQ(fx_log, c.order) << c.text;
  }
}

} // namespace
