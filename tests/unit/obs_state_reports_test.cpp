#include "forwarding/obs_state_reports.hpp"

#include "support/case_names.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vornix {
namespace {

struct ReportsCase {
  const char* name;
  std::vector<bool> reported;  // by the OBS link, before the relay link takes any
  std::vector<bool> told;      // what the relay link takes, in order
};

class ObsStateReportsTest : public ::testing::TestWithParam<ReportsCase> {};

TEST_P(ObsStateReportsTest, TellsTheLatestStateAndNeverHidesALoss) {
  ObsStateReports reports;
  for (const bool connected : GetParam().reported) reports.report(connected);

  std::vector<bool> told;
  while (const auto next = reports.take_next()) told.push_back(*next);

  EXPECT_EQ(told, GetParam().told);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, ObsStateReportsTest,
    ::testing::Values(ReportsCase{"nothing", {}, {}},
                      ReportsCase{"connected", {true}, {true}},
                      ReportsCase{"lost", {true, false}, {false}},
                      // The backend hears that OBS went away, even when it is back by the time the
                      // relay link looks.
                      ReportsCase{"lost_and_back", {true, false, true}, {false, true}},
                      ReportsCase{"many_flaps", {false, true, false, true, false, true}, {false, true}},
                      // Said again: the backend may have missed a change.
                      ReportsCase{"disconnected_twice", {false, false}, {false}}),
    [](const auto& test) { return std::string{test.param.name}; });

TEST(ObsStateReports, AReportAfterATakeIsToldOnItsOwn) {
  ObsStateReports reports;
  reports.report(false);
  ASSERT_EQ(reports.take_next(), false);
  reports.report(true);
  EXPECT_EQ(reports.take_next(), true);
  EXPECT_EQ(reports.take_next(), std::nullopt);
}

}  // namespace
}  // namespace vornix
