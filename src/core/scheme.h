/* The interpreter record: one per interpreter, allocated zeroed by zv_init
 * and passed first to nearly every function. Its fields are declared here
 * and nowhere else; each area's header names the ones it uses. */
#ifndef ZV_CORE_SCHEME_H
#define ZV_CORE_SCHEME_H

#include <setjmp.h>
#include <stddef.h>
#include <stdint.h>

#include "core/types.h"

/* Every *_symbol field holds one interned symbol; the variant fields hold
 * specialised C-function objects. Both are declared from their lists. */
#define ZV_SYMBOL(field, name, when) zv_pointer field;
#define ZV_VARIANT(field) zv_pointer field;

struct zv_scheme {
  /* Evaluator registers. code, curlet, args, cur_op are pushed and popped as one frame. */
  zv_pointer code;                      /* form, or rest of a body, being evaluated */
  zv_pointer curlet;                    /* current let; () at top level */
  zv_pointer args;                      /* arguments being gathered or applied */
  opcode_t cur_op;                      /* current operation code */
  zv_pointer value;                     /* result of the last step; entry functions return it */
  zv_pointer cur_code;                  /* current history entry, or history_sink when off */
  token_t tok;                          /* reader's last token */

  /* Evaluation stack and op stack. */
  zv_pointer stack;                     /* T_STACK cell whose element array holds the frames */
  uint32_t stack_size;                  /* entries (4096 at start) */
  zv_pointer *stack_start;              /* first entry */
  zv_pointer *stack_end;                /* next free entry: where the next frame goes */
  zv_pointer *stack_resize_trigger;     /* enlarge the stack when stack_end reaches it */
  zv_pointer *op_stack;                 /* separate array of objects (64 entries at start) */
  zv_pointer *op_stack_now;             /* top of the op stack */
  zv_pointer *op_stack_end;             /* end of the op stack */
  uint32_t op_stack_size;               /* entries of the op stack */
  uint32_t max_stack_size;              /* (*zv* 'max-stack-size): 2^22 */

  /* Heap and collector. */
  zv_cell **heap;                       /* every heap cell */
  zv_cell **free_heap;                  /* base of the free-list array */
  zv_cell **free_heap_top;              /* a new cell is the entry just below it */
  zv_cell **free_heap_trigger;          /* free_heap + 64: at or below it, collect first */
  zv_cell **previous_free_heap_top;     /* free-list top after the previous collection */
  int64_t heap_size;                    /* cells (64000 at start) */
  int64_t gc_freed;                     /* cells freed by the last collection */
  int64_t gc_total_freed;               /* cells freed by all collections */
  int64_t max_heap_size;                /* (*zv* 'max-heap-size), 2^62 */
  int64_t gc_temps_size;                /* (*zv* 'gc-temps-size): recent cells a collection keeps */
  zv_double gc_resize_heap_fraction;    /* (*zv* 'gc-resize-heap-fraction): 0.8 */
  zv_double gc_resize_heap_by_4_fraction; /* (*zv* 'gc-resize-heap-by-4-fraction): 0.67 */
  zv_int gc_calls;                      /* collections so far */
  zv_int gc_total_time;                 /* clock() ticks spent collecting */
  zv_int gc_start;                      /* clock() at the start of the last collection */
  zv_int gc_end;                        /* clock() at its end */
  heap_block_t *heap_blocks;            /* chunks of heap cells, newest first */
  size_t outside_bytes_since_gc;        /* bytes taken from the C allocator for the pool and for data areas since the last collection */
  size_t outside_large_bytes;           /* bytes held in exactly-sized data areas (above 64 KiB) */
  size_t outside_gc_bound;              /* past it, outside_bytes_since_gc asks for a collection */

  /* Evaluation history: two rings of recent code, switched when an error is recorded. */
  zv_pointer eval_history1;             /* first ring of 8 pairs of evaluated code */
  zv_pointer eval_history2;             /* second ring */
  zv_pointer error_history;             /* owlet's error-history slot */
  zv_pointer history_sink;              /* circular one-element list: records here are lost */
  zv_pointer history_pairs;             /* ring of 8 one-element lists */
  zv_pointer old_cur_code;              /* cur_code saved while history is off */
  bool using_history1;                  /* eval_history1 is the ring in use */

