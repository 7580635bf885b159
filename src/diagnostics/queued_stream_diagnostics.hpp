#pragma once

#include "diagnostics/diagnostic_sink.hpp"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string_view>
#include <thread>

namespace vornix {

// How long a progress line may wait to be written together with the lines after it.
inline constexpr std::chrono::milliseconds diagnostics_batch_interval{20};
// Bytes of lines waiting to be written beyond which further lines are dropped.
inline constexpr std::size_t queued_diagnostics_limit = 1 << 20;
// How long destroying the sink waits for the queued lines to be written.
inline constexpr std::chrono::seconds diagnostics_final_write_limit{2};

// The running agent's diagnostics: the lines StreamDiagnostics writes, handed to a writer thread
// of their own, so that no link ever waits on a terminal or a pipe, and written in batches (one
// write per stream for the lines of a short interval) rather than with a system call per line,
// which at two lines per forwarded request was a good part of the forwarding cost. Lines keep
// their order across both streams. A failure line is written at once, with everything before it.
//
// A stream that nobody reads holds up only the writer: beyond queued_diagnostics_limit bytes
// waiting, lines are dropped, and once the writer gets going again a failure line says how many.
// Destroying the sink writes everything queued, but waits no longer than
// diagnostics_final_write_limit for a stream that takes nothing, so that the agent can still quit.
class QueuedStreamDiagnostics final : public DiagnosticSink {
 public:
  QueuedStreamDiagnostics(int progress_fd, int failure_fd,
                          std::chrono::milliseconds batch_interval = diagnostics_batch_interval);
  ~QueuedStreamDiagnostics() override;
  QueuedStreamDiagnostics(const QueuedStreamDiagnostics&) = delete;
  QueuedStreamDiagnostics& operator=(const QueuedStreamDiagnostics&) = delete;

  void progress(std::string_view line) override;
  void failure(std::string_view line) override;

 private:
  class Queue;

  const int progress_fd_;
  const int failure_fd_;
  // Shared with the writer, which may outlive the sink when its stream never takes the last lines.
  std::shared_ptr<Queue> queue_;
  std::thread writer_;
};

}  // namespace vornix
