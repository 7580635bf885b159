/*
 * Records progress and failure lines in one list under a single mutex, so lines from several
 * threads keep the order in which they were taken. lines() returns a copy.
 */
#include "support/recording_diagnostics.hpp"

namespace vornix::testing {

void RecordingDiagnostics::progress(std::string_view line) {
  std::scoped_lock lock{mutex_};
  lines_.push_back({Line::Stream::progress, std::string{line}});
}

void RecordingDiagnostics::failure(std::string_view line) {
  std::scoped_lock lock{mutex_};
  lines_.push_back({Line::Stream::failure, std::string{line}});
}

std::vector<RecordingDiagnostics::Line> RecordingDiagnostics::lines() const {
  std::scoped_lock lock{mutex_};
  return lines_;
}

}  // namespace vornix::testing