  /* Permanent objects and protection from the collector. */
  gc_obj_t *permanent_objects;          /* permanent objects whose contents are marked */
  gc_obj_t *permanent_lets;             /* permanent lets and slots */
  zv_pointer protected_objects;         /* vector of protected objects; free slots hold #<unused> */
  zv_pointer protected_setters;         /* vector of setters kept alive */
  zv_pointer protected_setter_symbols;  /* their symbols */
  zv_int *protected_objects_free_list;  /* stack of free indexes of protected_objects */
  zv_int protected_objects_size;        /* slots of protected_objects */
  zv_int protected_setters_size;        /* slots of protected_setters */
  zv_int protected_setters_loc;         /* slots of protected_setters in use */
  zv_int protected_objects_free_list_loc; /* top of the free-index stack */

  /* Unique constants: permanent, compared by identity. */
  zv_pointer nil;                       /* () */
  zv_pointer T;                         /* #t */
  zv_pointer F;                         /* #f */
  zv_pointer undefined;                 /* #<undefined> */
  zv_pointer unspecified;               /* #<unspecified> */
  zv_pointer no_value;                  /* a second object printed #<unspecified> */
  zv_pointer unused;                    /* #<unused> */

  /* Symbol table and top-level lets. */
  zv_pointer symbol_table;              /* vector of 32749 buckets of interned symbols */
  zv_pointer rootlet;                   /* top-level let: a vector of global slots */
  zv_pointer shadow_rootlet;            /* let consulted beside the rootlet; () at start */
  zv_int rootlet_entries;               /* rootlet entries in use */
  zv_pointer unlet;                     /* initial bindings of the built-in names, behind (unlet) */

  /* Current ports. */
  zv_pointer input_port;                /* current input port */
  zv_pointer *input_port_stack;         /* saved input ports of nested loads and port scopes */
  uint32_t input_port_stack_size;       /* entries (4 at start) */
  uint32_t input_port_stack_loc;        /* entries in use */
  zv_pointer output_port;               /* current output port */
  zv_pointer error_port;                /* current error port */

  /* The error let (owlet) and its slots, filled when an error is raised. */
  zv_pointer owlet;                     /* the error let */
  zv_pointer error_type;                /* slot error-type */
  zv_pointer error_data;                /* slot error-data */
  zv_pointer error_code;                /* slot error-code */
  zv_pointer error_line;                /* slot error-line */
  zv_pointer error_file;                /* slot error-file */
  zv_pointer error_position;            /* slot error-position */

  /* Standard ports and reader extensions. */
  zv_pointer standard_input;            /* *stdin* */
  zv_pointer standard_output;           /* *stdout* */
  zv_pointer standard_error;            /* *stderr* */
  zv_pointer sharp_readers;             /* global slot of *#readers* */

  /* Hooks bound to the *...-hook* variables. */
  zv_pointer load_hook;                 /* the hook bound to *load-hook* */
  zv_pointer autoload_hook;             /* the hook bound to *autoload-hook* */
  zv_pointer unbound_variable_hook;     /* the hook bound to *unbound-variable-hook* */
  zv_pointer missing_close_paren_hook;  /* the hook bound to *missing-close-paren-hook* */
  zv_pointer rootlet_redefinition_hook; /* the hook bound to *rootlet-redefinition-hook* */
  zv_pointer error_hook;                /* the hook bound to *error-hook* */
  zv_pointer read_error_hook;           /* the hook bound to *read-error-hook* */

  /* Switches, counters and function classes. */
  bool gc_off;                          /* the collector must not run */
  uint32_t gc_stats;                    /* (*zv* 'gc-stats): mask of collector reports */
  uint32_t gensym_counter;              /* numbers gensym names */
  uint32_t f_class;                     /* last function class id handed out */
  uint32_t first_host_class;            /* the first class made after start-up (a host's), 0 before */
  uint32_t add_class;                   /* function class of + */
  uint32_t multiply_class;              /* function class of * */
  uint32_t subtract_class;              /* function class of - */
  uint32_t num_eq_class;                /* function class of = */
  int32_t format_column;                /* format's output column */
  int32_t error_argnum;                 /* added to argument positions in arithmetic errors */
  uint64_t capture_let_counter;         /* advanced by curlet and when closures are made */
  bool short_print;                     /* abbreviate lets while printing a stack trace */
  bool is_autoloading;                  /* (*zv* 'autoloading?) */
  bool in_with_let;                     /* the optimizer is inside a with-let body */
  bool object_out_locked;               /* circle_info is in use */
  bool has_openlets;                    /* method lookup on open objects is enabled */
  bool objects_opened;                  /* some object was ever opened: a call may run a method (lets.h) */
  bool is_expanding;                    /* (*zv* 'expansions?) */
  bool accept_all_keyword_arguments;    /* (*zv* 'accept-all-keyword-arguments) */
  bool muffle_warnings;                 /* (*zv* 'muffle-warnings?) */
  bool got_tc;                          /* optimizer found a self tail call */
  bool got_rec;                         /* optimizer found a self-recursive shape */
  bool not_tc;                          /* optimizer found a self call not in tail position */
  zv_int rec_tc_args;                   /* arguments of that self call */
  uint32_t code_epoch;                  /* advanced when a global binding optimized code may rely on changes */
  uint32_t entry_epoch;                 /* what a body's epoch must be for a call to enter it at once (lets.h) */
  uint32_t operand_values;              /* marked values lists that nested runs gave steps as operands, not yet spliced */
  int32_t optimize_depth;               /* nesting of the optimizer's walk */
  zv_int continuation_counter;          /* continuations made */
  int64_t let_number;                   /* last let id handed out */

