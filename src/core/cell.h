/* The cell: one 64-bit type word and five words of per-type data.
 * This header defines the cell record, the type codes, the flag bits with their
 * names per type, the type-word accessors and the type-property tables. */
#ifndef ZV_CORE_CELL_H
#define ZV_CORE_CELL_H

#include <csetjmp>
#include <cstddef>
#include <cstdint>

#include "zv.h"
#include "core/types.h"
#include "core/shape_counts.h"

/* ---- type codes ---- */

/* The 49 cell type codes, in code order: X(code, name with article, bare name).
 * Range tests depend on the order (39-48 are the applicable function types). */
#define ZV_CELL_TYPES(X)                                                       \
  X(T_FREE, "a free cell", "free-cell")                                       \
  X(T_PAIR, "a pair", "pair")                                                 \
  X(T_NIL, "nil", "nil")                                                      \
  X(T_UNUSED, "the unused object", "#<unused>")                               \
  X(T_UNDEFINED, "an undefined object", "undefined")                          \
  X(T_UNSPECIFIED, "the unspecified object", "#<unspecified>")                \
  X(T_EOF, "the end-of-file object", "#<eof>")                                \
  X(T_BOOLEAN, "boolean", "boolean")                                          \
  X(T_CHARACTER, "a character", "character")                                  \
  X(T_SYNTAX, "syntactic", "syntax")                                          \
  X(T_SYMBOL, "a symbol", "symbol")                                           \
  X(T_INTEGER, "an integer", "integer")                                       \
  X(T_RATIO, "a ratio", "ratio")                                              \
  X(T_REAL, "a real", "real")                                                 \
  X(T_COMPLEX, "a complex number", "complex-number")                          \
  X(T_BIG_INTEGER, "a big integer", "big-integer")                            \
  X(T_BIG_RATIO, "a big ratio", "big-ratio")                                  \
  X(T_BIG_REAL, "a big real", "big-real")                                     \
  X(T_BIG_COMPLEX, "a big complex number", "big-complex-number")              \
  X(T_STRING, "a string", "string")                                           \
  X(T_C_OBJECT, "a c_object", "c-object")                                     \
  X(T_VECTOR, "a vector", "vector")                                           \
  X(T_INT_VECTOR, "an int-vector", "int-vector")                              \
  X(T_FLOAT_VECTOR, "a float-vector", "float-vector")                         \
  X(T_BYTE_VECTOR, "a byte-vector", "byte-vector")                            \
  X(T_CATCH, "a catch", "catch")                                              \
  X(T_DYNAMIC_WIND, "a dynamic-wind", "dynamic-wind")                         \
  X(T_HASH_TABLE, "a hash-table", "hash-table")                               \
  X(T_LET, "a let", "let")                                                    \
  X(T_ITERATOR, "an iterator", "iterator")                                    \
  X(T_STACK, "a stack", "stack")                                              \
  X(T_COUNTER, "an internal counter", "internal-counter")                     \
  X(T_SLOT, "a slot (variable binding)", "slot")                              \
  X(T_C_POINTER, "a c-pointer", "c-pointer")                                  \
  X(T_OUTPUT_PORT, "an output port", "output-port")                           \
  X(T_INPUT_PORT, "an input port", "input-port")                              \
  X(T_RANDOM_STATE, "a random-state", "random-state")                         \
  X(T_CONTINUATION, "a continuation", "continuation")                         \
  X(T_GOTO, "a goto (from call-with-exit)", "goto")                           \
  X(T_CLOSURE, "a function", "function")                                      \
  X(T_CLOSURE_STAR, "a function*", "function*")                               \
  X(T_MACRO, "a macro", "macro")                                              \
  X(T_MACRO_STAR, "a macro*", "macro*")                                       \
  X(T_BACRO, "a bacro", "bacro")                                              \
  X(T_BACRO_STAR, "a bacro*", "bacro*")                                       \
  X(T_C_MACRO, "a c-macro", "c-macro")                                        \
  X(T_C_FUNCTION_STAR, "a c-function*", "c-function*")                        \
  X(T_C_FUNCTION, "a c-function", "c-function")                               \
  X(T_C_RST_NO_REQ_FUNCTION, "a c-function", "c-function")

/* A code is the row's position in ZV_CELL_TYPES, so inserting or moving a row renumbers the rows
   after it. The uint8_t base matches type_field, the byte that holds the code. */
enum cell_type_t : uint8_t {
#define ZV_TYPE_ENUM(name, article, bare) name,
  ZV_CELL_TYPES(ZV_TYPE_ENUM)
#undef ZV_TYPE_ENUM
  NUM_TYPES
};
/* NUM_TYPES follows the last row: codes run from 0 to 48, which makes the count 49. It also sizes
   the tables indexed by type code. */
static_assert(NUM_TYPES == 49, "49 cell types");
static_assert(T_SYMBOL == 10 && T_STRING == 19 && T_LET == 28 && T_SLOT == 32, "type codes");
/* The function codes close the list, so tests such as type(p) >= T_C_MACRO or type(p) >
   T_C_FUNCTION_STAR need one comparison and no upper bound. A type added after them would pass
   those tests. */
