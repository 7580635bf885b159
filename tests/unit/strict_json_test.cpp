/*
 * Tests two JSON readers. parse_strict_json must accept exactly the well-formed texts with no key
 * repeated within one object, and build the same value nlohmann::json would. parse_socket_json
 * lets the last of a repeated key win but refuses what the strict reader refuses for other
 * reasons. The parameterized cases also check the nesting cap of 128 levels below the top, and
 * that thousands of sibling objects sharing keys are not taken for repeats.
 */
#include "json/socket_json.hpp"
#include "json/strict_json.hpp"

#include "support/case_names.hpp"

#include <gtest/gtest.h>

namespace vornix {
namespace {

// `levels` arrays, one inside the other, below a top-level array.
std::string nested_arrays(std::size_t levels) { return std::string(levels + 1, '[') + std::string(levels + 1, ']'); }

// An array of `count` copies of `object`, then `last`: wide where the nested cases are deep.
std::string wide_array_of_objects(int count, const std::string& object, const std::string& last = "{}") {
  // For example, count 2 with object {"a":1} and the default last gives [{"a":1},{"a":1},{}].
  std::string text = "[";
  for (int i = 0; i < count; ++i) text += object + ",";
  return text + last + "]";
}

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
    // Comparing against nlohmann's own parse requires the strict result to match it value for
    // value.
    EXPECT_EQ(*parsed, nlohmann::json::parse(param.text)) << "the value is built as it is checked";
  } else {
    ASSERT_FALSE(parsed);
    // Error texts are compared exactly. Byte positions count from one: the stray 'x' at index 8 of
    // {"a":1} x is reported as byte 9, and empty text as byte 1.
    EXPECT_EQ(parsed.error(), param.error);
  }
}

// Each case's name becomes its test name through the lambda at the end. nested_arrays(128) is 129
// brackets deep: the top array plus 128 below it. The 400,000-bracket text must get the depth
// message, not a byte position.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrictJsonTest,
    ::testing::Values(
        StrictJsonCase{"surrounding_whitespace", " \n{\"a\": [1, {\"b\": 2}]}\t\r\n ", nullptr},
        StrictJsonCase{"every_kind_of_value",
                       R"({"n":null,"t":true,"f":false,"i":-3,"u":18446744073709551615,"d":1.5e3,"s":"x\u00e9",)"
                       R"("a":[[],{},[1,{"k":[2,"v"]}],null],"o":{"p":{"q":"r"},"e":[]}})",
                       nullptr},
        StrictJsonCase{"same_key_in_sibling_objects", R"([{"a":1},{"a":2}])", nullptr},
        StrictJsonCase{"repeated_key", R"({"a":1,"b":2,"a":3})", "duplicate field 'a'"},
        StrictJsonCase{"repeated_nested_key", R"({"a":{"b":1,"b":1}})", "duplicate field 'b'"},
        StrictJsonCase{"trailing_garbage", R"({"a":1} x)", "malformed JSON at byte 9"},
        StrictJsonCase{"second_value", R"({"a":1}{})", "malformed JSON at byte 8"},
        StrictJsonCase{"empty", "", "malformed JSON at byte 1"},
        StrictJsonCase{"invalid_utf8_in_string", "{\"a\":\"\xC3\x28\"}", "malformed JSON at byte 8"},
        StrictJsonCase{"number_beyond_double", R"({"a":[1E400]})", "malformed JSON: a number out of range"},
        StrictJsonCase{"nested_128_levels_below_the_top", nested_arrays(128), nullptr},
        StrictJsonCase{"nested_129_levels_below_the_top", nested_arrays(129),
                       "malformed JSON: nested deeper than 128 levels"},
        StrictJsonCase{"nested_far_too_deep", std::string(400'000, '['),
                       "malformed JSON: nested deeper than 128 levels"},
        StrictJsonCase{"many_objects_with_the_same_keys", wide_array_of_objects(10'000, R"({"a":1,"b":{}})"), nullptr},
        StrictJsonCase{"last_of_many_objects_repeats_a_key",
                       wide_array_of_objects(10'000, R"({"a":1})", R"({"b":1,"b":2})"), "duplicate field 'b'"}),
    [](const auto& test) { return std::string{test.param.name}; });

TEST(SocketJson, TakesTheLastOfARepeatedKeyAndRefusesWhatTheStrictReadingRefuses) {
  // "a" appears twice, and only its last value, {"c":2}, is kept.
  EXPECT_EQ(parse_socket_json(R"({"a":1,"b":[true],"a":{"c":2}})"), (nlohmann::json{{"a", {{"c", 2}}}, {"b", {true}}}));
  // Too deep and trailing text both give no value, as the strict reader refuses them.
  EXPECT_EQ(parse_socket_json(nested_arrays(129)), std::nullopt);
  EXPECT_EQ(parse_socket_json(R"({"a":1} x)"), std::nullopt);
}

TEST(StrictJson, KeepsNonAsciiText) {
  // The literal is split so that the 'e' after "\x9F" is not read as another hex digit of that
  // escape. The multi-byte sequences must come back byte for byte.
  const auto parsed = parse_strict_json("\"Gr\xC3\xBC\xC3\x9F" "e\"");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->get<std::string>(), "Gr\xC3\xBC\xC3\x9F" "e");
}

}  // namespace
}  // namespace vornix