  /* Settings shown through *zv*. */
  zv_double default_rationalize_error;  /* (*zv* 'default-rationalize-error): 1e-12 */
  zv_double equivalent_float_epsilon;   /* (*zv* 'equivalent-float-epsilon): 1e-15 */
  zv_double hash_table_float_epsilon;   /* (*zv* 'hash-table-float-epsilon): 1e-12 */
  zv_int default_hash_table_length;     /* (*zv* 'default-hash-table-length): 8 */
  zv_int initial_string_port_length;    /* (*zv* 'initial-string-port-length): 128 */
  zv_int print_length;                  /* (*zv* 'print-length): 12 */
  zv_int objstr_max_len;                /* length limit of object->string results */
  zv_int history_size;                  /* (*zv* 'history-size): 8 */
  zv_int true_history_size;             /* entries allocated in the history rings */
  zv_int output_port_data_size;         /* (*zv* 'output-port-data-size): 2048 */
  zv_int max_vector_length;             /* (*zv* 'max-vector-length): 2^32 */
  zv_int max_string_length;             /* (*zv* 'max-string-length): 2^30 */
  zv_int max_list_length;               /* (*zv* 'max-list-length): 2^30 */
  zv_int max_vector_dimensions;         /* (*zv* 'max-vector-dimensions): 512 */
  zv_int max_format_length;             /* (*zv* 'max-format-length): 10000 */
  zv_int max_port_data_size;            /* (*zv* 'max-port-data-size): 2^62 */

  /* Self-recursion engine (and the stacktrace defaults). */
  zv_int rec_loc;                       /* values on rec_stack */
  zv_int rec_len;                       /* capacity of rec_stack */
  zv_pointer stacktrace_defaults;       /* (*zv* 'stacktrace-defaults): (3 45 80 45 #t) */
  zv_pointer rec_stack;                 /* value stack, a vector made on first use */
  zv_pointer rec_testp;                 /* test expression of the running recursion operation */
  zv_pointer rec_f1p;                   /* operand expression 1 */
  zv_pointer rec_f2p;                   /* operand expression 2 */
  zv_pointer rec_f3p;                   /* operand expression 3 */
  zv_pointer rec_f4p;                   /* operand expression 4 */
  zv_pointer rec_f5p;                   /* operand expression 5 */
  zv_pointer rec_f6p;                   /* operand expression 6 */
  zv_pointer rec_f7p;                   /* operand expression 7 */
  zv_pointer rec_f8p;                   /* operand expression 8 */
  zv_pointer rec_f9p;                   /* operand expression 9 */
  zv_pointer rec_resp;                  /* result expression */
  zv_pointer rec_slot1;                 /* first parameter slot of the recursing closure */
  zv_pointer rec_slot2;                 /* second parameter slot */
  zv_pointer rec_slot3;                 /* third parameter slot */
  zv_pointer rec_p1;                    /* first new argument of a tail-call loop; #f at start */
  zv_pointer rec_p2;                    /* second one; #f at start */
  zv_pointer *rec_els;                  /* element array of rec_stack */
  zv_function rec_testf;                /* fx function of rec_testp */
  zv_function rec_f1f;                  /* fx function of rec_f1p */
  zv_function rec_f2f;                  /* fx function of rec_f2p */
  zv_function rec_f3f;                  /* fx function of rec_f3p */
  zv_function rec_f4f;                  /* fx function of rec_f4p */
  zv_function rec_f5f;                  /* fx function of rec_f5p */
  zv_function rec_f6f;                  /* fx function of rec_f6p */
  zv_function rec_f7f;                  /* fx function of rec_f7p */
  zv_function rec_f8f;                  /* fx function of rec_f8p */
  zv_function rec_f9f;                  /* fx function of rec_f9p */
  zv_function rec_resf;                 /* fx function of rec_resp */
  zv_function rec_fn;                   /* safe C function combining the recursive results */
  zv_int (*rec_fi1)(opt_info *);        /* typed integer evaluator 1 of a compiled run */
  zv_int (*rec_fi2)(opt_info *);        /* typed integer evaluator 2 of a compiled run */
  zv_int (*rec_fi3)(opt_info *);        /* typed integer evaluator 3 of a compiled run */
  zv_int (*rec_fi4)(opt_info *);        /* typed integer evaluator 4 of a compiled run */
  zv_int (*rec_fi5)(opt_info *);        /* typed integer evaluator 5 of a compiled run */
  zv_int (*rec_fi6)(opt_info *);        /* typed integer evaluator 6 of a compiled run */
  bool (*rec_fb1)(opt_info *);          /* typed boolean evaluator 1 */
  bool (*rec_fb2)(opt_info *);          /* typed boolean evaluator 2 */
  opt_info *rec_test_o;                 /* compiled test */
  opt_info *rec_result_o;               /* compiled result */
  opt_info *rec_a1_o;                   /* compiled argument 1 */
  opt_info *rec_a2_o;                   /* compiled argument 2 */
  opt_info *rec_a3_o;                   /* compiled argument 3 */
  opt_info *rec_a4_o;                   /* compiled argument 4 */
  opt_info *rec_a5_o;                   /* compiled argument 5 */
  opt_info *rec_a6_o;                   /* compiled argument 6 */
  zv_i_ii_t rec_i_ii_f;                 /* integer implementation of the combining function */
  zv_d_dd_t rec_d_dd_f;                 /* real implementation of the combining function */
  zv_pointer rec_val1;                  /* cell for an intermediate value of a compiled run */
  zv_pointer rec_val2;                  /* another such cell */