static_assert(T_CLOSURE == 39 && T_C_FUNCTION == 47 && T_C_RST_NO_REQ_FUNCTION == 48, "type codes");

/* Type names, indexed by type code: "free-cell", "pair", ... and with their
 * indefinite article ("a pair", "an integer"). Constant data. */
extern const char *const type_names[NUM_TYPES];
/* The same index as type_names, so both arrays must follow the order of ZV_CELL_TYPES. */
extern const char *const type_names_with_article[NUM_TYPES];
/* The code's own name ("T_PAIR"), for debugging output. */
extern const char *const type_code_names[NUM_TYPES];

/* ---- the cell ---- */

typedef zv_pointer (*vector_getter_t)(zv_scheme *sc, zv_pointer vec, zv_int loc);
typedef zv_pointer (*vector_setter_t)(zv_scheme *sc, zv_pointer vec, zv_int loc, zv_pointer val);
typedef hash_entry_t *(*hash_check_t)(zv_scheme *sc, zv_pointer table, zv_pointer key);
typedef zv_int (*hash_map_t)(zv_scheme *sc, zv_pointer table, zv_pointer key);
typedef zv_pointer (*iterator_next_t)(zv_scheme *sc, zv_pointer iterator);

/* Progress of a dynamic-wind record. */
enum dwind_t : int32_t { DWIND_INIT = 0, DWIND_BODY = 1, DWIND_FINISH = 2 };

/* The type code in the low byte of the flag word says which member of the object union is live.
   Nothing checks this on access: reading through another member gives that type's bits, apart from
   the overlaps that the assertions below pin down on purpose. */
struct zv_cell {
  union {
    /* The views below overlay this word and assume a little-endian machine: type_field at offset 0
       is bits 0-7, and opt_choice at offset 4 is bits 32-47. */
    uint64_t flag;          /* the whole word, written in one store by constructors */
    /* Makes the mark test a comparison with zero instead of a 64-bit mask. */
    int64_t signed_flag;    /* bit 63 (gc-marked) is the sign */
    uint8_t type_field;     /* bits 0-7: the type code */
    /* One 16-bit load gives the type code together with flags 8-15, which allows a comparison such
       as the one with OPTIMIZED_PAIR_SFLAG. */
    uint16_t sflag;         /* bits 0-15: type code and flags 8-15 */
    struct {
      uint32_t unused_low_flag; /* bits 0-31 */
      uint16_t opt_choice;      /* bits 32-47: a code pair's operation */
      uint16_t high_flag;       /* bits 48-63 */
    } opts;
  } tf;

  /* Forty bytes, five words, shared by all types. A member that needs more would enlarge every
     cell and trip the size assertion after the struct. */
  union {
    union {
      zv_int integer_value;
      zv_double real_value;
      struct { zv_int numerator, denominator; } fraction_value;
      struct { zv_double rl, im; } complex_value;
    } number;

    /* The two unused words lie over the number itself, which takes at most two (numerator and
       denominator, or rl and im). The name can therefore be stored in the cell without disturbing
       the value. */
    struct {
      zv_int unused1, unused2;
      /* One length byte, at most 21 characters and the NUL make 23 bytes, which fits the 24 left
         after two words of value. */
      char name[24];          /* byte 0: length (<= 21), then the text, then NUL */
    } number_name;

    struct {
      port_t *port;
      uint8_t *data;
      zv_int size;
      zv_int point;
      block_t *block;
    } prt;

    /* Two bytes, padding, a 32-bit length, five bools and twelve bytes of name: 28 bytes with
       alignment, so the name lies inside the cell. */
    struct {
      uint8_t c, up_c;
      int32_t length;
      bool alpha_c, digit_c, space_c, upper_c, lower_c;
      char c_name[12];
    } chr;

    struct {
      void *c_pointer;
      zv_pointer c_type, info, weak1, weak2;
    } cptr;

    /* The vget and setv function pointers are kept per vector, so element access can go through
       the cell without a switch on the type code. */
    struct {
      zv_int length;
      /* One pointer with four readings. The vector's type code tells which applies, and the scale
         differs: index 3 is 24 bytes in for objects, ints and floats, but 3 bytes in for bytes. */
      union {
        zv_pointer *objects;
        zv_int *ints;
        zv_double *floats;
        uint8_t *bytes;
      } elements;
      block_t *block;
      vector_getter_t vget;
      /* Either a C setter or a cell is stored in this word, never both at once, so code that calls
         vset must know which one was put there. */
      union {
        vector_setter_t vset;
        zv_pointer fset;
      } setv;
    } vector;

    /* length, objects and block lie at the same offsets as in vector (8, 16 and 24). The words
       after them do not agree: top lies where a vector keeps vget, so a stack must not be read
       through the vector getter. */
    struct {
      zv_int length;
      zv_pointer *objects;
      block_t *block;
      int64_t top;
      int64_t flags;
    } stk;

