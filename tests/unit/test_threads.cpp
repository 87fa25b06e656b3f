/* Many interpreters at once: 8 threads, each making an interpreter, running
 * a mixed workload (closures, continuations, hash tables, strings, caught and
 * uncaught errors, collections) and freeing it, over and over. Interpreters
 * share only the read-only tables that the first zv_init builds, so this runs
 * clean under ThreadSanitizer and gives the same results in every thread. */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "zv.h"

namespace {

#if defined(ZV_GC_STRESS)
constexpr int repetitions = 2; /* every allocation may collect: keep the run short */
#else
constexpr int repetitions = 50;
#endif
constexpr int thread_count = 8;

const char *const workload = R"(
(define (make-counter)
  (let ((n 0)) (lambda () (set! n (+ n 1)) n)))
(define counter (make-counter))
(counter)
(define escaped (+ 1 (call/cc (lambda (k) (dynamic-wind (lambda () #f) (lambda () (k 41)) (lambda () #f))))))
(define saved-k #f)
(define resumed 0)
(let ((v (call/cc (lambda (k) (set! saved-k k) 0))))
  (set! resumed (+ resumed 1))
  (if (< v 3) (saved-k (+ v 1))))
(define table (make-hash-table))
(do ((i 0 (+ i 1))) ((= i 300)) (hash-table-set! table i (number->string i 16)))
(define joined (apply string-append (map (lambda (i) (hash-table-ref table i)) '(10 11 255))))
(define caught (catch #t (lambda () (vector-ref (vector 1 2) 5)) (lambda (type info) type)))
(define caught-text (catch 'my-error (lambda () (error 'my-error "bad ~A" 42)) (lambda (type info) (apply format #f info))))
(define garbage (let loop ((i 0) (acc '())) (if (= i 2000) (length acc) (loop (+ i 1) (cons (make-string 20 #\z) acc)))))
(gc)
(define sorted (sort! (list 5 3 9 1 7) <))
(define symbols (map (lambda (i) (string->symbol (format #f "sym-~D" i))) '(1 2 3)))
(define text (let ((p (open-output-string))) (write (list 1/3 2.5 "q\"s" #\a 'sym) p) (get-output-string p)))
(list (counter) escaped resumed joined caught caught-text garbage sorted symbols text (hash-table-ref table 299))
)";

const char *const expected =
    "(2 42 4 \"abff\" out-of-range \"bad 42\" 2000 (1 3 5 7 9) (sym-1 sym-2 sym-3) "
    "\"(1/3 2.5 \\\"q\\\\\\\"s\\\" #\\\\a sym)\" \"12b\")";

/* One interpreter's life; returns what went wrong, or "" when all was well. */
std::string run_once() {
  zv_scheme *sc = zv_init();
  if (!sc) return "zv_init failed";
  zv_set_current_error_port(sc, zv_f(sc));
  std::string problem;
  zv_pointer result = zv_load_c_string(sc, workload, zv_int(strlen(workload)));
  char *text = zv_object_to_c_string(sc, result);
  if (!text || strcmp(text, expected) != 0) problem = std::string("workload gave ") + (text ? text : "nothing");
  free(text);
  /* an error that nothing catches ends its evaluation with the error's type */
  zv_pointer uncaught = zv_eval_c_string(sc, "(car (counter))");
  if (uncaught != zv_make_symbol(sc, "wrong-type-arg")) problem += " uncaught error lost";
  if (zv_integer(zv_eval_c_string(sc, "(counter)")) != 4) problem += " state lost after an error";
  zv_free(sc);
  return problem;
}

TEST(Threads, ManyInterpretersRunAtOnceAndAgree) {
  std::atomic<int> failures{0};
  std::vector<std::string> problems(thread_count);
  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; t++)
    threads.emplace_back([t, &failures, &problems] {
      for (int i = 0; i < repetitions; i++) {
        std::string p = run_once();
        if (!p.empty()) {
          problems[t] = p;
          failures++;
          return;
        }
      }
    });
  for (auto &th : threads) th.join();
  for (int t = 0; t < thread_count; t++) EXPECT_EQ(problems[t], "") << "thread " << t;
  EXPECT_EQ(failures.load(), 0);
}

} // namespace