  /* Printer, reader and their buffers. */
  int32_t float_format_precision;       /* (*zv* 'float-format-precision): 16 */
  vdims_t *wrap_only;                   /* shared record of vectors on arrays they do not own */
  char *typnam;                         /* buffer for type names in error messages */
  int32_t typnam_len;                   /* length of typnam */
  zv_pointer *singletons;               /* what each one-character name reads as (256 entries) */
  block_t *unentry;                     /* permanent hash entry with value #f, for absent keys */
  zv_pointer *file_names;               /* names of loaded files, by file number */
  int32_t file_names_size;              /* entries of file_names */
  int32_t file_names_top;               /* last used entry (-1 at start) */
  zv_int strbuf_size;                   /* 1024 at start */
  char *strbuf;                         /* reader's name buffer */
  char *read_line_buf;                  /* read-line buffer of file ports */
  zv_int read_line_buf_size;            /* size of read_line_buf */

  /* Scratch registers and permanent lists, for holding values without allocating. */
  zv_pointer u;                         /* scratch register */
  zv_pointer v;                         /* scratch register */
  zv_pointer w;                         /* scratch register */
  zv_pointer x;                         /* scratch register */
  zv_pointer y;                         /* scratch register */
  zv_pointer z;                         /* scratch register */
  zv_pointer temp1;                     /* scratch register */
  zv_pointer temp2;                     /* scratch register */
  zv_pointer temp3;                     /* scratch register */
  zv_pointer temp4;                     /* scratch register */
  zv_pointer temp6;                     /* scratch register */
  zv_pointer temp7;                     /* scratch register */
  zv_pointer temp8;                     /* scratch register */
  zv_pointer temp9;                     /* scratch register */
  zv_pointer optimizer_vars;            /* the variable lists made while a body is optimized */
  zv_pointer temp_cell_2;               /* a permanent pair */
  zv_pointer t1_1;                      /* permanent list of 1 */
  zv_pointer t2_1;                      /* permanent list of 2 */
  zv_pointer t2_2;                      /* second pair of t2_1 */
  zv_pointer t3_1;                      /* permanent list of 3 */
  zv_pointer t3_2;                      /* second pair of t3_1 */
  zv_pointer t3_3;                      /* third pair of t3_1 */
  zv_pointer z2_1;                      /* permanent list of 2 */
  zv_pointer z2_2;                      /* second pair of z2_1 */
  zv_pointer t4_1;                      /* list of 4 whose last three pairs are t3_1 */
  zv_pointer u1_1;                      /* permanent list of 1 */
  zv_pointer u2_1;                      /* permanent list of 2 */
  zv_pointer u2_2;                      /* second pair of u2_1 */

