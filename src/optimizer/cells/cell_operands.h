/* Operand positions of compiled cells that code outside the cell's own
 * compiler reads (the do runners, the tail loops, the set! fusions, the
 * boolean compiler): named once here so no two places can disagree. */
#ifndef ZV_OPTIMIZER_CELLS_CELL_OPERANDS_H
#define ZV_OPTIMIZER_CELLS_CELL_OPERANDS_H

/* Every cell: its evaluator; a converter keeps the wrapped evaluator last. */
constexpr int CELL_EVALUATOR = 0;
constexpr int CELL_WRAPPED = 14;
constexpr int CELL_SLOTS = 15;

/* Leaves (opt_i_c, opt_i_s, opt_d_c, opt_d_s, opt_D_s, opt_p_c, opt_p_s, opt_b_s):
 * the constant or the variable's slot. */
constexpr int LEAF_VALUE = 1;

/* Two-integer cells (opt_i_ii_cc .. opt_i_ii_ss_add, their _7ii twins):
 * first operand, second operand, the implementation. */
constexpr int II_ARG1 = 1;
constexpr int II_ARG2 = 2;
constexpr int II_FUNC = 3;
/* A child second operand (cf, sf): its record and evaluator. */
constexpr int II_CHILD2 = 4;
constexpr int II_CHILD2_F = 5;
/* A child first operand (fc, ff): its record and evaluator. */
constexpr int II_CHILD1 = 10;
constexpr int II_CHILD1_F = 11;
/* The second child of ff. */
constexpr int II_FF_CHILD2 = 8;
constexpr int II_FF_CHILD2_F = 9;

/* A two-integer cell over a one-index vector read and a constant
 * (opt_i_ii_fco, opt_i_7ii_fco, opt_i_ii_fco_ivref_add): the vector's slot,
 * the index's slot, the implementation in II_FUNC, the read's function,
 * the constant and the vector kind the read insists on. */
constexpr int FCO_OBJ = 1;
constexpr int FCO_IDX = 2;
constexpr int FCO_READ = 4;
constexpr int FCO_CONST = 5;
constexpr int FCO_KIND = 7;

/* Opened element reads (opt_d_dd_sfo, opt_d_dd_fso, their _7dd twins):
 * the float variable's slot, the vector's and the index's slots, the
 * two-float implementation, the element function; five words from
 * FSO_REAL, and whether the read was the one of a proven index. The merged pairs (opt_d_dd_fff, opt_d_dd_fff_rev) keep the
 * outer implementation and each child's five words from FFF_TERM1 and
 * FFF_TERM2. */
constexpr int FSO_REAL = 1;
constexpr int FSO_VEC = 2;
constexpr int FSO_IDX = 3;
constexpr int FSO_FUNC = 4;
constexpr int FSO_READ = 5;
constexpr int FSO_WORDS = 5;
constexpr int FSO_DIRECT = 6; /* the opened read's index was proven in range */
constexpr int FFF_DIRECT1 = 1;
constexpr int FFF_DIRECT2 = 2;
constexpr int FFF_OUTER = 3;
constexpr int FFF_TERM1 = 4;
constexpr int FFF_TERM2 = 9;

/* One-argument integer cells (opt_i_i_*, opt_i_7i_*, opt_i_d_*, opt_i_7p_*):
 * the constant or slot, the implementation, the child and its evaluator. */
constexpr int I1_ARG = 1;
constexpr int I1_FUNC = 2;
constexpr int I1_CHILD = 3;
constexpr int I1_CHILD_F = 4;

/* Typed set! cells (opt_set_i_i_f, opt_set_d_d_f and their fm forms):
 * the slot, the value's child and its evaluator. */
constexpr int SET_SLOT = 1;
constexpr int SET_CHILD = 2;
constexpr int SET_CHILD_F = 3;

/* Boolean cells of one argument (opt_b_i_*, opt_b_d_*, opt_b_p_*,
 * opt_b_7p_*, opt_zero_mod): the variable's slot, the implementation (the
 * divisor of opt_zero_mod), an integer or float child and its evaluator, an
 * object child and its evaluator. */
constexpr int B1_SLOT = 1;
constexpr int B1_FUNC = 2;
constexpr int B1_CHILD = 10;
constexpr int B1_CHILD_F = 11;
constexpr int B1_P_CHILD = 3;
constexpr int B1_P_CHILD_F = 4;

/* Boolean cells of two arguments (opt_b_ii_*, opt_b_dd_*, opt_b_pp_*,
 * opt_b_7pp_*): first and second operand (slot or constant), the
 * implementation, the only (or, in the object ff shapes, the second) child
 * and its evaluator, the other child of an ff shape and its evaluator, and
 * the one-argument functions opened into the o shapes. The b_pi cells keep
 * the integer operand first and their implementation second. */
constexpr int BB_ARG1 = 1;
constexpr int BB_ARG2 = 2;
constexpr int BB_FUNC = 3;
constexpr int BB_CHILD = 10;
constexpr int BB_CHILD_F = 11;
constexpr int BB_FF_CHILD = 8;
constexpr int BB_FF_CHILD_F = 9;
constexpr int BB_INNER1 = 4;
constexpr int BB_INNER2 = 5;
constexpr int BPI_INT = 1;
constexpr int BPI_FUNC = 2;

/* Boolean and/or: the two-clause cells keep each clause's record and
 * evaluator; the any-count cells keep the count and the clauses' records. */
constexpr int AND2_CLAUSE1 = 2;
constexpr int AND2_CLAUSE1_F = 3;
constexpr int AND2_CLAUSE2 = 10;
constexpr int AND2_CLAUSE2_F = 11;
constexpr int AND_COUNT = 1;
constexpr int AND_FIRST = 3;
constexpr int AND_MAX_CLAUSES = CELL_SLOTS - AND_FIRST;

