#include "diagnostics/line_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vornix {
namespace {

struct EscapeCase {
  std::string text;
  std::string in_line;
};

TEST(LineTextTest, EscapesWhatCouldBreakOrReorderALineAndNothingElse) {
  const EscapeCase cases[] = {
      // ASCII
      {"GetVersion", "GetVersion"},
      {"a\"b\\c", "a\\\"b\\\\c"},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {std::string{"a\0b", 3}, "a\\0b"},
      {"\x01\x1b[2J\x7f", "\\u{1}\\u{1b}[2J\\u{7f}"},
      // C1 controls, NEL and CSI among them, at both ends of their range
      {"a\xc2\x80" "b\xc2\x85" "c\xc2\x9b" "d\xc2\x9f", "a\\u{80}b\\u{85}c\\u{9b}d\\u{9f}"},
      // line and paragraph separators
      {"1.0\xe2\x80\xa8[Relay] connected\xe2\x80\xa9", "1.0\\u{2028}[Relay] connected\\u{2029}"},
      // direction marks, embeddings, overrides and isolates
      {"\xe2\x80\x8e\xe2\x80\x8f", "\\u{200e}\\u{200f}"},
      {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x80\xae", "\\u{202a}\\u{202b}\\u{202c}\\u{202d}\\u{202e}"},
      {"exe.\xe2\x81\xa6txt\xe2\x81\xa9", "exe.\\u{2066}txt\\u{2069}"},
      {"\xe2\x81\xa7\xe2\x81\xa8", "\\u{2067}\\u{2068}"},
      // their neighbours, and other text beyond ASCII, stay as they are
      {"\xc2\xa0\xc2\xa9 caf\xc3\xa9 \xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa", "\xc2\xa0\xc2\xa9 caf\xc3\xa9 \xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
      {"\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xa5", "\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xa5"},
      // bytes that are not UTF-8 pass through: cut sequences, lone continuations, overlong forms
      {"\xc2", "\xc2"},
      {"\xe2\x80", "\xe2\x80"},
      {"a\x85" "b\xa8", "a\x85" "b\xa8"},
      {"\xc1\x85", "\xc1\x85"},
      {"\xe0\x82\x85", "\xe0\x82\x85"},
      {"\xff\xfe", "\xff\xfe"},
      // a whole sequence right after a broken one is still escaped
      {"\xe2\xe2\x80\xae", "\xe2\\u{202e}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in_line);
    EXPECT_EQ(escaped_for_line(c.text), c.in_line);
  }
}

}  // namespace
}  // namespace vornix