  /* Non-local exits and the begin hook. */
  sigjmp_buf *goto_start;               /* jump buffer of the innermost C-level evaluation */
  bool longjmp_ok;                      /* goto_start is valid */
  int32_t setjmp_loc;                   /* which entry set goto_start */
  int32_t eval_runs;                    /* evaluator runs under way: the entry's and those C code started */
  int64_t jump_depth;                   /* stack depth where the entry of goto_start began */
  zv_pointer *kept_lent;                /* cars of the shared argument lists that runs C code started keep */
  int64_t kept_lent_top, kept_lent_size; /* (marked up to top) */
  void (*begin_hook)(zv_scheme *sc, bool *val); /* host's begin-step hook, or null */
  opcode_t begin_op;                    /* OP_BEGIN_NO_HOOK, or OP_BEGIN_HOOK while a hook is set */
  uint32_t loop_ticks;                  /* passes native loops run before they look up (eval.h's loop_tick) */

  /* Debugging, profiling and source location. */
  bool debug_or_profile;                /* debug or profile is non-zero */
  bool profiling_gensyms;               /* profiling uses gensyms */
  zv_int current_line;                  /* line being read (-1 at start) */
  zv_int zv_call_line;                  /* line passed to zv_call_with_location */
  zv_int safety;                        /* (*zv* 'safety) */
  zv_int debug;                         /* (*zv* 'debug) */
  zv_int profile;                       /* (*zv* 'profile) */
  zv_int profile_position;              /* position used when profiling closures */
  zv_pointer profile_prefix;            /* (*zv* 'profile-prefix); #f at start */
  profile_data_t *profile_data;         /* null until profiling starts */
  const char *current_file;             /* file being read, or null */
  const char *zv_call_file;             /* file passed to zv_call_with_location */
  const char *zv_call_name;             /* caller passed to zv_call_with_location */

  /* Printer and format state. */
  shared_info_t *circle_info;           /* printer's shared-structure record */
  format_data_t **fdats;                /* format states by nesting depth */
  int32_t num_fdats;                    /* entries of fdats */
  int32_t last_error_line;              /* line of the last reported error */
  zv_int reported_errors;               /* uncaught errors reported so far */
  zv_int uncaught_errors;               /* uncaught errors, reported or taken by *error-hook* */
  bool error_hook_ran;                  /* a let-temporarily frame ran *error-hook* for the error unwinding */
  zv_pointer host_values;               /* values list the last host-level zv_eval gave, or null */

  /* Scratch argument lists, filled in place for errors and applications. */
  zv_pointer elist_1;                   /* list of 1 */
  zv_pointer elist_2;                   /* list of 2 */
  zv_pointer elist_3;                   /* list of 3 */
  zv_pointer elist_4;                   /* list of 4 */
  zv_pointer elist_5;                   /* list of 5 */
  zv_pointer elist_6;                   /* its last five pairs are elist_5 */
  zv_pointer elist_7;                   /* its last five pairs are elist_5 */
  zv_pointer plist_1;                   /* list of 1 */
  zv_pointer plist_2;                   /* list of 2 */
  zv_pointer plist_2_2;                 /* second pair of plist_2 */
  zv_pointer plist_3;                   /* list of 3 */
  zv_pointer qlist_2;                   /* list of 2 */
  zv_pointer qlist_3;                   /* list of 3 */
  zv_pointer clist_1;                   /* list of 1 */
  zv_pointer dlist_1;                   /* list of 1 */

  /* Collection lists the sweep walks, one per kind of cell owning outside memory. */
  gc_list_t *strings;                   /* strings */
  gc_list_t *vectors;                   /* vectors */
  gc_list_t *input_ports;               /* input ports */
  gc_list_t *output_ports;              /* output ports */
  gc_list_t *input_string_ports;        /* input string ports */
  gc_list_t *continuations;             /* continuations */
  gc_list_t *c_objects;                 /* C objects */
  gc_list_t *hash_tables;               /* hash tables */
  gc_list_t *gensyms;                   /* gensyms */
  gc_list_t *undefineds;                /* undefined objects made by the reader */
  gc_list_t *lambdas;                   /* C functions made by zv_lambda */
  gc_list_t *multivectors;              /* multidimensional vectors and subvectors */
  gc_list_t *weak_refs;                 /* C pointers with weak references */
  gc_list_t *weak_hash_iterators;       /* iterators over weak hash tables */
  gc_list_t *opt1_funcs;                /* code pairs registered by the call-site optimizer */