    struct {
      zv_int mask;
      hash_entry_t **elements;
      hash_check_t hash_func;
      hash_map_t *loc;
      block_t *block;
    } hasher;

    /* next is the step function, and it alone knows how the two unions are to be read. Replacing
       next without setting lc and lw to match would make it take an index for a pointer or the
       reverse. */
    struct {
      zv_pointer obj, cur;
      union { zv_int loc; zv_pointer lcur; } lc;
      union { zv_int len; zv_pointer slow; hash_entry_t *hcur; } lw;
      iterator_next_t next;
    } iter;

    /* The function and its arity counts are held in the cell, so a call can check and run without
       following c_proc. The less used data stays in the record outside the heap. */
    struct {
      c_proc_t *c_proc;
      zv_function ff;
      zv_int required_args, optional_args, all_args;
    } fnc;

    /* car and cdr are the pair proper. The other three words are caches for code pairs, and each
       has a single slot, so storing a new value drops what was cached there. */
    struct {
      zv_pointer car, cdr, opt1;
      union { zv_pointer opt2; zv_int n; } o2;
      /* opt3, n and opt_type share one word. Writing opt_type changes a single byte of it, which
         destroys a pointer stored as opt3. */
      union { zv_pointer opt3; zv_int n; uint8_t opt_type; } o3;
    } cons;

    /* A view of a pair whose car and cdr keep their place while the three cache words hold other
       data: hash over opt1, fstr over opt2, location over opt3. Storing any of those opts in such
       a pair overwrites the matching field. */
    struct {
      zv_pointer unused_car, unused_cdr;
      uint64_t hash;
      const char *fstr;
      uint64_t location;
    } sym_cons;

    /* Four pointers and two 32-bit numbers fill the five words exactly, so another field would
       have to share one of these. */
    struct {
      zv_pointer args, body, env, setter;
      int32_t arity;
      uint32_t own_let_depth; /* stack depth of the last call that refilled a safe closure's own let */
    } func;

    struct {
      zv_int length;
      char *svalue;
      uint64_t hash;
      block_t *block;
      block_t *gensym_block;
    } string;

    /* Three pointers, a 64-bit id and two 32-bit numbers use up all forty bytes. */
    struct {
      zv_pointer name, global_slot, local_slot;
      int64_t id;
      uint32_t ctr, tag;
    } sym;

    struct {
      zv_pointer symbol;
      opcode_t op;
      int32_t min_args, max_args;
      zv_pointer documentation;
    } syn;

    struct {
      zv_pointer sym, val, nxt, pending_value, expr;
    } slt;

    /* id sits at offset 24 of the cell, the offset that unq.unused_let_id keeps for (), so a let
       chain can be followed to its end and the id read there before any type test. */
    struct {
      zv_pointer slots, nxt;
      int64_t id;
      /* One of four uses at a time, in the last two words. A let that stores its function with
         line and file has no room for dox1 and dox2; writing one form over another loses the
         first. */
      union {
        struct { zv_pointer function; uint32_t line, file; } efnc;
        struct { zv_pointer dox1, dox2; } dox;
        struct { uint64_t op_stack_loc, goto_loc; } ctall;
        zv_int key;
      } edat;
    } envr;

    /* The layout of (). Its first two words line up with a pair's car and cdr and its third with a
       let's id, so car, cdr and id can be read from it without testing for the end first. */
    struct {
      zv_pointer car, cdr;
      int64_t unused_let_id;
      const char *name;
      zv_int len;
    } unq;

    struct {
      const char *name;
      zv_int len;
    } undef;

    struct {
      const char *name;
      zv_int len;
    } eof;

    struct {
      zv_pointer result, list, env, slots;
      uint64_t cap;
    } ctr;

    struct {
      uint64_t seed, carry;
    } rng;

    /* type is the index of the type record in c_object_types, not a cell type code. The cell
       carries its own interpreter, which lets mark_c_object work from the cell alone. */
    struct {
      zv_int type;
      void *value;
      zv_pointer e;
      zv_scheme *sc;
    } c_obj;

    struct {
      block_t *block;
      zv_pointer stack, op_stack;
      zv_pointer *stack_start, *stack_end;
    } cwcc;

    /* goto_loc comes before op_stack_loc here and in rcatch, but after it in envr.edat.ctall, so
       copy these by name and not as a block. */
    struct {
      uint64_t goto_loc, op_stack_loc;
      bool active;
      zv_pointer name;
    } rexit;

    struct {
      uint64_t goto_loc, op_stack_loc;
      zv_pointer tag, handler;
      /* Held by pointer because a jump buffer is much larger than the room left in a cell. The
         buffer has to outlive every jump made through it. */
      sigjmp_buf *cstack;
    } rcatch;

    struct {
      zv_pointer in, out, body;
      dwind_t state;
    } winder;
  } object;
};

