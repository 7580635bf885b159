/*
 * Tests search_users on a directory of four accounts, searching as the first of them. A request
 * holds a list of filters, each a case-insensitive substring match on the username. A user is
 * found only when every filter matches, and the searcher is never among the results. A malformed
 * request yields a message saying which rule it breaks.
 */
#include "user_search.hpp"

#include "support/case_names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornix::dev_backend {
namespace {

using Names = std::vector<std::string>;

class UserSearchTest : public ::testing::Test {
 protected:
  // Each account gets an id of "id-" plus the name, an email made from the name, and a shared
  // password. The names mix letter cases so that case-insensitive matching can be seen.
  UserSearchTest() {
    for (const char* name : {"searcher_anna", "alice_live", "carol_cuts", "DaveOnAir"}) {
      accounts.add({std::string{"id-"} + name, std::string{name} + "@example.test", name, "pw"});
    }
  }

  // One filter in the only accepted form, with field username and mode like.
  static nlohmann::json like(const std::string& value) {
    return {{"field", "username"}, {"mode", "like"}, {"value", value}};
  }

  // Runs the search as searcher_anna and reduces the result to usernames in the order returned. An
  // error is passed through unchanged.
  Result<Names> names_found(const nlohmann::json& request) const {
    const auto found = search_users(accounts, request, "id-searcher_anna");
    if (!found) return failure<Names>(found.error());
    Names names;
    for (const Account* account : *found) names.push_back(account->username);
    return names;
  }

  AccountDirectory accounts;
};

// One search: the filter values sent together and the usernames expected, in the order the
// accounts were added.
struct MatchCase {
  const char* name;
  std::vector<std::string> values;
  Names found;
};

void PrintTo(const MatchCase& test_case, std::ostream* out) { *out << test_case.name; }

class UserSearchMatchTest : public UserSearchTest,
                            public ::testing::WithParamInterface<MatchCase> {};

// Every value becomes one like filter. A leading blank must match literally and % has no wildcard
// meaning, while an empty value matches every other user.
TEST_P(UserSearchMatchTest, FindsUsersWhoseNameHoldsEveryValueIgnoringCase) {
  nlohmann::json filters = nlohmann::json::array();
  for (const auto& value : GetParam().values) filters.push_back(like(value));

  const auto found = names_found({{"filters", filters}});

  ASSERT_TRUE(found.has_value()) << found.error();
  EXPECT_EQ(*found, GetParam().found);
}

// The searcher ("searcher_anna") holds an "a" too, and is never in the results.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserSearchMatchTest,
    ::testing::Values(MatchCase{"substring", {"li"}, {"alice_live"}},
                      MatchCase{"any_case", {"A"}, {"alice_live", "carol_cuts", "DaveOnAir"}},
                      MatchCase{"upper_case_name", {"onair"}, {"DaveOnAir"}},
                      MatchCase{"every_filter", {"c", "v"}, {"alice_live"}},
                      MatchCase{"blanks_are_part_of_the_value", {" alice"}, {}},
                      MatchCase{"no_wildcards", {"a%e"}, {}},
                      MatchCase{"empty_value", {""}, {"alice_live", "carol_cuts", "DaveOnAir"}},
                      MatchCase{"nothing", {"zz"}, {}}),
    [](const auto& test) { return std::string{test.param.name}; });

// A request that must be refused, together with the exact message expected.
struct MalformedSearchCase {
  const char* name;
  nlohmann::json request;
  std::string message;
};

void PrintTo(const MalformedSearchCase& test_case, std::ostream* out) { *out << test_case.name; }

class UserSearchMalformedTest : public UserSearchTest,
                                public ::testing::WithParamInterface<MalformedSearchCase> {};

TEST_P(UserSearchMalformedTest, SaysWhatIsWrong) {
  const auto found = names_found(GetParam().request);

  ASSERT_FALSE(found.has_value());
  EXPECT_EQ(found.error(), GetParam().message);
}

// A missing filters entry and a non-list one give the same message, and a wrong field or mode is
// answered by naming the only accepted one.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserSearchMalformedTest,
    ::testing::Values(
        MalformedSearchCase{"no_filters", nlohmann::json::object(), "\"filters\" must be a list"},
        MalformedSearchCase{"filters_not_a_list", {{"filters", "alice"}}, "\"filters\" must be a list"},
        MalformedSearchCase{
            "filter_not_an_object", {{"filters", {"alice"}}}, "Each filter must be an object"},
        MalformedSearchCase{"email_field",
                      {{"filters", {{{"field", "email"}, {"mode", "like"}, {"value", "a"}}}}},
                      "Only the field \"username\" can be searched"},
        MalformedSearchCase{"other_mode",
                      {{"filters", {{{"field", "username"}, {"mode", "eq"}, {"value", "a"}}}}},
                      "Only the mode \"like\" is supported"},
        MalformedSearchCase{"numeric_value",
                      {{"filters", {{{"field", "username"}, {"mode", "like"}, {"value", 1}}}}},
                      "A filter needs a string \"value\""}),
    [](const auto& test) { return std::string{test.param.name}; });

}  // namespace
}  // namespace vornix::dev_backend
