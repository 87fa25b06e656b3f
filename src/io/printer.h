/* The printer: printer modes, the per-type writer table, the shared-structure
 * record and its walk, the object writer with its label protocol, the
 * recycled format ports, and the output built-ins (write, display, newline,
 * object->string, cyclic-sequences).
 *
 * Process start-up calls init_printer_tables once (writer table, description
 * strings); zv_init calls init_circle_info, and zv_free calls free_circle_info. */
#ifndef ZV_IO_PRINTER_H
#define ZV_IO_PRINTER_H

#include <stdint.h>

#include "core/blocks.h"
#include "core/cell.h"
#include "core/scheme.h"

/* ---- printer modes and the writer table ---- */

/* How a value is written. P_KEY writes symbols as keywords (the let writers),
 * P_CODE writes them quoted (format's ~$). */
enum use_write_t : uint8_t { P_DISPLAY = 0, P_WRITE = 1, P_READABLE = 2, P_KEY = 3, P_CODE = 4 };

/* A writer: writes obj on port in the given mode; ci is the shared-structure
 * record of the write in progress, or null when nothing is labelled. */
typedef void (*display_function_t)(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write,
                                   shared_info_t *ci);

/* The writer of each type code (256 entries). The table is complete from
 * the start; init_display_functions sets it again to its start entries. */
extern display_function_t *const display_functions;
void init_display_functions(void);

/* Process start-up, under the start-up lock: the writer table and the
 * printer's description strings. */
void init_printer_tables(void);

/* Objects that can hold a cycle: the structure types, except a normal vector
 * whose elements hold nothing structured. */
inline bool is_structured(zv_pointer p) {
  return t_structure_p[type(p)] && !(type(p) == T_VECTOR && has_flag(p, T_SIMPLE_ELEMENTS));
}

/* ---- the shared-structure record ---- */

struct walk_frame_t;   /* a step of the shared-structure walk (printer.cpp) */
struct print_frame_t;  /* a container being written (printer.cpp) */

/* One per interpreter (circle_info). objs/refs/defined are the record proper;
 * the rest are its look-up index and the explicit stacks of the walk and of
 * the writers, so that neither recurses on the machine stack for nested
 * lists and vectors. */
struct shared_info_t {
  zv_pointer *objs;        /* objects of the walk; afterwards only the labelled ones */
  int32_t size;            /* capacity of objs and refs (8 at start, doubles) */
  int32_t top;             /* objects in objs */
  int32_t ref;             /* last label handed out */
  int32_t size2;           /* size - 2 */
  bool has_hits;           /* the walk handed out a label */
  int32_t *refs;           /* label of objs[i]: 0 none, n > 0 not yet printed, -n printed */
  zv_pointer cycle_port;   /* readable fix-up statements, or #f */
  zv_pointer init_port;    /* readable initialisation statements, or #f */
  zv_int cycle_loc;        /* protection slot of cycle_port */
  zv_int init_loc;         /* protection slot of init_port */
  bool *defined;           /* per label (0 .. size): its readable variable is bound */

  zv_scheme *sc;           /* the interpreter that owns the record */
  block_t *objs_block, *refs_block, *defined_block, *index_block;
  /* object -> position in objs: open addressing over (stamp, position) pairs;
   * entries from an older stamp count as empty, so a reset is O(1). */
  struct { uint32_t stamp; int32_t pos; } *index;
  uint32_t index_mask;     /* capacity - 1 */
  uint32_t index_stamp;
  int32_t indexed;         /* objs[0 .. indexed) are in the index */

  walk_frame_t *walk;      /* explicit stack of the walk */
  int32_t walk_size, walk_top;
  block_t *walk_block;
  /* explicit stack of the writers, in chunks of PRINT_FRAME_CHUNK frames so
   * that a frame never moves while it is live */
  block_t **frame_chunks;
  int32_t frame_chunks_count, frame_chunks_cap;
  int32_t frames_top;
  block_t *frame_chunks_block;

  /* Printer state that a write changes for a while and an error must give
   * back (printer_reset_after_error): the print-length saved when readable
   * closure bodies raise it, the openlets switch saved when readable output
   * turns methods off, and the open objects whose has-methods flag is off
   * while their own print method runs (marked by the collector). */
  zv_int saved_print_length;
  int32_t print_length_raised;   /* nesting of raises; 0: print_length is the user's */
  bool saved_openlets;
  int32_t openlets_cleared;      /* nesting of readable writes; 0: has_openlets is the user's */
  zv_pointer *method_objs;
  int32_t method_objs_top, method_objs_size;
};

