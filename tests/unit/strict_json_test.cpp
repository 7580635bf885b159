#include "common/strict_json.hpp"

#include <gtest/gtest.h>

namespace vornix {
namespace {

struct StrictJsonCase {
  const char* name;
  std::string text;
  const char* error;  // nullptr: the text parses
};

class StrictJsonTest : public ::testing::TestWithParam<StrictJsonCase> {};

TEST_P(StrictJsonTest, AcceptsOnlyWellFormedTextWithoutRepeatedKeys) {
  const auto& param = GetParam();
  const auto parsed = parse_strict_json(param.text);
  if (param.error == nullptr) {
    ASSERT_TRUE(parsed) << parsed.error();
  } else {
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), param.error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrictJsonTest,
    ::testing::Values(
        StrictJsonCase{"surrounding_whitespace", " \n{\"a\": [1, {\"b\": 2}]}\t\r\n ", nullptr},
        StrictJsonCase{"same_key_in_sibling_objects", R"([{"a":1},{"a":2}])", nullptr},
        StrictJsonCase{"repeated_key", R"({"a":1,"b":2,"a":3})", "duplicate field 'a'"},
        StrictJsonCase{"repeated_nested_key", R"({"a":{"b":1,"b":1}})", "duplicate field 'b'"},
        StrictJsonCase{"trailing_garbage", R"({"a":1} x)", "malformed JSON at byte 9"},
        StrictJsonCase{"second_value", R"({"a":1}{})", "malformed JSON at byte 8"},
        StrictJsonCase{"empty", "", "malformed JSON at byte 1"},
        StrictJsonCase{"invalid_utf8_in_string", "{\"a\":\"\xC3\x28\"}", "malformed JSON at byte 8"},
        StrictJsonCase{"number_beyond_double", R"({"a":[1E400]})", "malformed JSON: a number out of range"}),
    [](const auto& test) { return std::string{test.param.name}; });

TEST(StrictJson, KeepsNonAsciiText) {
  const auto parsed = parse_strict_json("\"Gr\xC3\xBC\xC3\x9F" "e\"");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->get<std::string>(), "Gr\xC3\xBC\xC3\x9F" "e");
}

}  // namespace
}  // namespace vornix