  /* Setters kept alive, and the stack of the tree cycle check. */
  zv_pointer *setters;                  /* setters recorded by add_setter (4 at start) */
  zv_int setters_size;                  /* entries of setters */
  zv_int setters_loc;                   /* entries of setters in use */
  zv_pointer *tree_pointers;            /* pairs seen by the tree cycle check */
  int32_t tree_pointers_size;           /* entries of tree_pointers */
  int32_t tree_pointers_top;            /* entries of tree_pointers in use */

  /* Permanent allocators (each _k starts at its block size) and wrapper rings. */
  int32_t permanent_cells;              /* permanent cells allocated */
  int32_t num_to_str_size;              /* -1 until first used */
  zv_pointer format_ports;              /* string ports kept for reuse by format */
  uint32_t alloc_pointer_k;             /* cells used of the block (256) */
  uint32_t alloc_function_k;            /* records used of the block (256) */
  uint32_t alloc_symbol_k;              /* bytes used of the block (11776) */
  zv_cell *alloc_pointer_cells;         /* current block of permanent cells */
  c_proc_t *alloc_function_cells;       /* current block of C-function records */
  uint32_t alloc_big_pointer_k;         /* cells used of the block (256) */
  zv_big_cell *alloc_big_pointer_cells; /* current block of permanent big cells */
  zv_pointer string_wrappers;           /* ring of 8 temporary strings */
  zv_pointer integer_wrappers;          /* ring of 4 temporary integers */
  zv_pointer real_wrappers;             /* ring of 4 temporary reals */
  uint8_t *alloc_symbol_cells;          /* current block of symbol bundles */
  char *num_to_str;                     /* number-printing buffer */
  block_t *block_lists[18];             /* free lists by size class */
  size_t alloc_string_k;                /* bytes used of the chunk (524288) */
  char *alloc_string_cells;             /* current chunk for permanent strings */

  /* C object types, type tables and the default random state. */
  c_object_t **c_object_types;          /* host C object types, by tag */
  int32_t c_object_types_size;          /* entries of c_object_types */
  int32_t num_c_object_types;           /* types defined */
  zv_pointer type_to_typers[49];        /* each type code's predicate symbol, or #f */
  uint32_t syms_tag;                    /* tag of the current symbol set */
  uint32_t syms_tag2;                   /* advanced when syms_tag wraps */
  int32_t bignum_precision;             /* (*zv* 'bignum-precision): 128 */
  zv_int baffle_ctr;                    /* with-baffle blocks */
  zv_pointer default_rng;               /* default random state */

  /* State of the sort! comparison. */
  zv_pointer sort_body;                 /* body of the comparison closure */
  zv_pointer sort_begin;                /* the body when it has several forms */
  zv_pointer sort_v1;                   /* slot of the closure's first parameter */
  zv_pointer sort_v2;                   /* slot of its second parameter */
  opcode_t sort_op;                     /* operation code of the body */
  zv_int sort_body_len;                 /* forms in the body */
  zv_b_7pp_t sort_f;                    /* comparison as a typed C function */
  opt_info *sort_o;                     /* compiled comparison */
  bool (*sort_fb)(opt_info *);          /* its entry function */

  /* Buffers used in turn by the integer printers. */
  char int_to_str1[32];                 /* buffer */
  char int_to_str2[32];                 /* buffer */
  char int_to_str3[32];                 /* buffer */
  char int_to_str4[32];                 /* buffer */
  char int_to_str5[32];                 /* buffer */

  /* Cached symbols, keywords and the hash-code table. */
#define ZV_SYMBOL_RUN 1
#include "core/symbol_fields.def"
#define ZV_SYMBOL_RUN 2
#include "core/symbol_fields.def"
  zv_pointer dummy_equal_hash_table;    /* equal? table serving hash-code and the mappers */
#define ZV_SYMBOL_RUN 3
#include "core/symbol_fields.def"
  zv_pointer rest_keyword;              /* the keyword :rest */
  zv_pointer allow_other_keys_keyword;  /* the keyword :allow-other-keys */
  zv_pointer readable_keyword;          /* the keyword :readable */
  zv_pointer display_keyword;           /* the keyword :display */
  zv_pointer write_keyword;             /* the keyword :write */
#define ZV_SYMBOL_RUN 4
#include "core/symbol_fields.def"
  zv_pointer if_keyword;                /* the keyword :if */
#define ZV_SYMBOL_RUN 5
#include "core/symbol_fields.def"

