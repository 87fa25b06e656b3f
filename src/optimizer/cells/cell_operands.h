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

/* Two-float cells (opt_d_dd_*): the implementation, and the ff shapes'
 * first and second children (records; the evaluators follow them). */
constexpr int DD_ARG1 = 1;
constexpr int DD_ARG2 = 2;
constexpr int DD_IMPL = 3;
constexpr int DD_CHILD = 4;
constexpr int DD_CHILD_F = 5;
constexpr int DD_FF_CHILD1 = 8;
constexpr int DD_FF_CHILD2 = 10;

/* Hosts' float cells without a C object: the no-argument function
 * (opt_d_f); an object's slot, or a child, for a d_p function. */
constexpr int D0_FUNC = 1;
constexpr int DP_OBJ = 1, DP_FUNC = 3, DP_CHILD = 4, DP_CHILD_F = 5;

/* Hosts' float cells: a C object is read from its variable's slot (_OBJ)
 * and must be of the type whose tag (_TAG) the compile saw. A d_v call
 * (opt_d_v); a d_vd call of a C object and a double (opt_d_vd_c, _s, _f:
 * the constant or the double's slot in VD_ARG); f(d, g(e)) of a d_vd and a
 * d_v function (opt_d_vd_o); f(d, h(x, grandchild)) of a d_vd function
 * and a two-double h (opt_d_vd_o1, _o1_mul). */
constexpr int DV_OBJ = 1;
constexpr int DV_FUNC = 3;
constexpr int DV_TAG = 5;
constexpr int VD_OBJ = 1;
constexpr int VD_ARG = 2;
constexpr int VD_FUNC = 3;
constexpr int VD_TAG = 5;
constexpr int VDO_INNER_OBJ = 2;
constexpr int VDO_INNER_FUNC = 4;
constexpr int VDO_INNER_TAG = 6;
constexpr int VD_CHILD = 8;
constexpr int VD_CHILD_F = 9;
/* f(d, g(e, x)) of two d_vd functions (opt_d_vd_o2); f(d, h(c, x)) of a
 * two-double h (opt_d_vd_o3, which keeps VDO1_REAL and VDO1_INNER);
 * f(d, g(e, grandchild)) (opt_d_vd_ff, grandchild in VDO1_GRANDCHILD). */
constexpr int VDO2_OBJ = 1, VDO2_INNER_TAG = 2, VDO2_REAL = 3, VDO2_FUNC = 4, VDO2_INNER_FUNC = 5, VDO2_TAG = 6,
              VDO2_INNER_OBJ = 7;
constexpr int VDO3_CONST = 6;
constexpr int VDFF_INNER_FUNC = 2, VDFF_INNER_TAG = 4, VDFF_INNER_OBJ = 6;
constexpr int VDO1_REAL = 2;
constexpr int VDO1_INNER = 4;
constexpr int VDO1_GRANDCHILD = 10;
constexpr int VDO1_GRANDCHILD_F = 11;

/* Host calls opened into a two-double root: f(c, h(d)) (opt_d_dd_cfo),
 * f(c, k(d, x)) (opt_d_dd_cfo1), f(h(d), child) (opt_d_dd_ff_o1, _mul1),
 * f(h1(d1), h2(d2)) (opt_d_dd_ff_o2, _mul2), f(h1(d1), k(d2, x))
 * (opt_d_dd_ff_o3), f(h1(d1), k(d2, h3(d3))) (opt_d_dd_ff_o4, _mul4);
 * each a C object's slot and tag, the inner functions, the outer f. */
constexpr int CFO_TAG = 1, CFO_CONST = 2, CFO_FUNC = 3, CFO_INNER = 4, CFO_OBJ = 6;
constexpr int CFO1_OBJ = 1, CFO1_REAL = 2, CFO1_FUNC = 3, CFO1_CONST = 4, CFO1_INNER = 5, CFO1_TAG = 6;
constexpr int FFO1_TAG = 1, FFO1_INNER = 2, FFO1_FUNC = 3, FFO1_OBJ = 4, FFO1_CHILD = 10, FFO1_CHILD_F = 11;
constexpr int FFO2_TAG1 = 1, FFO2_TAG2 = 2, FFO2_FUNC = 3, FFO2_INNER1 = 4, FFO2_INNER2 = 5, FFO2_OBJ1 = 6,
              FFO2_OBJ2 = 7;
