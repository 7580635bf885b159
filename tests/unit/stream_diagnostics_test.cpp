#include "common/stream_diagnostics.hpp"

#include <gtest/gtest.h>

#include <csignal>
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

TEST(StreamDiagnostics, WritesEachLineToItsStreamWithALineBreak) {
  Pipe progress;
  Pipe failures;
  StreamDiagnostics diagnostics{progress.ends[1], failures.ends[1]};

  diagnostics.progress("[Relay] connected");
  diagnostics.failure("[Relay] closed: auth failed (1008)");
  diagnostics.progress("[Relay] disconnected");

  EXPECT_EQ(progress.read_all(), "[Relay] connected\n[Relay] disconnected\n");
  EXPECT_EQ(failures.read_all(), "[Relay] closed: auth failed (1008)\n");
}

TEST(StreamDiagnostics, NeverInterleavesLinesFromSeveralThreads) {
  Pipe progress;
  ::fcntl(progress.ends[0], F_SETPIPE_SZ, 1 << 20);
  StreamDiagnostics diagnostics{progress.ends[1], progress.ends[1]};
  const std::string long_line(3000, 'x');

  std::vector<std::thread> writers;
  for (char tag : {'a', 'b', 'c', 'd'}) {
    writers.emplace_back([&, tag] {
      for (int i = 0; i < 50; ++i) diagnostics.progress(std::string(1, tag) + long_line);
    });
  }
  for (auto& writer : writers) writer.join();

  std::istringstream lines{progress.read_all()};
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_EQ(line.size(), long_line.size() + 1);
    EXPECT_EQ(line.substr(1), long_line);
  }
  EXPECT_EQ(count, 200);
}

TEST(StreamDiagnostics, CutsALineLongerThanTheLimitAndSaysSo) {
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
    StreamDiagnostics diagnostics{progress.ends[1], progress.ends[1]};

    diagnostics.progress(c.line);

    const std::string all = progress.read_all();
    EXPECT_EQ(all.size(), c.written.size() + 1);
    EXPECT_TRUE(all == c.written + "\n");  // not printed: kilobytes
  }
}

TEST(StreamDiagnostics, AClosedStreamCostsOnlyItsOwnLines) {
  std::signal(SIGPIPE, SIG_IGN);  // as the agent does at start
  Pipe progress;
  Pipe failures;
  progress.close_reader();
  StreamDiagnostics diagnostics{progress.ends[1], failures.ends[1]};

  diagnostics.progress("[OBS] connected, rpcVersion=1");
  diagnostics.failure("[OBS] connect failed: refused");

  EXPECT_EQ(failures.read_all(), "[OBS] connect failed: refused\n");
}

}  // namespace
}  // namespace vornix
