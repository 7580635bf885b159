/*
 * Checks that http_status_text gives a status as its number, a space and its standard reason
 * phrase. A code with no phrase gets "<unknown status code>" after the number instead, whether it
 * lies inside a class, such as 299 or 306, or outside every class, such as 0 and 999.
 */
#include "vocabulary/http_status_text.hpp"

#include "support/case_names.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vornix {
namespace {

// One row of the table: the code passed in and the whole text expected back.
struct HttpStatusCase {
  long status;
  std::string text;
};

class HttpStatusTextTest : public ::testing::TestWithParam<HttpStatusCase> {};

TEST_P(HttpStatusTextTest, ShowsTheCodeAndItsStandardReasonPhrase) {
  EXPECT_EQ(http_status_text(GetParam().status), GetParam().text);
}

// Each case is named by its code through the generator below, so every code in the list must be
// unique, since gtest rejects duplicate parameter names.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpStatusTextTest,
    ::testing::Values(HttpStatusCase{100, "100 Continue"}, HttpStatusCase{200, "200 OK"},
                      HttpStatusCase{201, "201 Created"},
                      HttpStatusCase{203, "203 Non-Authoritative Information"},
                      HttpStatusCase{204, "204 No Content"}, HttpStatusCase{308, "308 Permanent Redirect"},
                      HttpStatusCase{400, "400 Bad Request"}, HttpStatusCase{401, "401 Unauthorized"},
                      HttpStatusCase{403, "403 Forbidden"}, HttpStatusCase{418, "418 I'm a teapot"},
                      HttpStatusCase{422, "422 Unprocessable Entity"},
                      HttpStatusCase{429, "429 Too Many Requests"},
                      HttpStatusCase{451, "451 Unavailable For Legal Reasons"},
                      HttpStatusCase{500, "500 Internal Server Error"},
                      HttpStatusCase{502, "502 Bad Gateway"},
                      HttpStatusCase{511, "511 Network Authentication Required"},
                      // Codes without a registered phrase, inside and outside the classes.
                      HttpStatusCase{299, "299 <unknown status code>"},
                      HttpStatusCase{306, "306 <unknown status code>"},
                      HttpStatusCase{420, "420 <unknown status code>"},
                      HttpStatusCase{599, "599 <unknown status code>"},
                      HttpStatusCase{999, "999 <unknown status code>"},
                      HttpStatusCase{0, "0 <unknown status code>"}),
    [](const auto& test) { return std::to_string(test.param.status); });

}  // namespace
}  // namespace vornix
