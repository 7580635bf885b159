#include "diagnostics/queued_stream_diagnostics.hpp"
#include "diagnostics/stream_diagnostics.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace vornix {
namespace {

// Both ends of a pipe, closed when done.
struct Pipe {
  Pipe() { EXPECT_EQ(::pipe(ends), 0); }
  ~Pipe() {
    close_reader();
    close_writer();
  }
  void close_reader() { close(0); }
  void close_writer() { close(1); }
  void close(int end) {
    if (ends[end] >= 0) ::close(ends[end]);
    ends[end] = -1;
  }
  std::string read_all() {
    close_writer();
    std::string all;
    char buffer[4096];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<std::size_t>(n));
    return all;
  }
  int ends[2] = {-1, -1};
};

// What both sinks promise is tested on each; a sink is destroyed before its pipes are read, so
// that the queued one has written everything.
template <class Sink>
class DiagnosticStreams : public ::testing::Test {};
using Sinks = ::testing::Types<StreamDiagnostics, QueuedStreamDiagnostics>;
TYPED_TEST_SUITE(DiagnosticStreams, Sinks);

TYPED_TEST(DiagnosticStreams, WritesEachLineToItsStreamWithALineBreak) {
  Pipe progress;
  Pipe failures;
  {
    TypeParam diagnostics{progress.ends[1], failures.ends[1]};
    diagnostics.progress("[Relay] connected");
    diagnostics.failure("[Relay] closed: auth failed (1008)");
    diagnostics.progress("[Relay] disconnected");
  }

  EXPECT_EQ(progress.read_all(), "[Relay] connected\n[Relay] disconnected\n");
  EXPECT_EQ(failures.read_all(), "[Relay] closed: auth failed (1008)\n");
}

TYPED_TEST(DiagnosticStreams, NeverInterleavesLinesFromSeveralThreads) {
  Pipe progress;
  ::fcntl(progress.ends[0], F_SETPIPE_SZ, 1 << 20);
  const std::string long_line(3000, 'x');
  {
    TypeParam diagnostics{progress.ends[1], progress.ends[1]};
    std::vector<std::thread> writers;
    for (char tag : {'a', 'b', 'c', 'd'}) {
      writers.emplace_back([&, tag] {
        for (int i = 0; i < 50; ++i) diagnostics.progress(std::string(1, tag) + long_line);
      });
    }
    for (auto& writer : writers) writer.join();
  }

  std::istringstream lines{progress.read_all()};
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_EQ(line.size(), long_line.size() + 1);
    EXPECT_EQ(line.substr(1), long_line);
  }
  EXPECT_EQ(count, 200);
}

TYPED_TEST(DiagnosticStreams, CutsALineLongerThanTheLimitAndSaysSo) {
  const std::string marker = " [line cut]";
  const std::string at_limit(diagnostic_line_limit, 'x');
  const std::string kept(diagnostic_line_limit - marker.size(), 'y');
  // "é" is two bytes; the cut falls between them unless it steps back to the letter's start.
  const std::string two_byte_letter_across_the_cut = kept.substr(1) + "\u00e9" + std::string(64, 'z');
  struct Case {
    const char* name;
    std::string line;
    std::string written;
  };
  const Case cases[] = {
      {"at the limit", at_limit, at_limit},
      {"one byte over", at_limit + "x", at_limit.substr(marker.size()) + marker},
      {"far over", kept + std::string(1 << 16, 'z'), kept + marker},
      {"never inside a letter", two_byte_letter_across_the_cut, kept.substr(1) + marker},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pipe progress;
    ::fcntl(progress.ends[0], F_SETPIPE_SZ, 1 << 20);
    {
      TypeParam diagnostics{progress.ends[1], progress.ends[1]};
      diagnostics.progress(c.line);
    }

    const std::string all = progress.read_all();
    EXPECT_EQ(all.size(), c.written.size() + 1);
    EXPECT_TRUE(all == c.written + "\n");  // not printed: kilobytes
  }
}

TYPED_TEST(DiagnosticStreams, AClosedStreamCostsOnlyItsOwnLines) {
  std::signal(SIGPIPE, SIG_IGN);  // as the agent does at start
  Pipe progress;
  Pipe failures;
  progress.close_reader();
  {
    TypeParam diagnostics{progress.ends[1], failures.ends[1]};
    diagnostics.progress("[OBS] connected, rpcVersion=1");
    diagnostics.failure("[OBS] connect failed: refused");
  }

  EXPECT_EQ(failures.read_all(), "[OBS] connect failed: refused\n");
}

TEST(QueuedStreamDiagnostics, KeepsTheOrderOfLinesAcrossBothStreams) {
  Pipe both;
  {
    QueuedStreamDiagnostics diagnostics{both.ends[1], both.ends[1], std::chrono::seconds{1}};
    diagnostics.progress("one");
    diagnostics.progress("two");
    diagnostics.failure("three");  // written at once, after what came before it
    diagnostics.progress("four");
  }
  EXPECT_EQ(both.read_all(), "one\ntwo\nthree\nfour\n");
}

TEST(QueuedStreamDiagnostics, AStreamNobodyReadsNeverHoldsUpTheCallersNorTheEnd) {
  std::signal(SIGPIPE, SIG_IGN);
  Pipe unread;
  Pipe failures;
  const std::string line(1000, 'x');
  auto diagnostics = std::make_unique<QueuedStreamDiagnostics>(unread.ends[1], failures.ends[1]);
  // Far more than the pipe and the queue hold together: a caller that waited on the stream
  // would never get through this loop.
  for (std::size_t i = 0; i < 4 * queued_diagnostics_limit / line.size(); ++i) diagnostics->progress(line);
  diagnostics.reset();  // gives up on the stream after a bounded wait

  // Once the stream is read again, the writer still there says what it dropped, and stops.
  std::thread reader{[&] {
    char buffer[65536];
    while (::read(unread.ends[0], buffer, sizeof buffer) > 0) {
    }
  }};
  std::string notice;
  for (char c; notice.find("read\n") == std::string::npos && ::read(failures.ends[0], &c, 1) == 1;) notice.push_back(c);
  unread.close_writer();
  reader.join();
  EXPECT_NE(notice.find(" diagnostic lines dropped: the output was not being read\n"), std::string::npos) << notice;
}

}  // namespace
}  // namespace vornix
