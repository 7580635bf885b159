#pragma once

#include <concepts>
#include <ostream>
#include <string_view>

// GoogleTest prints a parameter it knows nothing of as a dump of its bytes, in every line about a
// parameterised test. Cases that carry a `name` (the name the suite's name generator gives the
// case) print as that name instead. GoogleTest finds PrintTo by argument-dependent lookup, in the
// namespace of the case's type, which is a test file's unnamed namespace: the overloads below are
// declared in the unnamed namespaces the test files use, which are the including file's own.

namespace vornix::testing {

template <class Case>
concept NamedCase = requires(const Case& test_case) {
  { std::string_view{test_case.name} };
};

template <NamedCase Case>
void print_case_name(const Case& test_case, std::ostream* out) {
  *out << std::string_view{test_case.name};
}

}  // namespace vornix::testing

#define VORNIX_CASES_PRINT_THEIR_NAMES                                                         \
  template <::vornix::testing::NamedCase Case>                                                 \
  [[maybe_unused]] void PrintTo(const Case& test_case, std::ostream* out) {                    \
    ::vornix::testing::print_case_name(test_case, out);                                        \
  }

namespace vornix {
namespace {
VORNIX_CASES_PRINT_THEIR_NAMES
}  // namespace
namespace shell {
namespace {
VORNIX_CASES_PRINT_THEIR_NAMES
}  // namespace
}  // namespace shell
namespace dev_backend {
namespace {
VORNIX_CASES_PRINT_THEIR_NAMES
}  // namespace
}  // namespace dev_backend
}  // namespace vornix

#undef VORNIX_CASES_PRINT_THEIR_NAMES
