#include "diagnostics/queued_stream_diagnostics.hpp"

#include "diagnostics/diagnostic_line.hpp"

#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <csignal>
#include <pthread.h>

namespace vornix {

namespace {

// Waiting bytes that make a batch worth writing before its interval is up.
constexpr std::size_t full_batch_bytes = 64 * 1024;

std::string dropped_notice(std::size_t dropped_lines) {
  return diagnostic_line("[Agent] " + std::to_string(dropped_lines) +
                         " diagnostic lines dropped: the output was not being read");
}

}  // namespace

class QueuedStreamDiagnostics::Queue {
 public:
  Queue(int failure_fd, std::chrono::milliseconds batch_interval)
      : failure_fd_{failure_fd}, batch_interval_{batch_interval} {}

  void enqueue(int fd, std::string_view line, bool urgent) {
    std::string whole = diagnostic_line(line);
    bool wake = false;
    {
      std::scoped_lock lock{mutex_};
      if (waiting_bytes_ + whole.size() > queued_diagnostics_limit) {
        ++dropped_lines_;
        return;
      }
      // The writer sleeps until the first line of a batch, then gathers for the interval: waking
      // it for every line would cost what batching saves.
      const bool first_of_batch = waiting_.empty();
      waiting_bytes_ += whole.size();
      if (first_of_batch || waiting_.back().fd != fd) {
        waiting_.push_back(Run{fd, std::move(whole)});
      } else {
        waiting_.back().bytes += whole;
      }
      urgent_ = urgent_ || urgent;
      wake = first_of_batch || urgent || waiting_bytes_ >= full_batch_bytes;
    }
    if (wake) changed_.notify_all();
  }

  void write_until_stopped() {
    std::unique_lock lock{mutex_};
    for (;;) {
      changed_.wait(lock, [this] { return stopping_ || !waiting_.empty() || dropped_lines_ > 0; });
      changed_.wait_for(lock, batch_interval_, [this] { return stopping_ || urgent_ || waiting_bytes_ >= full_batch_bytes; });
      std::vector<Run> runs = std::exchange(waiting_, {});
      const std::size_t dropped_lines = std::exchange(dropped_lines_, 0);
      waiting_bytes_ = 0;
      urgent_ = false;
      const bool last = stopping_;
      lock.unlock();
      for (const Run& run : runs) write_whole(run.fd, run.bytes);
      if (dropped_lines > 0) write_whole(failure_fd_, dropped_notice(dropped_lines));
      lock.lock();
      if (last && waiting_.empty()) break;
    }
    finished_ = true;
    changed_.notify_all();
  }

  // Whether the writer wrote everything and ended within the limit.
  bool stop_within(std::chrono::seconds limit) {
    std::unique_lock lock{mutex_};
    stopping_ = true;
    changed_.notify_all();
    return changed_.wait_for(lock, limit, [this] { return finished_; });
  }

 private:
  // Consecutive lines for one stream, written with one call.
  struct Run {
    int fd;
    std::string bytes;
  };

  const int failure_fd_;
  const std::chrono::milliseconds batch_interval_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Run> waiting_;
  std::size_t waiting_bytes_ = 0;
  std::size_t dropped_lines_ = 0;
  bool urgent_ = false;
  bool stopping_ = false;
  bool finished_ = false;
};

QueuedStreamDiagnostics::QueuedStreamDiagnostics(int progress_fd, int failure_fd,
                                                 std::chrono::milliseconds batch_interval)
    : progress_fd_{progress_fd},
      failure_fd_{failure_fd},
      queue_{std::make_shared<Queue>(failure_fd, batch_interval)},
      writer_{[queue = queue_] {
        // The agent's signals are for the threads that wait for them, whenever this sink was made.
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        queue->write_until_stopped();
      }} {}

QueuedStreamDiagnostics::~QueuedStreamDiagnostics() {
  if (queue_->stop_within(diagnostics_final_write_limit)) {
    writer_.join();
  } else {
    writer_.detach();  // it holds the queue; the process ends soon after
  }
}

void QueuedStreamDiagnostics::progress(std::string_view line) { queue_->enqueue(progress_fd_, line, false); }

void QueuedStreamDiagnostics::failure(std::string_view line) { queue_->enqueue(failure_fd_, line, true); }

}  // namespace vornix
