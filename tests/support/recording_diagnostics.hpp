#pragma once

#include "common/diagnostic_sink.hpp"

#include <mutex>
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
  };

  void progress(std::string_view line) override;
  void failure(std::string_view line) override;

  std::vector<Line> lines() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};

}  // namespace vornix::testing