/* A cell that refills a heap position whose former cell was made permanent;
 * it carries the heap index it occupies. */
struct zv_big_cell {
  /* The ordinary cell comes first, so a pointer to the big cell is also a valid cell pointer. The
     index lies beyond the 48 bytes and may be read only from a cell known to have been allocated
     this way. */
  zv_cell cell;
  int64_t big_hloc;
};

/* 8 bytes of type word and 5 words of 8 bytes. */
static_assert(sizeof(zv_cell) == 48, "a cell is 48 bytes");
/* With the type word at 0, the five data words start at offsets 8, 16, 24, 32 and 40, the numbers
   used in the assertions that follow. */
static_assert(offsetof(zv_cell, object) == 8, "the union follows the type word");
static_assert(offsetof(zv_cell, object.cons.car) == 8 && offsetof(zv_cell, object.cons.cdr) == 16, "pair layout");
static_assert(offsetof(zv_cell, object.unq.car) == offsetof(zv_cell, object.cons.car), "() reads as a pair");
static_assert(offsetof(zv_cell, object.unq.cdr) == offsetof(zv_cell, object.cons.cdr), "() reads as a pair");
static_assert(offsetof(zv_cell, object.unq.unused_let_id) == offsetof(zv_cell, object.envr.id), "() reads as a let");
/* The hash of a sym_cons pair and opt1 are one word, at offset 24. */
static_assert(offsetof(zv_cell, object.sym_cons.hash) == offsetof(zv_cell, object.cons.opt1), "bucket pair view");
/* 8 bytes of type word and 16 of value put the name at 24; earlier it would overwrite the
   denominator or the imaginary part. */
static_assert(offsetof(zv_cell, object.number_name.name) == 24, "number name after the value");
/* Checks that the halfword views sit at bits 32 and 48, in line with OPT_CHOICE_SHIFT and with the
   flags numbered from 48. */
static_assert(offsetof(zv_cell, tf.opts.opt_choice) == 4 && offsetof(zv_cell, tf.opts.high_flag) == 6, "type word views");
static_assert(offsetof(zv_cell, object.stk.top) == 32 && offsetof(zv_cell, object.vector.block) == 24, "stack and vector");
static_assert(offsetof(zv_big_cell, big_hloc) == 48, "big cell");

/* ---- flag bits ---- */

/* Bit masks of the type word. One bit means different things on different
 * types; each name below is the flag's name on the types listed in
 * cell_flag_names (types_table.cpp). */
constexpr uint64_t bit(int n) { return uint64_t(1) << n; }

/* Many names share a bit, so a flag test means something only once the type is known: bit 18 is
   T_LINE_NUMBER on a pair but T_SIMPLE_DEFAULTS on a C function*. Bits 0-7 are the type code and
   32-47 the operation, so no flag may use them. Each remaining bit has at least one name, so a new
   flag has to share one, with a name that cannot occur on the same type. */