/* Element stores (opt_p_pip_*): the object's slot, the index's slot, the
 * guarded store, and the value (a constant, or a child and its evaluator);
 * sss keeps the value's slot third and the store fourth; sff keeps the
 * index child and the value child. */
constexpr int PIP_OBJ = 1;
constexpr int PIP_INDEX = 2;
constexpr int PIP_FUNC = 3;
constexpr int PIP_VALUE = 4;
constexpr int PIP_VALUE_F = 5;
constexpr int PIP_SSS_VALUE = 3;
constexpr int PIP_SSS_FUNC = 4;
constexpr int PIP_INDEX_CHILD = 10;
constexpr int PIP_INDEX_CHILD_F = 11;
constexpr int PIP_VALUE_CHILD = 8;
constexpr int PIP_VALUE_CHILD_F = 9;
/* The value folded into the store: sso keeps the read's object and index
 * slots, its guarded read and the store; c the constant and the
 * one-argument function; ssf1 the function, then the grandchild (the
 * function's argument) and its evaluator. */
constexpr int PIP_SSO_OBJ = 3;
constexpr int PIP_SSO_INDEX = 4;
constexpr int PIP_SSO_FUNC = 5;
constexpr int PIP_SSO_READ = 6;
constexpr int PIP_C_ARG = 4;
constexpr int PIP_C_FUNC = 5;
constexpr int PIP_F1_FUNC = 4;
constexpr int PIP_F1_CHILD = 5;
constexpr int PIP_F1_CHILD_F = 6;

/* Two-index access (opt_p_pii_*, opt_p_piip_*): the vector's slot, the
 * index slots, the read function, or the guarded store and the value (a
 * constant, a child after variable indices, or a child after index
 * children). */
constexpr int PII_OBJ = 1;
constexpr int PII_INDEX1 = 2;
constexpr int PII_INDEX2 = 3;
constexpr int PII_FUNC = 4;
constexpr int PII_CHILD1 = 10;
constexpr int PII_CHILD1_F = 11;
constexpr int PII_CHILD2 = 8;
constexpr int PII_CHILD2_F = 9;
constexpr int PIIP_FUNC = 5;
constexpr int PIIP_CONSTANT = 4;
constexpr int PIIP_VALUE = 10;
constexpr int PIIP_VALUE_F = 11;
constexpr int PIIP_SFFF_VALUE = 4;
constexpr int PIIP_SFFF_VALUE_F = 3;

/* Hash-table and let stores (opt_p_ppp_*): the object's slot, the key's
 * slot (the value's slot in the scs and sfs shapes), the guarded store, a
 * constant (value, or key in scs), one child, or the key and value
 * children of sff. */
constexpr int PPP_OBJ = 1;
constexpr int PPP_KEY = 2;
constexpr int PPP_FUNC = 3;
constexpr int PPP_SSS_VALUE = 6;
constexpr int PPP_CONSTANT = 4;
constexpr int PPP_CHILD = 4;
constexpr int PPP_CHILD_F = 5;
constexpr int PPP_KEY_CHILD = 10;
constexpr int PPP_KEY_CHILD_F = 11;
constexpr int PPP_VALUE_CHILD = 8;
constexpr int PPP_VALUE_CHILD_F = 9;
constexpr int PPP_CALL = 5; /* the hash-table increment's call */

/* Object set! of a variable (opt_set_p_*): the slot, then a constant or
 * source slot, or the value's child and its evaluator. */
constexpr int SETP_SLOT = 1;
constexpr int SETP_SOURCE = 2;
constexpr int SETP_CHILD = 3;
constexpr int SETP_CHILD_F = 4;
/* The fused stores of an integer operation (opt_set_p_i_fo*): its first
 * operand's slot, its second operand's slot or the constant, its function. */
constexpr int SETP_FO_A = 2;
constexpr int SETP_FO_B = 3;
constexpr int SETP_FO_FUNC = 4;

/* Element reads (opt_i_7pi_*, opt_7pi_ss_*, opt_i_7pii_*, opt_i_7piii_*,
 * opt_d_7pi*, opt_p_pi_*, opt_p_pp_*): the object's slot, the first index
 * slot or constant, the function of the one-index shapes, the one-index
 * child (integer shapes) and its evaluator, the first and second children
 * of the ff shapes, and the element kind a checked cell insists on. The
 * two- and three-index shapes keep their second and third index slots in
 * 3 and 4 (opt_i_7pii_sss: the function in 4); the float reads keep their
 * one index child in 10/11. */
constexpr int AX_OBJ = 1;
constexpr int AX_IDX = 2;
constexpr int AX_FUNC = 3;
constexpr int AX_CHILD = 4;
constexpr int AX_CHILD_F = 5;
constexpr int AX_KIND = 7;
constexpr int AX_FF_CHILD1 = 10;
constexpr int AX_FF_CHILD1_F = 11;
constexpr int AX_FF_CHILD2 = 8;
constexpr int AX_FF_CHILD2_F = 9;

/* The two-object cells share the key reads' cells (opt_p_pp_ss, _sc, _sf):
 * this kind in v[AX_KIND] makes them call the implementation in v[AX_FUNC]
 * on their two operands. */
constexpr int64_t AX_KIND_CALL = 6;
/* The kinds a checked one-index read (opt_p_pi_ss) insists on, which a
 * store that takes the read over reads by. */
constexpr int64_t AX_KIND_ANY_VECTOR = 0;
constexpr int64_t AX_KIND_VECTOR = 1;
constexpr int64_t AX_KIND_STRING = 2;
constexpr int64_t AX_KIND_LIST = 3;

#endif