  /* Shared signature lists. */
  zv_pointer string_signature;          /* (char? string? integer?) */
  zv_pointer vector_signature;          /* (#t vector? integer? integer? ...) */
  zv_pointer float_vector_signature;    /* (float? float-vector? integer? integer? ...) */
  zv_pointer int_vector_signature;      /* (integer? int-vector? integer? integer? ...) */
  zv_pointer byte_vector_signature;     /* (byte? byte-vector? integer? integer? ...) */
  zv_pointer c_object_signature;        /* (#t c-object? #t #t ...) */
  zv_pointer let_signature;             /* (#t let? symbol? symbol? ...) */
  zv_pointer hash_table_signature;      /* (#t hash-table? #t #t ...) */
  zv_pointer pair_signature;            /* (#t pair? integer? integer? ...) */
  zv_pointer pcl_bc;                    /* (boolean? char? char? ...) */
  zv_pointer pcl_bs;                    /* (boolean? string? string? ...) */
  zv_pointer pcl_bt;                    /* (boolean? #t #t ...) */
  zv_pointer pcl_c;                     /* (char? char? ...) */
  zv_pointer pcl_e;                     /* ((let? procedure? macro? c-object?) ...) */
  zv_pointer pcl_f;                     /* (rational? rational? ...) */
  zv_pointer pcl_i;                     /* (integer? integer? ...) */
  zv_pointer pcl_n;                     /* (number? number? ...) */
  zv_pointer pcl_r;                     /* (real? real? ...) */
  zv_pointer pcl_s;                     /* (string? string? ...) */
  zv_pointer pcl_v;                     /* (vector? vector? ...) */
  zv_pointer pl_bc;                     /* (boolean? char?) */
  zv_pointer pl_bn;                     /* (boolean? number?) */
  zv_pointer pl_bt;                     /* (boolean? #t) */
  zv_pointer pl_p;                      /* (#t pair?) */
  zv_pointer pl_sf;                     /* (#t string? (procedure? macro?)) */
  zv_pointer pl_tl;                     /* ((pair? not) #t list?) */
  zv_pointer pl_nn;                     /* (number? number?) */

  /* Variant functions, first run. */
#define ZV_VARIANT_RUN 1
#include "core/variant_fields.def"

  /* Profiling hook, between the two runs of variant functions. */
  zv_pointer profile_out;               /* function object used by profiling; null at start */

  /* Variant functions, second run, and more cached symbols. */
#define ZV_VARIANT_RUN 2
#include "core/variant_fields.def"
#define ZV_SYMBOL_RUN 6
#include "core/symbol_fields.def"

  /* Function ports, generalized set!, error lists and the rest. */
  zv_pointer open_input_function_choices[5]; /* read read-char read-line peek-char char-ready? */
  /* (member x 'list eq?) and (assoc x 'alist eq?) done by the memq, memv,
   * assq and assv searches, as variants in member's and assoc's own class,
   * so a site that caches one stays current while member or assoc is
   * unchanged. */
  zv_pointer member_variants[5];        /* as memq_2, memq_3, memq_4, memq_any, memv */
  zv_pointer assoc_variants[2];         /* as assq, assv */
  zv_pointer closed_input_function;     /* installed in closed input function ports */
  zv_pointer closed_output_function;    /* installed in closed output function ports */
  zv_pointer vector_set_function;       /* value of vector-set!, for generalized set! */
  zv_pointer string_set_function;       /* value of string-set! */
  zv_pointer list_set_function;         /* value of list-set! */
  zv_pointer hash_table_set_function;   /* value of hash-table-set! */
  zv_pointer let_set_function;          /* value of let-set! */
  zv_pointer c_object_set_function;     /* generalized set! on C objects */
  zv_pointer last_function;             /* callee last looked up or checked at a call site */
  zv_pointer wrong_type_arg_info;       /* filled in place by the wrong-type error */
  zv_pointer out_of_range_info;         /* same, out-of-range error */
  zv_pointer simple_wrong_type_arg_info; /* same, wrong-type without argument position */
  zv_pointer simple_out_of_range_info;  /* same, out-of-range without argument position */
  zv_pointer safe_lists[64];            /* reusable argument lists by length */
  int32_t current_safe_list;            /* length of the list lent out, 0 if none */
  int64_t safe_list_depth[64];          /* stack depth at which each reusable list was lent */
  zv_pointer autoload_table;            /* autoload hash table; () until first used */
  zv_pointer zv_let;                    /* the *zv* let */
#define ZV_SYMBOL_RUN 7
#include "core/symbol_fields.def"
  zv_pointer let_temp_hook;             /* unnamed hook run when let-temporarily unwinds */
  const char ***autoload_names;         /* host's tables of autoload names */
  zv_int *autoload_names_sizes;         /* entries of each table */
  bool **autoloaded_already;            /* per table, names already loaded */
  zv_int autoload_names_loc;            /* tables in use */
  zv_int autoload_names_top;            /* capacity of the tables array */
  int32_t format_depth;                 /* nesting of format calls; -1 when none runs */
  bool undefined_identifier_warnings;   /* (*zv* 'undefined-identifier-warnings) */
  bool undefined_constant_warnings;     /* (*zv* 'undefined-constant-warnings) */
  bool stop_at_error;                   /* read by zv_show_history and zv_decode_bt */
  opt_funcs_t *alloc_opt_func_cells;    /* current block of typed-implementation entries */
  int32_t alloc_opt_func_k;             /* entries used of it (256) */
  int32_t pc;                           /* next free compiled cell in opts */
  opt_info *opts[257];                  /* compiled-cell pool: 256 and a null end */
  zv_pointer cell_loop;                 /* end test and body of the counting loop whose body compiles now, or null */
  bool cell_compile_asked;              /* the compile under way was asked for (zv-optimize, the C entries) */
  void **saved_pointers;                /* memory freed with the interpreter */
  zv_int saved_pointers_loc;            /* entries in use */
  zv_int saved_pointers_size;           /* capacity */
  void *memory_reserve;                 /* C-allocator memory given up when memory runs out, for the error's handling */
  uintptr_t out_of_memory_frame;        /* frame of the out-of-memory raise on its way to its handler, or 0 */
  uintptr_t growth_raise_frame;         /* frame of a raise made by heap growth on its way to its handler, or 0 */
  zv_pointer prepackaged_type_names[49]; /* each type code's name with article ("a pair") */
};