#define ZV_FLAG_BITS(X)                                                        \
  X(T_CLOSURE_MULTIFORM, 8)                                                   \
  X(T_SYNTACTIC, 9)                                                           \
  X(T_SIMPLE_ARGS, 10)                                                        \
  X(T_IN_USE, 10)                                                             \
  X(T_CLOSURE_ONE_FORM, 10)                                                   \
  X(T_OPTIMIZED, 11)                                                          \
  X(T_SCOPE_SAFE, 11)                                                         \
  X(T_SAFE_CLOSURE, 12)                                                       \
  X(T_DONT_EVAL_ARGS, 13)                                                     \
  X(T_EXPANSION, 14)                                                          \
  X(T_VALUES, 15)                                                             \
  X(T_MATCHED, 15)                                                            \
  X(T_UNSAFE_DO, 16)                                                          \
  X(T_GLOBAL, 16)                                                             \
  X(T_DOX_SLOT1, 16)                                                          \
  X(T_COLLECTED, 17)                                                          \
  X(T_LINE_NUMBER, 18)                                                        \
  X(T_HAS_SETTER, 18)                                                         \
  X(T_WITH_LET, 18)                                                           \
  X(T_LOADER_PORT, 18)                                                        \
  X(T_SIMPLE_DEFAULTS, 18)                                                    \
  X(T_SHARED, 19)                                                             \
  X(T_HIGH_C, 20)                                                             \
  X(T_LOCAL, 20)                                                              \
  X(T_SAFE_PROCEDURE, 21)                                                     \
  X(T_CHECKED, 22)                                                            \
  X(T_ALL_INTEGER, 22)                                                        \
  X(T_UNSAFELY_OPT, 23)                                                       \
  X(T_NO_FLOAT_OPT, 23)                                                       \
  X(T_CLEAN_SYMBOL, 23)                                                       \
  X(T_DOX_SLOT2, 23)                                                          \
  X(T_HAS_STEPPER, 23)                                                        \
  X(T_IMMUTABLE, 24)                                                          \
  X(T_ALLOW_OTHER_KEYS, 25)                                                   \
  X(T_NO_INT_OPT, 25)                                                         \
  X(T_SETTER, 25)                                                             \
  X(T_HAS_EXPRESSION, 25)                                                     \
  X(T_HEAP_REMOVED, 25)                                                       \
  X(T_NO_OPT, 26)                                                             \
  X(T_HAS_KEYWORD, 26)                                                        \
  X(T_MUTABLE, 26)                                                            \
  X(T_LET_REF_FALLBACK, 26)                                                   \
  X(T_MARK_SEQUENCE, 26)                                                      \
  X(T_STEP_END, 26)                                                           \
  X(T_DIRECT_OPT, 27)                                                         \
  X(T_ALL_FLOAT, 27)                                                          \
  X(T_PRINT_NAME, 27)                                                         \
  X(T_WEAK_HASH, 27)                                                          \
  X(T_SET_FALLBACK, 27)                                                       \
  X(T_SAFE_STEPPER, 27)                                                       \
  X(T_PAIR_MACRO_SET, 27)                                                     \
  X(T_MAYBE_SAFE, 27)                                                         \
  X(T_COPY_ARGS, 28)                                                          \
  X(T_FX_TREED, 29)                                                           \
  X(T_GENSYM, 29)                                                             \
  X(T_DOCUMENTED, 29)                                                         \
  X(T_SUBVECTOR, 29)                                                          \
  X(T_HASH_CHOSEN, 29)                                                        \
  X(T_FUNCLET, 29)                                                            \
  X(T_HAS_PENDING_VALUE, 29)                                                  \
  X(T_CLOSURE_UNKNOPT, 29)                                                    \
  X(T_HAS_METHODS, 30)                                                        \
  X(T_STEP_END_OK, 31)                                                        \
  X(T_SET_IMPLICIT_OK, 31)                                                    \
  X(T_ITER_OK, 31)                                                            \
  X(T_IN_ROOTLET, 31)                                                         \
  X(T_BOOL_FUNCTION, 31)                                                      \
  X(T_DEFERRED_BINDING, 31)                                                   \
  X(T_INT_OPTABLE, 48)                                                        \
  X(T_POSSIBLY_CONSTANT, 48)                                                  \
  X(T_HAS_VALUE_TYPE, 48)                                                     \
  X(T_HAS_LET_ARG, 48)                                                        \
  X(T_NO_DEFAULTS, 49)                                                        \
  X(T_TYPED_VECTOR, 49)                                                       \
  X(T_TYPED_HASH_TABLE, 49)                                                   \
  X(T_HAS_LET_FILE, 49)                                                       \
  X(T_REST_SLOT, 49)                                                          \
  X(T_HAS_BOOL_SETTER, 49)                                                    \
  X(T_HAS_FX, 50)                                                             \
  X(T_SYNTAX_DEFINER, 50)                                                     \
  X(T_DEFINER, 50)                                                            \
  X(T_HAS_KEY_TYPE, 50)                                                       \
  X(T_MACLET, 50)                                                             \
  X(T_WEAK_HASH_ITERATOR, 50)                                                 \
  X(T_SLOT_DEFAULTS, 50)                                                      \
  X(T_FUNC_DEFINER, 50)                                                       \
  X(T_TREE_COLLECTED, 51)                                                     \
  X(T_BINDER, 51)                                                             \
  X(T_SIMPLE_VALUES, 51)                                                      \
  X(T_SAFE_ARGS, 51)                                                          \
  X(T_UNCOUNTED, 51)                                                          \
  X(T_VERY_SAFE_CLOSURE, 52)                                                  \
  X(T_BAFFLE_LET, 52)                                                         \
  X(T_CYCLIC, 53)                                                             \
  X(T_CYCLIC_SET, 54)                                                         \
  X(T_FX_TREEABLE, 55)                                                        \
  X(T_KEYWORD, 55)                                                            \
  X(T_FLOAT_OPTABLE, 56)                                                      \
  X(T_SAFE_SETTER, 56)                                                        \
  X(T_SIMPLE_ELEMENTS, 56)                                                    \
  X(T_SIMPLE_KEYS, 56)                                                        \
  X(T_FUNCTION_SIMPLE_ELEMENTS, 56)                                           \
  X(T_OPT1_FUNC_LISTED, 57)                                                   \
  X(T_CASE_KEY, 57)                                                           \
  X(T_HAS_GX, 58)                                                             \
  X(T_UNKNOPT, 59)                                                            \
  X(T_SAFETY_CHECKED, 60)                                                     \
  X(T_HAS_FN, 61)                                                             \
  X(T_UNHEAP, 62)                                                             \
  X(T_GC_MARK, 63)

/* Each row becomes a mask, not a bit number: T_OPTIMIZED, bit 11, is 0x800. */
#define ZV_FLAG_CONST(name, n) constexpr uint64_t name = bit(n);
ZV_FLAG_BITS(ZV_FLAG_CONST)
#undef ZV_FLAG_CONST

