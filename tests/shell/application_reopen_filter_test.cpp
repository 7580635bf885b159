#include "tray/application_reopen_filter.hpp"

#include <QApplicationStateChangeEvent>
#include <QCoreApplication>
#include <QDialog>

#include "support/case_names.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace vornix::shell {
namespace {

struct ReopenCase {
  const char* name;
  // The states Qt reports one after the other; a Dock click reports "active" even when the
  // application already is.
  std::vector<Qt::ApplicationState> states;
  bool dialog_shown;
  int reopened;

  // Failures name the case rather than dump its bytes.
  friend void PrintTo(const ReopenCase& c, std::ostream* out) { *out << c.name; }
};

class ApplicationReopenFilterTest : public ::testing::TestWithParam<ReopenCase> {};

TEST_P(ApplicationReopenFilterTest, ShowsTheWindowOnActivationUnlessTheTrayShowsItsOwn) {
  const ReopenCase& reopen = GetParam();
  int reopened = 0;
  const ApplicationReopenFilter filter{[&reopened] { ++reopened; }, nullptr};
  QDialog question;
  if (reopen.dialog_shown) question.show();

  for (const Qt::ApplicationState state : reopen.states) {
    QApplicationStateChangeEvent change{state};
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
  }

  EXPECT_EQ(reopened, reopen.reopened);
}

INSTANTIATE_TEST_SUITE_P(
    Activations, ApplicationReopenFilterTest,
    ::testing::Values(
        ReopenCase{"activated", {Qt::ApplicationInactive, Qt::ApplicationActive}, false, 1},
        ReopenCase{"dock_clicked_again_while_active", {Qt::ApplicationActive, Qt::ApplicationActive}, false, 2},
        ReopenCase{"deactivated_or_hidden", {Qt::ApplicationInactive, Qt::ApplicationHidden}, false, 0},
        ReopenCase{"activated_for_the_sign_in_question", {Qt::ApplicationInactive, Qt::ApplicationActive}, true, 0}),
    [](const auto& test) { return std::string{test.param.name}; });

}  // namespace
}  // namespace vornix::shell
