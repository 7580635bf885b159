#pragma once

#include "diagnostics/diagnostic_sink.hpp"

#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace vornix::testing {

// Keeps every diagnostic line, tagged with its stream, in the order written.
class RecordingDiagnostics final : public DiagnosticSink {
 public:
  struct Line {
    enum class Stream { progress, failure } stream;
    std::string text;
    friend bool operator==(const Line&, const Line&) = default;
    // How GoogleTest shows a line in a failure message.
    friend void PrintTo(const Line& line, std::ostream* out) {
      *out << (line.stream == Stream::progress ? "progress: " : "failure: ") << line.text;
    }
  };

  void progress(std::string_view line) override;
  void failure(std::string_view line) override;

  std::vector<Line> lines() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};

}  // namespace vornix::testing