/* On closures, bits 8 and 10 together mean "one form that has an fx function". */
constexpr uint64_t T_ONE_FORM_FX_ARG = T_CLOSURE_MULTIFORM | T_CLOSURE_ONE_FORM;
/* The low byte of the word. Combining a flag word with another type code needs this part cleared
   first, since or-ing two codes gives a third one: 1 | 10 is 11, an integer. */
constexpr uint64_t TYPE_MASK = 0xff;
/* The operation lies in the middle of the word: operation 5 reads as 0x0000000500000000, and the
   mask is 0x0000ffff00000000. */
constexpr int OPT_CHOICE_SHIFT = 32;
constexpr uint64_t OPT_CHOICE_MASK = uint64_t(0xffff) << OPT_CHOICE_SHIFT;
/* The low halfword of a pair carrying only `optimized` among bits 8-15. */
constexpr uint16_t OPTIMIZED_PAIR_SFLAG = T_PAIR | T_OPTIMIZED;
/* 0x0001 for the pair code and 0x0800 for bit 11. Comparing the whole halfword tests both at once
   and also rejects any other flag in bits 8-15: with T_SYNTACTIC added the value is 0x0A01 and the
   match fails. */
static_assert(OPTIMIZED_PAIR_SFLAG == 0x0801, "optimized pair halfword");
/* Type words of permanent immutable cells. */
static_assert((T_PAIR | T_IMMUTABLE | T_UNHEAP) == 0x4000000001000001ULL, "permanent pair word");
/* 0x0B is type code 11, 0x01000000 is bit 24 and the leading 4 is bit 62. Moving T_INTEGER or
   either flag breaks this check, a reminder to look for code that relies on the literal word. */
static_assert((T_INTEGER | T_IMMUTABLE | T_UNHEAP) == 0x400000000100000BULL, "permanent integer word");

/* The printed names of the flag bits. Each entry gives a bit, the set of
 * type codes on which it has that name (bit i of `types` = type code i), and
 * the name; `special` marks the entries with an extra rule (see
 * cell_flag_name). The table is constant data. */
enum flag_rule_t : uint8_t {
  /* The entry applies on the types in its mask and nowhere else. */
  FLAG_RULE_NONE,
  FLAG_RULE_NOT_KEYWORD,        /* symbols: only when the symbol is not a keyword */
  FLAG_RULE_OR_HAS_METHODS,     /* also on any cell carrying has-methods */
  FLAG_RULE_SAFE_C_OBJECT,      /* also on C objects carrying safe-procedure */
  FLAG_RULE_ONE_FORM_FX,        /* closures: bit 8 reads differently when bit 10 is set */
};
/* Several entries may give the same bit, one for each group of types on which it has a different
   name, so a lookup has to match both bit and type. */
struct cell_flag_name_t {
  uint8_t bit;
  flag_rule_t rule;
  /* 49 codes fit in the 64 bits. A name used on pairs (code 1) and symbols (code 10) has the mask
     0x402. */
  uint64_t types;
  const char *name;
};
/* Declared without a size, so sizeof does not work on it outside the defining file; loops take
   their bound from cell_flag_names_count. */
extern const cell_flag_name_t cell_flag_names[];
extern const int cell_flag_names_count;
/* The name of flag bit `n` as it applies to cell p, or null when the bit has
 * no meaning on p's type. */
const char *cell_flag_name(zv_pointer p, int n);

/* ---- type-word accessors ---- */

inline cell_type_t type(zv_pointer p) { return cell_type_t(p->tf.type_field); }
/* Gives the word as it stands, with the mark and the operation, so two cells of the same type
   seldom compare equal by it. */
inline uint64_t full_type(zv_pointer p) { return p->tf.flag; }
/* Replaces everything: the type code, the operation and each flag, among them T_GC_MARK and
   T_UNHEAP. Use set_flag to change one property of a live cell; a word written here must include
   whatever is to survive. */
inline void set_full_type(zv_pointer p, uint64_t f) { p->tf.flag = f; }
/* Bits 0-15 only; flags from bit 16 up cannot be seen in the result. */
inline uint16_t low_type_bits(zv_pointer p) { return p->tf.sflag; }
/* Flags appear here shifted down by 48: T_HAS_FX, bit 50, is 0x0004 in this halfword, so the
   64-bit constants cannot be applied to it directly. */
inline uint16_t high_flags(zv_pointer p) { return p->tf.opts.high_flag; }

/* True when at least one bit of f is set. For a mask of several bits, such as T_ONE_FORM_FX_ARG
   (0x500), this does not show that all are present; that needs (full_type(p) & f) == f. */
inline bool has_flag(zv_pointer p, uint64_t f) { return (p->tf.flag & f) != 0; }
inline void set_flag(zv_pointer p, uint64_t f) { p->tf.flag |= f; }
/* A mask that includes TYPE_MASK bits would also change the cell's type, so f should hold flags
   only. */
inline void clear_flag(zv_pointer p, uint64_t f) { p->tf.flag &= ~f; }