/* Makes sc->circle_info (8 entries, ports #f); free_circle_info releases it. */
void init_circle_info(zv_scheme *sc);
void free_circle_info(zv_scheme *sc);

/* circle_info reset for a new walk (flags of the last walk's objects cleared). */
shared_info_t *new_shared_info(zv_scheme *sc);
/* Doubles the capacity. */
void enlarge_shared_info(shared_info_t *ci);
/* Appends obj with label ref (0 for none), growing when full; the equality
 * predicates use the record this way as a map from objects to numbers. */
void add_shared_info_entry(shared_info_t *ci, zv_pointer obj, int32_t ref);
/* Walks x for objects met again while still being walked; circle_info
 * holding the labelled objects, or null when nothing needs a label.
 * stop_at_print_length is false only for readable output and cyclic-sequences. */
shared_info_t *make_shared_info(zv_scheme *sc, zv_pointer x, bool stop_at_print_length);
/* The walk itself: x holds a cycle or leads to one. */
bool collect_shared_info(zv_scheme *sc, shared_info_t *ci, zv_pointer x, bool stop_at_print_length);
/* The same for the elements of a vector. */
bool collect_vector_info(zv_scheme *sc, shared_info_t *ci, zv_pointer x, bool stop_at_print_length);
/* Labels x (already in objs) unless it has a label, and sets its cyclic flag. */
void check_collected(zv_pointer x, shared_info_t *ci);
/* Signed label of p: 0 when p lacks the collected flag or has no label. */
int32_t peek_shared_ref(shared_info_t *ci, zv_pointer p);
/* The same without the flag test (0 when p is not in objs). */
int32_t peek_shared_ref_1(shared_info_t *ci, zv_pointer p);
/* Negates the label recorded for p (nothing when p is not in objs). */
void flip_ref(shared_info_t *ci, zv_pointer p);
/* Signed label of p; a positive one is negated in the record (now printed). */
int32_t shared_ref(shared_info_t *ci, zv_pointer p);
/* Distinct pairs of a circular list (linear time). */
int32_t circular_list_entries(zv_pointer lst);

zv_pointer g_cyclic_sequences(zv_scheme *sc, zv_pointer args);
zv_pointer cyclic_sequences_p_p(zv_scheme *sc, zv_pointer obj);

/* ---- printer state around writes ---- */

/* Sets print-length to n for a nested write (readable closure bodies raise
 * it, stack-trace notes lower it) until an error or the matching
 * printer_lower_print_length, which gets the returned old value. */
zv_int printer_raise_print_length(zv_scheme *sc, zv_int n);
void printer_lower_print_length(zv_scheme *sc, zv_int old);
/* Turns method look-up off for readable output; returns the old switch,
 * which the caller gives to printer_restore_openlets afterwards. */
bool printer_clear_openlets(zv_scheme *sc);
void printer_restore_openlets(zv_scheme *sc, bool old);
/* Applies obj's print method func to args with obj's has-methods flag off
 * (so that the method can print obj plainly), then sets the flag again. */
zv_pointer printer_apply_own_method(zv_scheme *sc, zv_pointer obj, zv_pointer func, zv_pointer args);
/* Gives back everything a write or format left changed when an error
 * unwound out of it: the write lock and the readable cycle ports,
 * print-length, the object->string limit, the openlets switch, the
 * has-methods flags of objects whose method was running, and format's
 * nesting depth. The error machinery calls it on every error. */
void printer_reset_after_error(zv_scheme *sc);

/* ---- the object writer ---- */

/* Writes obj on the open output port in mode choice; returns obj. */
zv_pointer object_out(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t choice);
/* Writes one object through the label protocol with record ci (#1= before a
 * labelled object's first appearance, #1# after it; <1> in readable mode). */
void object_to_port_with_circle_check_1(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write,
                                        shared_info_t *ci);
/* Raises stack-too-big when little machine stack is left: writers that
 * recurse on their own call it before each level. */
void check_printer_stack(zv_scheme *sc);

/* Format ports: recycled output string ports of the printer and format. */
zv_pointer open_format_port(zv_scheme *sc);
void close_format_port(zv_scheme *sc, zv_pointer port);
/* For a format port whose buffer became a string: a fresh buffer, then the free list. */
void restore_format_port(zv_scheme *sc, zv_pointer port);