#undef ZV_SYMBOL
#undef ZV_VARIANT

/* ---- counts and positions pinned by other code ---- */

/* Indexes of the symbol fields in declared order; ZV_NUM_SYMBOL_FIELDS counts them. */
enum zv_symbol_field_index {
#define ZV_SYMBOL(field, name, when) ZV_SYMBOL_INDEX_##field,
#include "core/symbol_fields.def"
#undef ZV_SYMBOL
  ZV_NUM_SYMBOL_FIELDS
};

/* Indexes of the variant-function fields in declared order. */
enum zv_variant_field_index {
#define ZV_VARIANT(field) ZV_VARIANT_INDEX_##field,
#include "core/variant_fields.def"
#undef ZV_VARIANT
  ZV_NUM_VARIANT_FIELDS
};

static_assert(ZV_NUM_SYMBOL_FIELDS == 503, "the record has 503 symbol fields");
static_assert(ZV_NUM_VARIANT_FIELDS == 117, "the record has 117 variant-function fields");

/* The registers lead the record in this order, and the first four are laid
 * out exactly like a stack frame of four words (code, let, args, op). */
static_assert(sizeof(opcode_t) == sizeof(zv_pointer), "an operation code fills one frame word");
static_assert(offsetof(zv_scheme, code) == 0 * sizeof(zv_pointer), "code is frame word 0");
static_assert(offsetof(zv_scheme, curlet) == 1 * sizeof(zv_pointer), "curlet is frame word 1");
static_assert(offsetof(zv_scheme, args) == 2 * sizeof(zv_pointer), "args is frame word 2");
static_assert(offsetof(zv_scheme, cur_op) == 3 * sizeof(zv_pointer), "cur_op is frame word 3");
static_assert(offsetof(zv_scheme, value) == 4 * sizeof(zv_pointer), "value follows the frame");
static_assert(offsetof(zv_scheme, cur_code) == 5 * sizeof(zv_pointer), "then cur_code");

/* ---- symbol names, for interning the symbol fields ---- */

/* Who fills a symbol field: the built-in registration, start-up itself, or
 * object->let on first use (such a field stays null until then). */
enum zv_symbol_when : uint8_t {
  ZV_SYMBOL_AT_ROOTLET,
  ZV_SYMBOL_AT_INIT,
  ZV_SYMBOL_ON_FIRST_USE
};

/* One symbol field: where it is in the record and the name it holds. */
struct zv_symbol_field {
  zv_pointer zv_scheme::*field;
  const char *name;
  zv_symbol_when when;
};

/* Every symbol field in declared order, indexed by zv_symbol_field_index. */
extern const zv_symbol_field zv_symbol_fields[ZV_NUM_SYMBOL_FIELDS];

#endif
