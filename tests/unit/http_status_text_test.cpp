#include "lib/http_status_text.hpp"

#include "support/case_names.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vornix {
namespace {

struct StatusCase {
  long status;
  std::string text;
};

class HttpStatusTextTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(HttpStatusTextTest, ShowsTheCodeAndItsStandardReasonPhrase) {
  EXPECT_EQ(http_status_text(GetParam().status), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HttpStatusTextTest,
    ::testing::Values(StatusCase{100, "100 Continue"}, StatusCase{200, "200 OK"},
                      StatusCase{201, "201 Created"},
                      StatusCase{203, "203 Non-Authoritative Information"},
                      StatusCase{204, "204 No Content"}, StatusCase{308, "308 Permanent Redirect"},
                      StatusCase{400, "400 Bad Request"}, StatusCase{401, "401 Unauthorized"},
                      StatusCase{403, "403 Forbidden"}, StatusCase{418, "418 I'm a teapot"},
                      StatusCase{422, "422 Unprocessable Entity"},
                      StatusCase{429, "429 Too Many Requests"},
                      StatusCase{451, "451 Unavailable For Legal Reasons"},
                      StatusCase{500, "500 Internal Server Error"},
                      StatusCase{502, "502 Bad Gateway"},
                      StatusCase{511, "511 Network Authentication Required"},
                      // Codes without a registered phrase, inside and outside the classes.
                      StatusCase{299, "299 <unknown status code>"},
                      StatusCase{306, "306 <unknown status code>"},
                      StatusCase{420, "420 <unknown status code>"},
                      StatusCase{599, "599 <unknown status code>"},
                      StatusCase{999, "999 <unknown status code>"},
                      StatusCase{0, "0 <unknown status code>"}),
    [](const auto& test) { return std::to_string(test.param.status); });

}  // namespace
}  // namespace vornix