inline opcode_t optimize_op(zv_pointer p) { return opcode_t(p->tf.opts.opt_choice); }
/* Writes the 16-bit view, which leaves the type code and all flags as they were. */
inline void set_optimize_op(zv_pointer p, opcode_t op) {
#ifdef ZV_SHAPE_COUNTS
  /* Counted on each store, even when the new operation equals the old one. */
  shape_count_op(unsigned(op));
#endif
  /* The cast keeps 16 bits, so operation codes have to stay below 65536 for optimize_op to give
     back what was stored. */
  p->tf.opts.opt_choice = uint16_t(op);
}

/* The collector's mark: bit 63, tested as the sign of the word. */
inline bool is_marked(zv_pointer p) { return p->tf.signed_flag < 0; }
/* Marking touches one bit, so type, flags and operation stay readable during a collection. */
inline void set_mark(zv_pointer p) { p->tf.flag |= T_GC_MARK; }
inline void clear_mark(zv_pointer p) { p->tf.flag &= ~T_GC_MARK; }

/* Bit 24 has a single name in ZV_FLAG_BITS, so this needs no type test. The same holds for
   T_UNHEAP, T_COLLECTED and T_HAS_METHODS below. */
inline bool is_immutable(zv_pointer p) { return has_flag(p, T_IMMUTABLE); }
inline void set_immutable(zv_pointer p) { set_flag(p, T_IMMUTABLE); }
inline bool is_unheap(zv_pointer p) { return has_flag(p, T_UNHEAP); }
/* The exact opposite of is_unheap: a cell counts as in the heap unless T_UNHEAP was set on it, so
   a permanent cell built without that flag would be taken for a heap cell. */
inline bool in_heap(zv_pointer p) { return !has_flag(p, T_UNHEAP); }
inline void set_unheap(zv_pointer p) { set_flag(p, T_UNHEAP); }
/* collected: p is listed in the shared-structure table of the walk under
 * way (the printer's labels of shared and cyclic parts, equal?'s cycle
 * check); new_shared_info clears it on the last walk's objects. The garbage
 * collector does not use it. */
inline bool is_collected(zv_pointer p) { return has_flag(p, T_COLLECTED); }
inline void set_collected(zv_pointer p) { set_flag(p, T_COLLECTED); }
inline bool has_methods(zv_pointer p) { return has_flag(p, T_HAS_METHODS); }
inline void set_has_methods(zv_pointer p) { set_flag(p, T_HAS_METHODS); }

/* ---- per-type predicates and raw field access ---- */

inline bool is_pair(zv_pointer p) { return type(p) == T_PAIR; }
/* A values list carrying the multiple-values mark: several values. */
inline bool is_multiple_value(zv_pointer p) { return is_pair(p) && has_flag(p, T_VALUES); }
/* Tests the type code, so it needs no interpreter to compare with. */
inline bool is_null(zv_pointer p) { return type(p) == T_NIL; }
inline bool is_symbol(zv_pointer p) { return type(p) == T_SYMBOL; }
inline bool is_string(zv_pointer p) { return type(p) == T_STRING; }
inline bool is_let(zv_pointer p) { return type(p) == T_LET; }
inline bool is_slot(zv_pointer p) { return type(p) == T_SLOT; }
/* Excludes int, float and byte vectors, whose elements are not cell pointers and must not be read
   through elements.objects. */
inline bool is_normal_vector(zv_pointer p) { return type(p) == T_VECTOR; }
inline bool is_hash_table(zv_pointer p) { return type(p) == T_HASH_TABLE; }
inline bool is_c_object(zv_pointer p) { return type(p) == T_C_OBJECT; }
/* Machine-word integers only; a T_BIG_INTEGER cell fails, so number.integer_value may be read
   after this test. */
inline bool is_integer(zv_pointer p) { return type(p) == T_INTEGER; }
/* A plain C function (codes 47 and 48). */
inline bool is_plain_c_function(zv_pointer p) { return type(p) > T_C_FUNCTION_STAR; }

/* Raw pair fields: no type test. */
inline zv_pointer car(zv_pointer p) { return p->object.cons.car; }
/* Also works on (), whose second word is placed to answer it. On any other type the result is some
   unrelated field. */
inline zv_pointer cdr(zv_pointer p) { return p->object.cons.cdr; }
/* Neither the type nor T_IMMUTABLE is looked at. A caller acting for user code has to refuse
   immutable pairs before it gets here. */
inline void set_car(zv_pointer p, zv_pointer v) { p->object.cons.car = v; }
inline void set_cdr(zv_pointer p, zv_pointer v) { p->object.cons.cdr = v; }

/* Cached fields of a code pair. */
inline zv_pointer opt1(zv_pointer p) { return p->object.cons.opt1; }
inline void set_opt1(zv_pointer p, zv_pointer x) { p->object.cons.opt1 = x; }
/* The same word may hold a cell, a number n or an fx function. Check T_HAS_FX on a code pair
   before treating the result as a cell. */