constexpr int FFO3_TAG1 = 1, FFO3_TAG2 = 2, FFO3_REAL = 3, FFO3_FUNC = 4, FFO3_INNER1 = 5, FFO3_INNER2 = 6,
              FFO3_OBJ1 = 7, FFO3_OBJ2 = 8;
constexpr int FFO4_TAG1 = 1, FFO4_INNER1 = 2, FFO4_FUNC = 3, FFO4_INNER3 = 4, FFO4_TAG2 = 5, FFO4_TAG3 = 6,
              FFO4_INNER2 = 7, FFO4_OBJ1 = 8, FFO4_OBJ2 = 9, FFO4_OBJ3 = 10;
static_assert(FFO1_CHILD == DD_FF_CHILD2, "opt_d_dd_ff_o1 runs the second child where the compile put it");

/* An integer and a double (opt_d_id_sc, _sf, _cf, _ff): the integer's slot
 * or constant, a double constant, the implementation, the double's child,
 * and the ff shape's integer and double children. f(i, g(e, x)) and
 * f(i, g(e)) opened (opt_d_id_sfo, opt_d_id_sfo1). */
constexpr int ID_INT = 1, ID_CONST = 2, ID_FUNC = 3, ID_CHILD = 4, ID_CHILD_F = 5, ID_ICHILD = 8, ID_ICHILD_F = 9,
              ID_FCHILD = 10, ID_FCHILD_F = 11;
constexpr int IDSFO_INNER_OBJ = 2, IDSFO_REAL = 3, IDSFO_FUNC = 4, IDSFO_INNER = 5, IDSFO_INNER_TAG = 6;
constexpr int IDSFO1_INNER_TAG = 2, IDSFO1_INNER = 5, IDSFO1_INNER_OBJ = 6;

/* An object and a double (opt_d_pd_ss, _sf), an integer and an object
 * (opt_d_ip_ss). */
constexpr int PD_OBJ = 1, PD_REAL = 2, PD_FUNC = 3, PD_CHILD = 10, PD_CHILD_F = 11;
constexpr int IP_INT = 1, IP_OBJ = 2, IP_FUNC = 3;

/* Three d_v calls opened into a three-double root (opt_d_ddd_fff1), or the
 * first of them beside two children (opt_d_ddd_fff2). */
constexpr int FFF1_INNER1 = 1, FFF1_TAG1 = 2, FFF1_INNER2 = 3, FFF1_TAG2 = 4, FFF1_INNER3 = 5, FFF1_TAG3 = 6,
              FFF1_FUNC = 7, FFF1_OBJ1 = 8, FFF1_OBJ2 = 9, FFF1_OBJ3 = 10;
constexpr int FFF2_CHILD2 = 12, FFF2_CHILD2_F = 9, FFF2_CHILD3 = 5, FFF2_CHILD3_F = 6;

/* f(d, child1, child2) of a d_vdd function (opt_d_vdd_ff). */
constexpr int VDD_OBJ = 1, VDD_FUNC = 4, VDD_TAG = 5, VDD_CHILD1 = 10, VDD_CHILD1_F = 11, VDD_CHILD2 = 8,
              VDD_CHILD2_F = 9;

/* (F obj i z) of a d_vid function (opt_d_vid_ssf; opt_fmv keeps the three
 * folded records of z's multiply chain in FMV_PART1 to FMV_PART3, the last
 * being CELL_WRAPPED, so no converter may wrap it). */
constexpr int VID_OBJ = 1, VID_INT = 2, VID_FUNC = 4, VID_TAG = 5, VID_CHILD = 10, VID_CHILD_F = 11;
constexpr int FMV_PART1 = 12, FMV_PART2 = 13, FMV_PART3 = 14;

#endif
