#pragma once

#include <string_view>

namespace vornix {

// Where the agent's own one-line diagnostics go ("[IPC] ...", "[OBS] ...", "[Relay] ...").
// A line never carries a password, token or key; a failed write never stops the agent.
class DiagnosticSink {
 public:
  virtual ~DiagnosticSink() = default;

  virtual void progress(std::string_view line) = 0;
  virtual void failure(std::string_view line) = 0;
};

}  // namespace vornix
