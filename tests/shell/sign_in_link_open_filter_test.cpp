#include "tray/sign_in_link_open_filter.hpp"

#include "integration/throwaway_secret.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileOpenEvent>
#include <QUrl>

#include "support/case_names.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace vornix::shell {
namespace {

// Counts the file-open events that get past the filters installed after it, which are the ones
// the application itself receives.
class FileOpenRecorder final : public QObject {
 public:
  FileOpenRecorder() { QCoreApplication::instance()->installEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FileOpen) ++reached_the_application;
    return QObject::eventFilter(watched, event);
  }

  int reached_the_application = 0;
};

// A token as a sign-in link carries one: made for this run, with characters that travel
// percent-encoded.
std::string encoded_token() {
  return QUrl::toPercentEncoding(QString::fromStdString(testing::throwaway_secret() + "+/=&? é")).toStdString();
}

struct OpenCase {
  const char* name;
  // What the system asked to open: a URL, or a local file's path when `file` is set.
  std::string opened;
  bool file;
  // The link the core should get; empty when the event is not for the filter.
  std::string link;

  // Failures name the case rather than dump its bytes.
  friend void PrintTo(const OpenCase& c, std::ostream* out) { *out << c.name; }
};

class SignInLinkOpenFilterTest : public ::testing::TestWithParam<OpenCase> {};

TEST_P(SignInLinkOpenFilterTest, HandsOnVornixLinksAndLeavesOtherOpeningsToQt) {
  const OpenCase& opening = GetParam();
  FileOpenRecorder recorder;
  std::vector<std::string> links;
  const SignInLinkOpenFilter filter{[&links](const std::string& link) { links.push_back(link); }, nullptr};

  QCoreApplication::postEvent(QCoreApplication::instance(),
                              opening.file ? new QFileOpenEvent{QString::fromStdString(opening.opened)}
                                           : new QFileOpenEvent{QUrl{QString::fromStdString(opening.opened)}});
  QCoreApplication::sendPostedEvents();

  if (opening.link.empty()) {
    EXPECT_TRUE(links.empty());
    EXPECT_EQ(recorder.reached_the_application, 1);
  } else {
    EXPECT_EQ(links, std::vector<std::string>{opening.link});
    EXPECT_EQ(recorder.reached_the_application, 0) << "a link the filter took is not opened again by Qt";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Openings, SignInLinkOpenFilterTest,
    ::testing::ValuesIn([] {
      const std::string access = encoded_token();
      const std::string refresh = encoded_token();
      const std::string query = "?token=" + access + "&refresh_token=" + refresh;
      return std::vector<OpenCase>{
          {"sign_in_link_as_it_came", "vornix://auth" + query, false, "vornix://auth" + query},
          {"scheme_in_capitals", "VORNIX://auth" + query, false, "vornix://auth" + query},
          // Whether a vornix link signs in is the core's decision, as for a second start.
          {"other_vornix_link", "vornix://settings", false, "vornix://settings"},
          {"web_link", "https://vornix.example/auth" + query, false, ""},
          {"local_file", "/tmp/vornix/auth.txt", true, ""},
          {"file_url_naming_the_scheme", "file:///tmp/vornix://auth", false, ""},
      };
    }()),
    [](const auto& test) { return std::string{test.param.name}; });

// Qt versions after 6.4 offer a link the system opens to the scheme's QDesktopServices handler
// first, which is how it then reaches the filter.
TEST(SignInLinkOpenFilterHandlerTest, TakesTheSchemesLinksFromQDesktopServices) {
  std::vector<std::string> links;
  const SignInLinkOpenFilter filter{[&links](const std::string& link) { links.push_back(link); }, nullptr};
  const std::string link = "vornix://auth?token=" + encoded_token();

  EXPECT_TRUE(QDesktopServices::openUrl(QUrl{QString::fromStdString(link)}));
  EXPECT_EQ(links, std::vector<std::string>{link});
}

}  // namespace
}  // namespace vornix::shell