inline zv_pointer opt2(zv_pointer p) { return p->object.cons.o2.opt2; }
/* Leaves the flags alone. Storing a cell in a holder that still carries T_HAS_FX would make
   fx_call jump to that cell's address, so the flag has to be cleared by whoever replaces the
   function. */
inline void set_opt2(zv_pointer p, zv_pointer x) {
#ifdef ZV_SHAPE_COUNTS
  /* Sees the word before it is stored, whether it is a cell or a function pointer passed in by
     set_fx_proc. */
  shape_count_word(x);
#endif
  p->object.cons.o2.opt2 = x;
}
/* While T_LINE_NUMBER is set this word is a source location, not a cell pointer, so the flag has
   to be tested before the result is followed. */
inline zv_pointer opt3(zv_pointer p) { return p->object.cons.o3.opt3; }
/* opt3 otherwise holds the form's source location: storing clears the mark. */
inline void set_opt3(zv_pointer p, zv_pointer x) {
  p->object.cons.o3.opt3 = x;
  /* Without this a later reader would take the stored pointer for a location. The location itself
     is lost, so save it first if it is still needed. */
  clear_flag(p, T_LINE_NUMBER);
}

/* An expression's fx function, kept in opt2 of its holder (the pair whose
 * car is the expression) while the holder carries has-fx. */
inline zv_function fx_proc(zv_pointer holder) { return reinterpret_cast<zv_function>(opt2(holder)); }
/* Goes through opt2, so any cell cached there is replaced. The function must accept the holder's
   car, since that is what fx_call passes. */
inline void set_fx_proc(zv_pointer holder, zv_function f) {
  set_opt2(holder, reinterpret_cast<zv_pointer>(f));
  /* Set together with the store, so that the flag vouches for a function in opt2. Bit 50 has other
     names on other types, so holder must be a pair. */
  set_flag(holder, T_HAS_FX);
}
/* The function receives the expression itself, not its holder. T_HAS_FX is not tested here: on a
   holder without it, opt2 would be called whatever it contains. */
inline zv_pointer fx_call(zv_scheme *sc, zv_pointer holder) { return fx_proc(holder)(sc, car(holder)); }

/* Symbol flags that mean something only on non-keywords are read through
 * has_flag after testing is_keyword where it matters. */
inline bool is_keyword(zv_pointer p) { return type(p) == T_SYMBOL && has_flag(p, T_KEYWORD); }
/* The type test is needed because bit 29 has other meanings elsewhere, such as T_SUBVECTOR and
   T_FX_TREED. Bit 55, read by is_keyword, is shared with T_FX_TREEABLE in the same way. */
inline bool is_gensym(zv_pointer p) { return type(p) == T_SYMBOL && has_flag(p, T_GENSYM); }

/* ---- type-property tables ---- */

/* Fifteen process-wide tables of 49 booleans indexed by type code, filled
 * once by init_types() under the start-up lock and only read afterwards. */
#define ZV_TYPE_PROPERTY_TABLES(X)                                             \
  X(t_number_p)                                                               \
  X(t_rational_p)                                                             \
  X(t_small_real_p)                                                           \
  X(t_real_p)                                                                 \
  X(t_big_number_p)                                                           \
  X(t_structure_p)                                                            \
  X(t_sequence_p)                                                             \
  X(t_mappable_p)                                                             \
  X(t_vector_p)                                                               \
  X(t_applicable_p)                                                           \
  X(t_procedure_p)                                                            \
  X(t_any_macro_p)                                                            \
  X(t_any_closure_p)                                                          \
  X(t_has_closure_let)                                                        \
  X(t_simple_p)

/* Only declares the arrays; each name in the list also needs a definition, and its entries have to
   be filled by init_types. */
#define ZV_TYPE_TABLE_DECL(name) extern bool name[NUM_TYPES];
ZV_TYPE_PROPERTY_TABLES(ZV_TYPE_TABLE_DECL)
#undef ZV_TYPE_TABLE_DECL

/* Fills the fifteen type-property tables; idempotent. */
void init_types(void);

/* One load from a table in place of a chain of comparisons, since the types concerned need not
   have adjacent codes. The type byte is used as an index unchecked, so p must be a real cell with
   a code below 49, and init_types must have run. */
inline bool is_number(zv_pointer p) { return t_number_p[type(p)]; }
/* Unlike is_normal_vector this goes by the table, so a true result does not tell which member of
   elements to use; test the type code for that. */
inline bool is_any_vector(zv_pointer p) { return t_vector_p[type(p)]; }
inline bool is_any_macro(zv_pointer p) { return t_any_macro_p[type(p)]; }
inline bool is_any_closure(zv_pointer p) { return t_any_closure_p[type(p)]; }
/* Ask this before reading func.env: on other types that word belongs to a different member of the
   union. */
inline bool has_closure_let(zv_pointer p) { return t_has_closure_let[type(p)]; }

#endif
