/* Names of the interpreter's internal types: forward declarations of the
 * records that their own areas define, and the few small types that the
 * interpreter record holds by value. Include this instead of a defining
 * header wherever a pointer to the record is all that is needed. */
#ifndef ZV_CORE_TYPES_H
#define ZV_CORE_TYPES_H

#include <stddef.h>
#include <stdint.h>

#include "zv.h"

/* ---- records defined by their own areas ---- */

struct zv_cell;                                         /* a cell: type word and per-type data */
typedef struct zv_big_cell zv_big_cell;                 /* a permanent cell refilling a heap slot */
typedef struct heap_block_t heap_block_t;               /* one chunk of heap cells */
typedef struct gc_obj_t gc_obj_t;                       /* node of the permanent-object lists */
typedef struct gc_list_t gc_list_t;                     /* collection list of one kind of cell */
typedef struct block_t block_t;                         /* header of memory outside cells */
typedef block_t hash_entry_t;                           /* a hash-table entry is a block header */
typedef block_t vdims_t;                                /* so is a vector's dimension record */
typedef struct port_t port_t;                           /* a port's state */
typedef struct port_functions_t port_functions_t;       /* a port's operation table */
typedef struct c_proc_t c_proc_t;                       /* record of a C function */
typedef struct c_object_t c_object_t;                   /* a host-defined C object type */
typedef struct shared_info_t shared_info_t;             /* result of a shared-structure walk */
typedef struct format_data_t format_data_t;             /* state of one format call */
typedef struct profile_data_t profile_data_t;           /* the profiler's tables */
typedef struct opt_info opt_info;                       /* one compiled cell */
typedef struct opt_funcs_t opt_funcs_t;                 /* one typed-implementation entry */

/* ---- evaluator ---- */

/* An operation code: an OP_ constant, held in a word so that a stack frame
 * is four equal words. The enumeration itself lives with the evaluator. */
typedef intptr_t opcode_t;

/* ---- reader ---- */

/* Tokens of the reader's tokenizer; the read driver keeps the last in `tok`. */
typedef enum {
  TOKEN_EOF,          /* end of input, or a NUL byte */
  TOKEN_LEFT_PAREN,   /* ( */
  TOKEN_RIGHT_PAREN,  /* ) */
  TOKEN_DOT,          /* a lone . in a list */
  TOKEN_ATOM,         /* a name; its first byte is in strbuf[0] */
  TOKEN_QUOTE,        /* ' */
  TOKEN_DOUBLE_QUOTE, /* a string literal follows */
  TOKEN_BACK_QUOTE,   /* ` */
  TOKEN_COMMA,        /* , */
  TOKEN_AT_MARK,      /* ,@ */
  TOKEN_SHARP_CONST,  /* a # constant; the byte after # is in strbuf[0] */
  TOKEN_VECTOR,       /* #( or #Nd( */
  TOKEN_BYTE_VECTOR,  /* #u( #u8( or #Nu( */
  TOKEN_INT_VECTOR,   /* #i( or #Ni( */
  TOKEN_FLOAT_VECTOR  /* #r( or #Nr( */
} token_t;

/* ---- typed implementations of built-ins ----
 * zv_<result>_<arguments>_t: result and argument letters are d zv_double,
 * i zv_int, b bool, p cell, v a C object's data; a 7 first passes the
 * interpreter. Every p-result kind, and b_pi, takes the interpreter too. */

/* The kinds a host can register are declared in zv.h with their setters
 * and getters. */

/* Kinds used only inside the interpreter. */
typedef zv_double (*zv_d_7pii_t)(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2);
typedef zv_double (*zv_d_7piid_t)(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2, zv_double d);
typedef zv_double (*zv_d_7piii_t)(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2, zv_int i3);
typedef zv_double (*zv_d_7piiid_t)(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2, zv_int i3,
                                   zv_double d);
typedef zv_double (*zv_d_7dd_t)(zv_scheme *sc, zv_double x1, zv_double x2);
typedef zv_double (*zv_d_7d_t)(zv_scheme *sc, zv_double x);
typedef zv_int (*zv_i_7i_t)(zv_scheme *sc, zv_int i);
typedef zv_int (*zv_i_7ii_t)(zv_scheme *sc, zv_int i1, zv_int i2);
typedef zv_int (*zv_i_iii_t)(zv_int i1, zv_int i2, zv_int i3);
typedef zv_int (*zv_i_7pi_t)(zv_scheme *sc, zv_pointer v, zv_int i);
typedef zv_int (*zv_i_7pii_t)(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2);
typedef zv_int (*zv_i_7piii_t)(zv_scheme *sc, zv_pointer v, zv_int i1, zv_int i2, zv_int i3);
typedef bool (*zv_b_7p_t)(zv_scheme *sc, zv_pointer p);
typedef bool (*zv_b_pp_t)(zv_pointer p1, zv_pointer p2);
typedef bool (*zv_b_7pp_t)(zv_scheme *sc, zv_pointer p1, zv_pointer p2);
typedef bool (*zv_b_pi_t)(zv_scheme *sc, zv_pointer p, zv_int i);
typedef bool (*zv_b_ii_t)(zv_int i1, zv_int i2);
typedef bool (*zv_b_7ii_t)(zv_scheme *sc, zv_int i1, zv_int i2);
typedef bool (*zv_b_dd_t)(zv_double x1, zv_double x2);
typedef bool (*zv_b_i_t)(zv_int i);
typedef bool (*zv_b_d_t)(zv_double x);
typedef zv_pointer (*zv_p_t)(zv_scheme *sc);
typedef zv_pointer (*zv_p_i_t)(zv_scheme *sc, zv_int i);
typedef zv_pointer (*zv_p_ii_t)(zv_scheme *sc, zv_int i1, zv_int i2);
typedef zv_pointer (*zv_p_dd_t)(zv_scheme *sc, zv_double x1, zv_double x2);
typedef zv_pointer (*zv_p_pi_t)(zv_scheme *sc, zv_pointer p, zv_int i);
typedef zv_pointer (*zv_p_ppi_t)(zv_scheme *sc, zv_pointer p1, zv_pointer p2, zv_int i);
typedef zv_pointer (*zv_p_pii_t)(zv_scheme *sc, zv_pointer p, zv_int i1, zv_int i2);
typedef zv_pointer (*zv_p_pip_t)(zv_scheme *sc, zv_pointer p1, zv_int i, zv_pointer p2);
typedef zv_pointer (*zv_p_piip_t)(zv_scheme *sc, zv_pointer p1, zv_int i1, zv_int i2,
                                  zv_pointer p2);

#endif