zv_pointer g_object_to_string(zv_scheme *sc, zv_pointer args);
/* obj's write form (use_write true) or display form as a new string
 * (zv_object_to_string is the C entry). */
zv_pointer object_to_string(zv_scheme *sc, zv_pointer obj, bool use_write);

/* ---- write, display and newline ---- */

/* A newline to port (#f writes nothing); wrong-type-arg for a non-port
 * (zv_newline is the C entry). */
void write_newline(zv_scheme *sc, zv_pointer port);
zv_pointer g_newline(zv_scheme *sc, zv_pointer args);
zv_pointer g_write(zv_scheme *sc, zv_pointer args);
zv_pointer g_display(zv_scheme *sc, zv_pointer args);
zv_pointer g_display_2(zv_scheme *sc, zv_pointer args);
zv_pointer g_display_f(zv_scheme *sc, zv_pointer args);
zv_pointer newline_p(zv_scheme *sc);
zv_pointer newline_p_p(zv_scheme *sc, zv_pointer port);
zv_pointer write_p_p(zv_scheme *sc, zv_pointer obj);
zv_pointer write_p_pp(zv_scheme *sc, zv_pointer obj, zv_pointer port);
zv_pointer display_p_p(zv_scheme *sc, zv_pointer obj);
zv_pointer display_p_pp(zv_scheme *sc, zv_pointer obj, zv_pointer port);
/* display's call-site chooser: display_f for (display x #f), display_2 for
 * other two-argument calls, else f. */
zv_pointer display_chooser(zv_scheme *sc, zv_pointer f, int32_t args, zv_pointer expr, bool ops);

/* ---- strings and symbols (write_data.cpp) ---- */

bool string_needs_slashification(const char *str, zv_int len);
/* Writes len bytes with the string escapes, between double quotes when quoted. */
void slashify_string_to_port(zv_scheme *sc, zv_pointer port, const char *p, zv_int len, bool quoted);
void string_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci);
void symbol_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci);

/* ---- vectors (write_data.cpp) ---- */

void vector_to_port(zv_scheme *sc, zv_pointer vect, zv_pointer port, use_write_t use_write, shared_info_t *ci);
void int_vector_to_port(zv_scheme *sc, zv_pointer vect, zv_pointer port, use_write_t use_write, shared_info_t *ci);
void float_vector_to_port(zv_scheme *sc, zv_pointer vect, zv_pointer port, use_write_t use_write, shared_info_t *ci);
void byte_vector_to_port(zv_scheme *sc, zv_pointer vect, zv_pointer port, use_write_t use_write, shared_info_t *ci);
/* A typed vector's element count to write, or -1 after writing its whole short form. */
zv_int print_vector_length(zv_scheme *sc, zv_pointer vect, zv_pointer port, use_write_t use_write);
void make_vector_to_port(zv_scheme *sc, zv_pointer vect, zv_pointer port);
void write_vector_dimensions(zv_scheme *sc, zv_pointer vect, zv_pointer port);
char *multivector_indices_to_string(zv_scheme *sc, zv_int index, zv_pointer vect, char *str, int32_t str_len,
                                    int32_t cur_dim);
/* Writes the nested lists of a multidimensional vector, at most out_len
 * elements from flat position flat_ref; returns the next flat position. */
zv_int multivector_to_port(zv_scheme *sc, zv_pointer vec, zv_pointer port, zv_int out_len, zv_int flat_ref,
                           zv_int dimension, zv_int dimensions, bool *last, use_write_t use_write, shared_info_t *ci);
/* The number of dimensions of a vector (1 without dimension information). */
zv_int vector_rank(zv_pointer vect);
/* The dimension sizes, or null for a vector without dimension information. */
const zv_int *vector_dimension_sizes(zv_pointer vect);

/* ---- pairs (write_data.cpp) ---- */

void pair_to_port(zv_scheme *sc, zv_pointer lst, zv_pointer port, use_write_t use_write, shared_info_t *ci);
/* The (list ...) / (cons ...) form, after the "(" its caller wrote. */
void simple_list_readable_display(zv_scheme *sc, zv_pointer lst, zv_int true_len, zv_int len, zv_pointer port,
                                  shared_info_t *ci);

/* ---- hash tables (write_data.cpp) ---- */

void hash_table_to_port(zv_scheme *sc, zv_pointer hash, zv_pointer port, use_write_t use_write, shared_info_t *ci);

/* ---- atoms and the default writer (printer.cpp) ---- */

