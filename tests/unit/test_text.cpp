// Byte-string helpers and the decimal converters.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include "core/scheme.h"
#include "core/text.h"

namespace {

// Null equals only null: it has length 0 like "", but the comparison keeps the two apart.
TEST(Text, NullTolerantLengthAndComparison) {
  EXPECT_EQ(safe_strlen(nullptr), 0u);
  EXPECT_EQ(safe_strlen(""), 0u);
  EXPECT_EQ(safe_strlen("abc"), 3u);
  EXPECT_TRUE(safe_strcmp(nullptr, nullptr));
  EXPECT_FALSE(safe_strcmp(nullptr, ""));
  EXPECT_FALSE(safe_strcmp("", nullptr));
  EXPECT_TRUE(safe_strcmp("abc", "abc"));
  EXPECT_FALSE(safe_strcmp("abc", "abcd"));
  EXPECT_TRUE(local_strcmp("", ""));
  EXPECT_FALSE(local_strcmp("ab", "ac"));
}

TEST(Text, BoundedCompareTreatsNulLikeAnyByte) {
  EXPECT_TRUE(local_strncmp("ab", "ac", 1));
  EXPECT_FALSE(local_strncmp("ab", "ac", 2));
  // With a count of zero nothing is compared, so any two texts are equal.
  EXPECT_TRUE(local_strncmp("x", "y", 0));
  EXPECT_FALSE(local_strncmp("a\0b", "a\0c", 3));  // does not stop at the NUL
  EXPECT_TRUE(local_strncmp("a\0b", "a\0b", 3));
}

TEST(Text, CopyStringOwnsANewText) {
  // Null gives a newly allocated empty string, which the caller frees like any other copy.
  char *a = copy_string(nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a, "");
  char *b = copy_string("hello");
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b, "hello");
  free(a);
  free(b);
}

TEST(Text, CatstrsKeepsWithinItsBuffer) {
  char dst[10] = "abc";
  // Three bytes are in use and "defgh" makes eight, so one letter of "ijk" fits before the last
  // byte, kept for the NUL. "lmn" is dropped and the result is the length, 9. The null pointer
  // ends the list.
  EXPECT_EQ(catstrs(dst, 10, "defgh", "ijk", "lmn", (char *)nullptr), 9u);
  EXPECT_STREQ(dst, "abcdefghi");
  // A full buffer takes nothing more.
  EXPECT_EQ(catstrs(dst, 10, "x", (char *)nullptr), 9u);
  EXPECT_STREQ(dst, "abcdefghi");
  // A text already filling the buffer without a NUL in range is cut at len - 1.
  char full[4] = {'w', 'x', 'y', 'z'};
  EXPECT_EQ(catstrs(full, 4, "q", (char *)nullptr), 3u);
  EXPECT_STREQ(full, "wxy");
  char one[1] = {'a'};
  EXPECT_EQ(catstrs(one, 1, "q", (char *)nullptr), 0u);
  EXPECT_EQ(one[0], '\0');
}

TEST(Text, CatstrsDirectWritesFromTheStart) {
  char dst[32] = "garbage garbage";
  // An empty piece adds nothing and does not end the list; only the null pointer does.
  EXPECT_EQ(catstrs_direct(dst, "ab", "", "cde", (char *)nullptr), 5u);
  EXPECT_STREQ(dst, "abcde");
}

TEST(Text, LocalMemset) {
  char buf[5] = "abcd";
  local_memset(buf + 1, 'z', 2);
  EXPECT_STREQ(buf, "azzd");
}

TEST(Text, DecimalConvertersWriteIntoTheirOwnBuffers) {
  // A zeroed record is enough, as the converters use only the buffers inside it.
  zv_scheme *sc = static_cast<zv_scheme *>(calloc(1, sizeof(zv_scheme)));
  zv_int len = 0;
  char *s = pos_int_to_str(sc, 42, &len, ' ');
  EXPECT_STREQ(s, "42 ");
  // The length counts the closing NUL: "42 " is three characters plus one.
  EXPECT_EQ(len, 4);
  s = pos_int_to_str(sc, 7, &len, '\0');
  EXPECT_STREQ(s, "7");
  EXPECT_EQ(len, 2);
  EXPECT_GE(s, sc->int_to_str3);
  EXPECT_LT(s, sc->int_to_str3 + 32);

  char *a = pos_int_to_str_direct(sc, 0);
  char *b = pos_int_to_str_direct_1(sc, 9223372036854775807LL);
  EXPECT_STREQ(a, "0");  // still valid: b used the other buffer
  EXPECT_STREQ(b, "9223372036854775807");
  EXPECT_EQ(strlen(b), 19u);
  // May reuse the buffer behind a, which is not read again.
  EXPECT_STREQ(pos_int_to_str_direct(sc, 1234567890), "1234567890");
  free(sc);
}

}  // namespace
