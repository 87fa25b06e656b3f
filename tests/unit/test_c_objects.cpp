/* Host-defined C types through the C interface: registration and the type
 * table, the default methods, applying and setting through a type, lets of
 * C objects, the collector's marking and release of host data, and the
 * printed forms. */
#include <string.h>

#include <string>
#include <vector>

#include "core/scheme.h"
#include "eval/c_objects.h"
#include "init_fixture.h"

namespace {

/* Host data: a counter that the type's methods read and the release methods
 * record, so that a test sees which release ran on what. */
struct Box {
  zv_int value;
  zv_pointer held; /* a cell the host keeps, marked through the type */
};

// The release functions for void pointers get no context argument, so what they saw is kept in
// file-level variables. The values are stored in order of release, and SetUp clears them for each
// test.
std::vector<zv_int> freed, gc_freed;
int marks = 0;

// Only records the value and frees nothing, because the boxes in these tests are static.
void box_free(void *p) { freed.push_back(static_cast<Box *>(p)->value); }
// Passes the collector's marking on to the cell that the box holds, which nothing else may refer
// to. A box without a cell is counted and otherwise skipped.
void box_mark(void *p) {
  marks++;
  Box *b = static_cast<Box *>(p);
  if (b->held) zv_mark(b->held);
}
// Unlike box_free, this method gets the cell itself, so the cell must still be readable as a C
// object when it runs. The result is #f because a value has to be returned.
zv_pointer box_gc_free(zv_scheme *sc, zv_pointer obj) {
  EXPECT_TRUE(zv_is_c_object(obj)) << "gc_free sees the cell as a C object";
  gc_freed.push_back(static_cast<Box *>(zv_c_object_value(obj))->value);
  return zv_f(sc);
}
// args starts with the object itself, followed by the call's arguments. With value 10, (box 1 2)
// gives 10 + 1 + 2 = 13, and (box) gives 10.
zv_pointer box_ref(zv_scheme *sc, zv_pointer args) {
  Box *b = static_cast<Box *>(zv_c_object_value(zv_car(args)));
  zv_int sum = b->value;
  for (zv_pointer p = zv_cdr(args); zv_is_pair(p); p = zv_cdr(p)) sum += zv_integer(zv_car(p));
  return zv_make_integer(sc, sum);
}
// args is the object, an index and the new value. The index is ignored, so every position writes
// the same value and the last write wins.
zv_pointer box_set(zv_scheme *, zv_pointer args) {
  Box *b = static_cast<Box *>(zv_c_object_value(zv_car(args)));
  b->value = zv_integer(zv_caddr(args));
  return zv_caddr(args);
}
// A constant length of 3, whatever the box holds; map and copy over a box therefore ask box_ref
// for the indexes 0, 1 and 2.
zv_pointer box_length(zv_scheme *sc, zv_pointer) { return zv_make_integer(sc, 3); }
// The second argument tells the two ways of printing apart: #t for the ordinary form, something
// else for :readable.
zv_pointer box_to_string(zv_scheme *sc, zv_pointer args) {
  return zv_make_string(sc, zv_cadr(args) == zv_t(sc) ? "<box>" : "<readable box>");
}
// The text is copied to the heap because s is destroyed on return. No pointer to the copy is kept
// here, so releasing it falls to the caller.
char *box_print(zv_scheme *, void *p) {
  std::string s = "#<printed " + std::to_string(static_cast<Box *>(p)->value) + ">";
  return strdup(s.c_str());
}

class CObjects : public InitScheme {
protected:
  // The base fixture sets up first; the records are then emptied so that each test sees only its
  // own releases.
  void SetUp() override {
    InitScheme::SetUp();
    freed.clear();
    gc_freed.clear();
    marks = 0;
  }
  // Collects twice, so an exact list of released values also shows that the second run does not
  // release an object again.
  void collect() {
    eval("(gc)");
    eval("(gc)");
  }
  /* The error a form raises, as "type: message". */
  std::string error_of(const char *form) {
    // The form's own value is thrown away and 'no-error follows it, so a form that succeeds comes
    // back as "no-error". On an error, info is a format string with its arguments, which apply
    // hands to format to build the message.
    std::string text = "(catch #t (lambda () " + std::string(form) +
                       " 'no-error) (lambda (type info) (string-append (symbol->string type) \": \" (apply format #f "
                       "info))))";
    zv_pointer r = eval(text.c_str());
    return zv_is_string(r) ? zv_string(r) : written(r);
  }
};

TEST_F(CObjects, TagsAreConsecutiveAndTheTableDoubles) {
  // The object stores this address and the fixture outlives the test body, so the Box is static
  // rather than on the stack. The other tests do the same.
  static Box first{7, nullptr};
  EXPECT_EQ(sc->num_c_object_types, 0);
  zv_int tags[17];
  // The table has 8 slots after the first type and doubles when a type no longer fits: to 16 at
  // the ninth and to 32 at the seventeenth.
  const int32_t sizes[17] = {8, 8, 8, 8, 8, 8, 8, 8, 16, 16, 16, 16, 16, 16, 16, 16, 32};
  for (int i = 0; i < 17; i++) {
    // The name comes from a temporary string that is gone after this statement. The printed forms
    // below still show it, so registration must keep its own copy.
    tags[i] = zv_make_c_type(sc, ("type-" + std::to_string(i)).c_str());
    EXPECT_EQ(tags[i], i);
    EXPECT_EQ(sc->c_object_types_size, sizes[i]) << "after type " << i;
  }
  zv_pointer obj = zv_make_c_object(sc, tags[0], &first);
  EXPECT_EQ(zv_c_object_type(obj), 0);
  EXPECT_EQ(zv_c_object_value(obj), &first);
  // rfind with position 0 tests for a prefix; the address that follows differs between runs and
  // cannot be compared.
  EXPECT_EQ(written(obj).rfind("#<type-0 0x", 0), 0u) << written(obj);
  zv_pointer last = zv_make_c_object(sc, tags[16], &first);
  EXPECT_EQ(written(last).rfind("#<type-16 0x", 0), 0u) << written(last);
}

TEST_F(CObjects, ANewTypeHasNoLengthAndCannotBeAppliedOrSet) {
  static Box b{1, nullptr};
  zv_int tag = zv_make_c_type(sc, "plain");
  zv_pointer obj = zv_make_c_object(sc, tag, &b);
  zv_define_variable(sc, "plain-obj", obj);
  // The default length method answers #f, which the integer version turns into -1, so a caller can
  // tell no length from a length of 0.
  EXPECT_EQ(c_object_length(sc, obj), zv_f(sc));
  EXPECT_EQ(c_object_length_to_int(sc, obj), -1);
  // Without a ref method the flag word is the bare type code, with nothing added that would make
  // the object count as a procedure.
  EXPECT_EQ(int64_t(full_type(obj)), zv_int(T_C_OBJECT));
  EXPECT_FALSE(zv_is_procedure(obj));
  EXPECT_EQ(eval_written("(c-object? plain-obj)"), "#t");
  EXPECT_EQ(eval_written("(c-object-type plain-obj)"), "0");
  // The message contains the object's address, so it is checked in pieces around it.
  std::string applied = error_of("(plain-obj 1 2)");
  EXPECT_EQ(applied.rfind("syntax-error: attempt to apply ", 0), 0u) << applied;
  EXPECT_NE(applied.find(" #<plain 0x"), std::string::npos) << applied;
  EXPECT_NE(applied.find("> to (1 2) in (plain-obj 1 2)?"), std::string::npos) << applied;
  EXPECT_EQ(error_of("(set! (plain-obj 0) 1)").rfind("syntax-error: attempt to set #<plain 0x", 0), 0u);
}

/* (setter obj): an open object's setter method first, else #f while the
 * type keeps the default set method, else the shared C-object setter. */
TEST_F(CObjects, SetterFollowsTheTypesSetMethod) {
  static Box b{0, nullptr};
  zv_int tag = zv_make_c_type(sc, "settable");
  zv_define_variable(sc, "sobj", zv_make_c_object(sc, tag, &b));
  // keep holds on to the let while later evaluations allocate; until the object is made, only this
  // C variable refers to it.
  zv_pointer e = keep(eval("(inlet 'setter (lambda (x) 'from-method))"));
  zv_define_variable(sc, "mobj", zv_make_c_object_with_let(sc, tag, &b, e));
  eval("(openlet mobj)");
  // Asks in three ways at once: an object without a let, an opened object with its own setter
  // method, and the setter entry of the class let from object->let.
  const char *ask = "(list (setter sobj) (setter mobj) (let-ref (let-ref (object->let sobj) 'class) 'setter))";
  EXPECT_EQ(eval_written(ask), "(#f from-method #f)");
  // Both objects exist already, so a changed answer shows that the set method is read from the
  // type at each use rather than copied into the object.
  zv_c_type_set_set(sc, tag, box_set);
  EXPECT_EQ(eval_written(ask), "(#<c-object-setter> from-method #<c-object-setter>)");
  eval("((setter sobj) sobj 0 7)");
  EXPECT_EQ(b.value, 7);
  zv_c_type_set_set(sc, tag, nullptr);
  EXPECT_EQ(eval_written(ask), "(#f from-method #f)") << "a null method is the default again";
}

/* An open C object's methods are found in its let by every built-in that
 * asks for them: copy, vector-fill!, vector-append, autoload. */
TEST_F(CObjects, OpenObjectMethodsAreFoundInItsLet) {
  static Box b{0, nullptr};
  zv_int tag = zv_make_c_type(sc, "open-box");
  // Each method takes its arguments as a list, so any argument count will do, and returns its own
  // symbol to show which one ran. In the vector-append call the object is the second argument, so
  // methods are not looked up on the first one alone.
  zv_pointer e = keep(eval("(inlet 'copy (lambda a 'copied) 'vector-fill! (lambda a 'filled)"
                           " 'vector-append (lambda a 'appended) 'autoload (lambda a 'loaded))"));
  zv_define_variable(sc, "obox", zv_make_c_object_with_let(sc, tag, &b, e));
  eval("(openlet obox)");
  EXPECT_EQ(eval_written("(list (copy obox) (vector-fill! obox 0) (vector-append #(1) obox) (autoload obox \"f\"))"),
            "(copied filled appended loaded)");
}

TEST_F(CObjects, RefMakesLaterObjectsApplicable) {
  static Box b{10, nullptr};
  zv_int tag = zv_make_c_type(sc, "box");
  // Made before the type has a ref method. It is protected because only this C variable refers to
  // it until it is bound to old-box further down.
  zv_pointer before = zv_make_c_object(sc, tag, &b);
  zv_gc_protect(sc, before);
  zv_c_type_set_ref(sc, tag, box_ref);
  zv_c_type_set_set(sc, tag, box_set);
  zv_c_type_set_length(sc, tag, box_length);
  zv_pointer after = zv_make_c_object(sc, tag, &b);
  zv_define_variable(sc, "box", after);
  EXPECT_EQ(int64_t(full_type(before)), zv_int(T_C_OBJECT)) << "objects made earlier keep their flag word";
  EXPECT_EQ(int64_t(full_type(after)), 2097172);
  EXPECT_FALSE(zv_is_procedure(before));
  EXPECT_TRUE(zv_is_procedure(after));
  // box_ref adds the arguments to 10: no arguments give 10, then 10 + 1 + 2 = 13, and 10 + 5 = 15
  // through apply.
  EXPECT_EQ(eval_written("(list (box) (box 1 2) (apply box '(5)))"), "(10 13 15)");
  EXPECT_EQ(c_object_length_to_int(sc, after), 3);
  EXPECT_EQ(eval_written("(begin ((setter box) box 0 42) (box))"), "42");
  /* methods are looked up at each use: the earlier object is read through ref too */
  zv_define_variable(sc, "old-box", before);
  // The box holds 42 by now, shared by both objects, so the argument 1 gives 43.
  EXPECT_EQ(eval_written("(old-box 1)"), "43");
  // A null method restores the default. New objects get the bare flag word again, and box, made
  // while ref was set, can no longer be applied either.
  zv_c_type_set_ref(sc, tag, nullptr);
  EXPECT_EQ(int64_t(full_type(zv_make_c_object(sc, tag, &b))), zv_int(T_C_OBJECT));
  EXPECT_EQ(error_of("(box 1)").rfind("syntax-error: attempt to apply", 0), 0u);
  zv_c_type_set_length(sc, tag, nullptr);
  EXPECT_EQ(c_object_length_to_int(sc, after), -1);
}

// args is the object and the fill value; one write is enough, since a box has a single value.
zv_pointer box_fill(zv_scheme *, zv_pointer args) {
  static_cast<Box *>(zv_c_object_value(zv_car(args)))->value = zv_integer(zv_cadr(args));
  return zv_cadr(args);
}
// Returns the negated value instead of a reversed sequence, a result that can only have come from
// this method.
zv_pointer box_reverse(zv_scheme *sc, zv_pointer args) {
  return zv_make_integer(sc, -static_cast<Box *>(zv_c_object_value(zv_car(args)))->value);
}

/* set!, length, iteration, fill!, reverse, object->list and object->let of a
 * C object go through its type's methods; messages name the type. */
TEST_F(CObjects, SequenceOperationsGoThroughTheType) {
  static Box b{5, nullptr};
  zv_int tag = zv_make_c_type(sc, "box");
  zv_c_type_set_ref(sc, tag, box_ref);
  zv_c_type_set_set(sc, tag, box_set);
  zv_c_type_set_length(sc, tag, box_length);
  zv_c_type_set_fill(sc, tag, box_fill);
  zv_c_type_set_reverse(sc, tag, box_reverse);
  zv_define_variable(sc, "box", zv_make_c_object(sc, tag, &b));
  EXPECT_EQ(eval_written("(begin (set! (box 0) 7) (box))"), "7");
  // Here the index and the value are expressions, not constants as in the line above; they must be
  // evaluated first, so 8 + 1 = 9 is stored.
  EXPECT_EQ(eval_written("(let ((i 0) (v 8)) (set! (box i) (+ v 1)) (box))"), "9");
  EXPECT_EQ(eval_written("(length box)"), "3");
  // The length is 3 and the value 9, so the elements are 9 + 0, 9 + 1 and 9 + 2.
  EXPECT_EQ(eval_written("(map values box)"), "(9 10 11)");
  EXPECT_EQ(eval_written("(begin (fill! box 2) (list (box) (reverse box)))"), "(2 -2)");
  // The object's let holds a class let with the type's name, and the type's methods as procedures.
  // No copy method was registered, so that entry is undefined.
  EXPECT_EQ(eval_written("(let ((e (object->let box))) (list (let-ref (let-ref e 'class) 'name) (procedure? (let-ref e 'c-object-ref)) (let-ref e 'c-object-copy)))"),
            "(\"box\" #t #<undefined>)");
  EXPECT_NE(error_of("(+ box 1)").find("is box but should be a number"), std::string::npos);
  /* copy through ref and set, from and into the object; no copy function: a one-argument copy is refused */
  EXPECT_EQ(eval_written("(copy box (list 0 0 0 0))"), "(2 3 4 0)");
  // The single element 6 goes through box_set, which ignores the index.
  EXPECT_EQ(eval_written("(begin (copy #(6) box) (box))"), "6");
  EXPECT_EQ(error_of("(copy box)").rfind("syntax-error: attempt to copy #<box", 0), 0u);
}

TEST_F(CObjects, GetterAndSetterSlots) {
  zv_int tag = zv_make_c_type(sc, "slots");
  c_object_t *t = sc->c_object_types[tag];
  // An unset slot holds #f rather than a null pointer.
  EXPECT_EQ(t->getter, zv_f(sc));
  zv_pointer car_fn = eval("car");
  zv_c_type_set_getter(sc, tag, car_fn);
  zv_c_type_set_setter(sc, tag, car_fn);
  EXPECT_EQ(t->getter, car_fn);
  // Clearing the getter must leave the setter as it was, although both slots held the same
  // function.
  zv_c_type_set_getter(sc, tag, nullptr);
  EXPECT_EQ(t->getter, zv_f(sc));
  EXPECT_EQ(t->setter, car_fn);
}

TEST_F(CObjects, LetsOfCObjects) {
  static Box b{0, nullptr};
  zv_int tag = zv_make_c_type(sc, "with-let");
  zv_pointer e = eval("(let ((field 5)) (curlet))");
  zv_gc_protect(sc, e);
  // The rootlet is not stored as such: an object made with it has nil for its let.
  EXPECT_EQ(zv_c_object_let(zv_make_c_object_with_let(sc, tag, &b, zv_rootlet(sc))), zv_nil(sc));
  zv_pointer obj = zv_make_c_object_with_let(sc, tag, &b, e);
  zv_gc_protect(sc, obj);
  EXPECT_EQ(zv_c_object_let(obj), e);
  EXPECT_EQ(eval_written("(funclet car)"), "(rootlet)");
  zv_define_variable(sc, "obj", obj);
  EXPECT_EQ(eval("(funclet obj)"), e);
  /* a non-let, and an immutable object, are left alone; the third argument comes back */
  zv_pointer n = zv_make_integer(sc, 3);
  EXPECT_EQ(zv_c_object_set_let(sc, obj, n), n);
  EXPECT_EQ(zv_c_object_let(obj), e);
  // The call returns the argument, but what it stores is nil, the same conversion as when an
  // object is made with the rootlet.
  EXPECT_EQ(zv_c_object_set_let(sc, obj, zv_rootlet(sc)), zv_rootlet(sc));
  EXPECT_EQ(zv_c_object_let(obj), zv_nil(sc));
  EXPECT_EQ(eval_written("(funclet obj)"), "()");
  // The object must become immutable only now, since the changes above have to succeed first. From
  // here the call still returns its argument but stores nothing.
  zv_immutable(obj);
  EXPECT_EQ(zv_c_object_set_let(sc, obj, e), e);
  EXPECT_EQ(zv_c_object_let(obj), zv_nil(sc));
  /* a non-C-object is never written through */
  zv_pointer pair = eval("(list 1 2)");
  EXPECT_EQ(zv_c_object_set_let(sc, pair, e), e);
  EXPECT_EQ(written(pair), "(1 2)");
}

/* An open C object whose let lacks a method is named by its C type. */
TEST_F(CObjects, AMissingMethodNamesTheCType) {
  static Box b{0, nullptr};
  zv_int tag = zv_make_c_type(sc, "box-with-methods");
  // The let has a length method and no abs, so the first call below is answered by the let, and
  // the second has to report what is lacking.
  zv_pointer e = keep(eval("(inlet 'length (lambda (x) 3))"));
  zv_define_variable(sc, "mobj", zv_make_c_object_with_let(sc, tag, &b, e));
  eval("(openlet mobj)");
  EXPECT_EQ(eval_written("(length mobj)"), "3");
  EXPECT_EQ(error_of("(abs mobj)"), "missing-method: missing abs method in box-with-methods");
}

TEST_F(CObjects, AccessorsOnOtherValues) {
  static Box b{0, nullptr};
  zv_int tag = zv_make_c_type(sc, "a");
  zv_int other = zv_make_c_type(sc, "b");
  zv_pointer obj = zv_make_c_object(sc, tag, &b);
  zv_pointer n = zv_make_integer(sc, 1);
  EXPECT_FALSE(zv_is_c_object(n));
  // -1 cannot be mistaken for a type, because tags start at 0.
  EXPECT_EQ(zv_c_object_type(n), -1);
  EXPECT_EQ(zv_c_object_value_checked(n, tag), nullptr);
  // The checked accessor returns null for a C object of another type as well as for a value that
  // is no C object, so host code never reads foreign data as its own.
  EXPECT_EQ(zv_c_object_value_checked(obj, other), nullptr);
  EXPECT_EQ(zv_c_object_value_checked(obj, tag), &b);
  EXPECT_EQ(eval_written("(c-object? 1)"), "#f");
  EXPECT_EQ(error_of("(c-object-type 1)"),
            "wrong-type-arg: c-object-type argument, 1, is an integer but should be a c_object");
  // The shared setter is reached through a zv_scheme field, so the test gives it a name to call it
  // by. The error still names it c-object-set!.
  zv_define_variable(sc, "setter-fn", sc->c_object_set_function);
  EXPECT_EQ(error_of("(setter-fn 1 2 3)"),
            "wrong-type-arg: c-object-set! first argument, 1, is an integer but should be a c_object");
  EXPECT_EQ(error_of("(() 1 2)").rfind("syntax-error: attempt to apply nil to (1 2) in ", 0), 0u);
}

TEST_F(CObjects, TheCollectorMarksAndReleasesHostData) {
  // The values serve as identities: the numbers in freed and gc_freed tell which box was released.
  static Box kept{1, nullptr}, dropped{2, nullptr}, by_cell{3, nullptr}, never{4, nullptr};
  zv_int tag = zv_make_c_type(sc, "tracked");
  zv_c_type_set_free(sc, tag, box_free);
  zv_c_type_set_mark(sc, tag, box_mark);
  zv_int cell_tag = zv_make_c_type(sc, "tracked-by-cell");
  zv_c_type_set_free(sc, cell_tag, box_free);
  // This type has both release methods, so the test can show that only gc_free runs for its
  // object.
  zv_c_type_set_gc_free(sc, cell_tag, box_gc_free);
  /* the host keeps a fresh list only through its data; the mark method keeps it alive */
  kept.held = eval("(list 'a 'b)");
  zv_pointer e = eval("(let ((x 9)) (curlet))");
  zv_pointer k = zv_make_c_object_with_let(sc, tag, &kept, e);
  zv_int loc = zv_gc_protect(sc, k);
  // The result is dropped at once, here and in the next two lines, so none of these objects is
  // protected; they differ only in how they should be released.
  zv_make_c_object(sc, tag, &dropped);
  zv_make_c_object(sc, cell_tag, &by_cell);
  zv_make_c_object_without_gc(sc, tag, &never);
  e = nullptr;
  collect();
  EXPECT_EQ(freed, std::vector<zv_int>({2})) << "free for the dead object made with gc, not the others";
  EXPECT_EQ(gc_freed, std::vector<zv_int>({3})) << "gc_free replaces free";
  // The exact number of mark calls depends on how many collections ran, so only a positive count
  // is required.
  EXPECT_GT(marks, 0);
  EXPECT_EQ(written(kept.held), "(a b)");
  EXPECT_EQ(written(zv_c_object_let(k)), "(inlet 'x 9)") << "the object's let lives as long as it";
  /* a collected getter would dangle in the type record */
  zv_c_type_set_getter(sc, tag, eval("(lambda (v i) (+ i 1))"));
  // If the getter had been collected, the list built after this could reuse its cells, and
  // printing the getter would then no longer start with #<lambda.
  collect();
  EXPECT_EQ(written(eval("(let () (list 1 2 3))")), "(1 2 3)");
  EXPECT_EQ(written(sc->c_object_types[tag]->getter).rfind("#<lambda", 0), 0u) << written(sc->c_object_types[tag]->getter);
  // Without the protection the object is garbage. Its release adds 1 after the earlier 2, while 2
  // is not repeated and 4, made without gc, still does not appear.
  zv_gc_unprotect_at(sc, loc);
  kept.held = nullptr;
  collect();
  EXPECT_EQ(freed, std::vector<zv_int>({2, 1}));
}

TEST_F(CObjects, PrintedForms) {
  static Box b{5, nullptr};
  zv_int tag = zv_make_c_type(sc, "shown");
  zv_pointer obj = zv_make_c_object(sc, tag, &b);
  zv_gc_protect(sc, obj);
  zv_define_variable(sc, "shown", obj);
  zv_c_type_set_to_string(sc, tag, box_to_string);
  EXPECT_EQ(eval_written("(object->string shown)"), "\"<box>\"");
  EXPECT_EQ(eval_written("(object->string shown :readable)"), "\"<readable box>\"");
  // Sets print directly in the type record and leaves to_string in place, so the result shows
  // which of the two wins.
  sc->c_object_types[tag]->print = box_print;
  EXPECT_EQ(eval_written("(object->string shown)"), "\"#<printed 5>\"") << "print comes before to_string";
}

} // namespace

namespace {

/* A function's let whose file number is past the table of file names (a let
 * kept from before the table was reset, say) reports no file rather than
 * reading past the table. */
TEST_F(InitScheme, FunctionFileOfAnUnknownFileNumberIsFalse) {
  // Calling nf returns the let of that call, and outlet steps out to the function's own let, which
  // *function* can name.
  zv_pointer e = eval("(let () (define (nf) (curlet)) (outlet (nf)))");
  zv_gc_protect(sc, e);
  ASSERT_EQ(eval_written("(let () (define (nf) (curlet)) (*function* (nf) 'name))"), "nf");
  zv_define_variable(sc, "fe", e);
  // Marks the let as carrying a file and a line, and then fills both in by hand. The file number
  // is 1000 past the top of the table, so no entry can match it.
  set_flag(e, T_HAS_LET_FILE);
  e->object.envr.edat.efnc.file = uint32_t(sc->file_names_top + 1000);
  e->object.envr.edat.efnc.line = 7;
  // Only the file becomes #f; the name and the line are still reported, because they do not depend
  // on the table.
  EXPECT_EQ(eval_written("(list (*function* fe) (*function* fe 'file) (*function* fe 'line))"), "(nf #f 7)");
}

} // namespace