void unique_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci);
void undefined_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci);
void eof_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci);
void integer_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci);
void number_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci);
void syntax_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci);
void character_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci);
void rng_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci);
void counter_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci);
void stack_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci);
void catch_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci);
void dynamic_wind_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci);
/* The default entry: a diagnostic description of a cell without a writer. */
void display_any(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci);

/* Writers of lets and slots, closures and macros, C functions and macros,
 * continuations and escapes, C objects and C pointers, ports, iterators. */
void let_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci);
void slot_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci);
void closure_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci);
void macro_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci);
void c_macro_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci);
void c_function_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci);
void continuation_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci);
void goto_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci);
void c_object_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci);
void c_pointer_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci);
void input_port_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci);
void output_port_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci);
void iterator_to_port(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci);

/* ---- the writers' explicit stack (printer.cpp) ----
 * Lists and normal vectors are written in steps on an explicit stack of
 * frames, so that nested data of any depth is written without recursion on
 * the machine stack: a step writes a piece of its container and then either
 * pushes the next element (push_print_item) or pops its frame. A frame's
 * address is stable while it is live (writes through a function port may
 * print, and push frames, at any time); after popping it a step is done. */

typedef void (*print_step_t)(zv_scheme *sc, shared_info_t *ps, int32_t fi);

struct print_frame_t {
  print_step_t step;       /* what to do next with this frame */
  zv_pointer obj;          /* the container (protected on the evaluation stack once begun) */
  zv_pointer port;
  zv_pointer cur;          /* current pair, or the element being written */
  shared_info_t *ci;       /* the record of the write, or null */
  const char *text;        /* closing text of a suffix frame */
  zv_int i, len, eff, true_len;
  int64_t eval_pos;        /* evaluation stack depth when pushed or protected */
  int32_t stage;
  use_write_t mode, elem_mode;
  bool protected_obj;      /* obj holds a protection frame on the evaluation stack */
  bool flag;               /* per kind: elements left out, immutable wrapper written */
};

constexpr int32_t PRINT_FRAME_CHUNK_BITS = 6;
constexpr int32_t PRINT_FRAME_CHUNK = 1 << PRINT_FRAME_CHUNK_BITS;
/* Frame fi; its address stays valid until the frame is popped. */
inline print_frame_t *print_frame(shared_info_t *ps, int32_t fi) {
  return (print_frame_t *)ps->frame_chunks[fi >> PRINT_FRAME_CHUNK_BITS]->dx.data + (fi & (PRINT_FRAME_CHUNK - 1));
}
/* A new top frame (fields cleared, eval_pos set); returns its index. */
int32_t push_print_frame(zv_scheme *sc, shared_info_t *ps, print_step_t step);
/* Protects the frame's obj with a frame on the evaluation stack. */
void protect_print_frame(zv_scheme *sc, shared_info_t *ps, int32_t fi);
/* Pops the top frame (and its protection). */
void pop_print_frame(zv_scheme *sc, shared_info_t *ps);
/* Writes obj in mode: through the label protocol first when circle is true
 * and ci is given; a list or normal vector becomes a new frame, anything
 * else is written at once by its writer. */
void push_print_item(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t mode, shared_info_t *ci, bool circle);
/* Runs frames until the stack is back to base. */
void run_print_frames(zv_scheme *sc, shared_info_t *ps, int32_t base);
/* The printer record (made on first use) whose stacks the writers use. */
shared_info_t *printer_record(zv_scheme *sc);
/* Start steps of the list and vector frames (write_data.cpp). */
void pair_start_step(zv_scheme *sc, shared_info_t *ps, int32_t fi);
void vector_start_step(zv_scheme *sc, shared_info_t *ps, int32_t fi);
/* A label as text: pre, the decimal n, post (for example "#1=" or "<2>"). */
void write_label(zv_scheme *sc, zv_pointer port, const char *pre, int32_t n, const char *post);

/* ---- small output helpers shared by the writers ---- */

void port_write_string(zv_scheme *sc, zv_pointer port, const char *text, zv_int len);
void port_write_text(zv_scheme *sc, zv_pointer port, const char *text); /* NUL-terminated */
void port_write_char(zv_scheme *sc, zv_pointer port, char c);
void port_write_integer(zv_scheme *sc, zv_pointer port, zv_int n);
/* A structured value through the label protocol when ci is given, anything
 * else straight to its writer. */
void write_element(zv_scheme *sc, zv_pointer obj, zv_pointer port, use_write_t use_write, shared_info_t *ci);

#endif
