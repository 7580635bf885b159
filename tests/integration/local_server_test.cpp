// The agent's socket over a real local socket: calls and their answers, events and directives
// for attached clients, malformed, oversize and deeply nested lines, clients that leave mid-call,
// peers that are not the same user on either end, socket paths too long for the system, the
// single-instance lock, and what of the agent's descriptors the programs it starts inherit.

#include "desktop/child_program.hpp"
#include "ipc/agent_socket_client.hpp"
#include "ipc/client_message.hpp"
#include "ipc/core_message.hpp"
#include "ipc/instance_lock.hpp"
#include "ipc/local_server.hpp"
#include "ipc/private_runtime_folder.hpp"
#include "support/child_process.hpp"
#include "support/recording_diagnostics.hpp"
#include "support/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vornix::ipc {
namespace {

using namespace std::chrono_literals;
using nlohmann::ordered_json;

// Answers "echo" with its arguments and "unknown" never; keeps the reply of "later" to answer
// when the test says; records roles attaching and leaving.
class ScriptedCalls final : public LocalCalls {
 public:
  // Answers through the given callback. For "later" the callback is kept, so that answer goes out
  // only when answer_later runs.
  void command(const CommandCall& call, Reply reply) override {
    if (call.name == "echo") {
      // echo answers with the call's arguments as its value.
      reply(success(ordered_json(call.arguments)));
    } else if (call.name == "later") {
      // The test's thread also reads and empties this list, so every access holds the mutex.
      const std::scoped_lock lock{mutex_};
      later_.push_back(std::move(reply));
    } else {
      reply(failure<ordered_json>("unknown command '" + call.name + "'"));
    }
  }
  // fetch answers with the request it was given, under "request".
  void fetch(const FetchCall& call, Reply reply) override { reply(success(ordered_json{{"request", call.request}})); }
  void control(const ControlCall& call, Reply reply) override {
    // The tests show the server answers attach itself; any other control call that reaches here is
    // refused.
    reply(failure<ordered_json>("unknown control '" + call.name + "'"));
  }
  // Attach and detach are recorded in the order they arrive, for roles() to compare.
  void attached(ClientRole role) override { record(role == ClientRole::window ? "+window" : "+tray"); }
  void detached(ClientRole role) override { record(role == ClientRole::window ? "-window" : "-tray"); }

  // Answers every "later" call so far, from this (another) thread.
  std::size_t answer_later() {
    // Swapping under the lock and replying outside it keeps the mutex free while the replies run;
    // a second call finds the list empty and returns 0.
    std::vector<Reply> replies;
    {
      const std::scoped_lock lock{mutex_};
      replies.swap(later_);
    }
    for (auto& reply : replies) reply(success(ordered_json("late")));
    return replies.size();
  }
  std::size_t waiting() const {
    const std::scoped_lock lock{mutex_};
    return later_.size();
  }
  std::vector<std::string> roles() const {
    const std::scoped_lock lock{mutex_};
    return roles_;
  }

 private:
  void record(std::string change) {
    const std::scoped_lock lock{mutex_};
    roles_.push_back(std::move(change));
  }

  // mutable so that the const readers waiting and roles can lock it.
  mutable std::mutex mutex_;
  std::vector<Reply> later_;
  std::vector<std::string> roles_;
};

// A client on a plain socket, for lines no well-behaved client sends.
class RawClient {
 public:
  // SOCK_CLOEXEC keeps the socket out of programs started with exec. If socket fails, fd_ is -1,
  // connect fails and connected_ stays false.
  explicit RawClient(const std::filesystem::path& path) : fd_{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)} {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most 107 bytes are copied into the zeroed address, so a terminating zero always remains.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { close(); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }
  // Safe to call twice: the descriptor is closed once and then marked as -1.
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool write(const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
      // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE,
      // which would end the test process.
      const ssize_t sent = ::send(fd_, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
      // An error or a zero-byte send ends the write as failed; short sends loop until all bytes
      // are written.
      if (sent <= 0) return false;
      written += static_cast<std::size_t>(sent);
    }
    return true;
  }
  // The next line, or nothing at the end of the stream or after a generous while.
  std::optional<std::string> read_line() {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (received_.find('\n') == std::string::npos) {
      pollfd watched{fd_, POLLIN, 0};
      // Waiting 100 ms at a time means the 10-second deadline is checked even when nothing
      // arrives. A failing poll gives nothing.
      if (std::chrono::steady_clock::now() > deadline || ::poll(&watched, 1, 100) < 0) return std::nullopt;
      // POLLHUP counts too, so a closed peer reaches recv, which then returns 0 and ends the read.
      if ((watched.revents & (POLLIN | POLLHUP)) == 0) continue;
      char chunk[4096];
      const ssize_t size = ::recv(fd_, chunk, sizeof chunk, 0);
      // Zero is the end of the stream and a negative value an error; either gives nothing.
      if (size <= 0) return std::nullopt;
      received_.append(chunk, static_cast<std::size_t>(size));
    }
    const auto end = received_.find('\n');
    std::string line = received_.substr(0, end);
    // Removes the line and its newline but keeps bytes of later lines for the next call.
    received_.erase(0, end + 1);
    return line;
  }
  CoreMessage read_message() {
    const auto line = read_line();
    EXPECT_TRUE(line) << "no line from the agent";
    // On a missing or unparsable line the test is marked failed and an empty Answer is returned,
    // so the caller can go on.
    const auto message = parse_core_message(line.value_or(""));
    EXPECT_TRUE(message) << line.value_or("");
    return message.value_or(Answer{});
  }

 private:
  int fd_;
  bool connected_ = false;
  std::string received_;
};

// std::get throws if the message is not an Answer.
std::string body_of(const CoreMessage& message) { return std::get<Answer>(message).body.dump(); }

// A client of a listening agent; the test fails where there is none.
std::optional<AgentSocketClient> connected(const std::filesystem::path& path) {
  // An error connecting fails the test and gives nothing back.
  auto client = AgentSocketClient::connect(path);
  EXPECT_TRUE(client) << client.error();
  if (!client) return std::nullopt;
  return std::move(*client);
}

// The descriptors `pid` has open, by number, with what each names ("socket:[123]", a path).
std::map<int, std::string> open_descriptors(const std::string& pid) {
  std::map<int, std::string> descriptors;
  // Each entry of /proc/<pid>/fd is a symbolic link named by the descriptor's number.
  for (const auto& entry : std::filesystem::directory_iterator{"/proc/" + pid + "/fd"}) {
    std::error_code gone;  // the listing's own descriptor, closed by now
    // The error_code form skips entries that vanished before they were read instead of throwing.
    const auto target = std::filesystem::read_symlink(entry.path(), gone);
    if (!gone) descriptors.emplace(std::stoi(entry.path().filename().string()), target.string());
  }
  return descriptors;
}

// The processes this one has started.
std::vector<std::string> own_children() {
  std::vector<std::string> children;
  // Each thread's children file lists only the processes that thread started, so every thread's
  // file is read.
  for (const auto& task : std::filesystem::directory_iterator{"/proc/self/task"}) {
    std::ifstream list{task.path() / "children"};
    for (std::string pid; list >> pid;) children.push_back(pid);
  }
  return children;
}

class LocalServerTest : public ::testing::Test {
 protected:
  // Listens at a socket in a fresh folder and starts serving the scripted calls before each test
  // body runs.
  LocalServerTest() {
    auto listening = LocalServer::listen(socket_path, diagnostics);
    EXPECT_TRUE(listening) << listening.error();
    server = std::move(*listening);
    server->serve(calls);
  }
  // The destructor body runs before members are destroyed, so the server stops while calls and
  // diagnostics, which it uses, still exist.
  ~LocalServerTest() override { server->stop(); }

  testing::TemporaryFolder folder;
  // Declared after folder, which is therefore made first.
  std::filesystem::path socket_path = folder.path() / "agent.socket";
  testing::RecordingDiagnostics diagnostics;
  ScriptedCalls calls;
  std::unique_ptr<LocalServer> server;
};

TEST_F(LocalServerTest, AnswersEachCallUnderItsIdWithItsValueOrError) {
  auto client = connected(socket_path);
  ASSERT_TRUE(client);
  // The id passed to call matches the one in the line; the client pairs each answer with its call
  // by that id.
  const auto echoed = client->call(1, command_call_line(1, "echo", {{"a", 1}}), 10s);
  ASSERT_TRUE(echoed) << echoed.error();
  EXPECT_EQ(*echoed, (ordered_json{{"a", 1}}));

  const auto unknown = client->call(2, command_call_line(2, "unknown", nlohmann::json::object()), 10s);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "unknown command 'unknown'");

  const auto fetched = client->call(3, fetch_call_line(3, {{"url", "http://localhost:8080/"}}), 10s);
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->at("request"), (ordered_json{{"url", "http://localhost:8080/"}}));

  // Attaching with a role other than tray or window is refused by the server before ScriptedCalls
  // sees it.
  const auto role = client->call(4, control_call_line(4, {{"control", "attach"}, {"role", "printer"}}), 10s);
  ASSERT_FALSE(role);
  EXPECT_EQ(role.error(), R"("role" must be "tray" or "window")");

  // A page's text, which the window passes on unread: its value, or why it is not JSON.
  const auto page_echoed = client->call(5, page_command_call_line(5, "echo", R"({"a":[1,{"b":null}]})"), 10s);
  ASSERT_TRUE(page_echoed) << page_echoed.error();
  EXPECT_EQ(*page_echoed, ordered_json::parse(R"({"a":[1,{"b":null}]})"));
  const auto page_refused = client->call(6, page_command_call_line(6, "echo", "{a:1}"), 10s);
  ASSERT_FALSE(page_refused);
  EXPECT_EQ(page_refused.error(), "echo: invalid arguments: malformed JSON at byte 2");
}

TEST_F(LocalServerTest, AnswersAMalformedLineWithAnErrorAndGoesOn) {
  RawClient client{socket_path};
  ASSERT_TRUE(client.connected());
  // Three lines in one write: one without an id, one that is not JSON, and a well-formed call with
  // id 9.
  ASSERT_TRUE(client.write("{\"command\":\"echo\"}\nnot json\n" + command_call_line(9, "echo", {{"b", 2}})));
  // Answers come in the order of the lines; the line without an id still gets an error.
  EXPECT_EQ(body_of(client.read_message()), R"({"ok":false,"error":"a message needs an \"id\" that is an unsigned integer"})");
  const auto malformed = client.read_message();
  // The answer to the unparsable line carries no id.
  EXPECT_FALSE(std::get<Answer>(malformed).id);
  EXPECT_FALSE(std::get<Answer>(malformed).body.at("ok").get<bool>());
  const auto answer = client.read_message();
  // The server went on reading after both bad lines.
  EXPECT_EQ(std::get<Answer>(answer).id, 9U);
  EXPECT_EQ(body_of(answer), R"({"ok":true,"value":{"b":2}})");
}

TEST_F(LocalServerTest, EndsAConnectionWhoseLineIsTooLong) {
  RawClient client{socket_path};
  ASSERT_TRUE(client.connected());
  // The server may stop reading before all of it is written.
  client.write(std::string(client_message_limit + 10, 'x'));
  // The oversized line gets an error answer before the connection is closed.
  EXPECT_EQ(body_of(client.read_message()), R"({"ok":false,"error":"a message may be at most 1 MiB"})");
  // read_line gives nothing once the stream has ended.
  EXPECT_FALSE(client.read_line()) << "the connection ends";

  // Others are still served.
  auto other = connected(socket_path);
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->call(1, command_call_line(1, "echo", nlohmann::json::object()), 10s));
}

TEST_F(LocalServerTest, DropsTheAnswerOfAClientThatLeftMidCall) {
  {
    RawClient client{socket_path};
    // "later" keeps the reply in calls, so the call stays open.
    ASSERT_TRUE(client.write(command_call_line(1, "later", nlohmann::json::object())));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (calls.waiting() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(calls.waiting(), 1U);
  }
  // A moment for the server to see the client gone, so the late answer meets a closed connection.
  std::this_thread::sleep_for(50ms);
  // Answering the departed client's call must leave the server working: the next client is still
  // answered.
  EXPECT_EQ(calls.answer_later(), 1U);

  auto other = connected(socket_path);
  ASSERT_TRUE(other);
  ASSERT_TRUE(other->call(1, command_call_line(1, "echo", nlohmann::json::object()), 10s));
}

TEST_F(LocalServerTest, SendsEventsAndDirectivesOnlyToClientsAttachedInTheirRole) {
  // Three clients: two will attach in a role, and one never attaches.
  RawClient window{socket_path};
  RawClient tray{socket_path};
  RawClient command_line{socket_path};
  // Attached one after the other: two connections' lines have no order between them.
  ASSERT_TRUE(window.write(control_call_line(1, {{"control", "attach"}, {"role", "window"}})));
  EXPECT_EQ(body_of(window.read_message()), R"({"ok":true,"value":null})");
  ASSERT_TRUE(tray.write(control_call_line(1, {{"control", "attach"}, {"role", "tray"}})));
  EXPECT_EQ(body_of(tray.read_message()), R"({"ok":true,"value":null})");
  // A client is one role for as long as it stays.
  ASSERT_TRUE(tray.write(control_call_line(2, {{"control", "attach"}, {"role", "window"}})));
  EXPECT_EQ(body_of(tray.read_message()), R"({"ok":false,"error":"already attached"})");
  // The refused second attach left both roles as they were.
  EXPECT_TRUE(server->has_client(ClientRole::window));
  EXPECT_TRUE(server->has_client(ClientRole::tray));

  // An event goes to the window role and a directive to the tray role.
  server->send_to(ClientRole::window, event_line("obs-status", EventPayload{{"connected", true}}));
  server->send_to(ClientRole::tray, directive_line("ask_sign_in", {{"question", 1}}));
  EXPECT_EQ(std::get<Event>(window.read_message()).name, "obs-status");
  EXPECT_EQ(std::get<Directive>(tray.read_message()).name, "ask_sign_in");

  // The command line, never attached, gets only its own answer.
  ASSERT_TRUE(command_line.write(command_call_line(5, "echo", nlohmann::json::object())));
  EXPECT_EQ(std::get<Answer>(command_line.read_message()).id, 5U);

  window.close();
  // Detaching happens on the server's side, so roles are polled until the third change is
  // recorded.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (calls.roles().size() < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  // The refused re-attach added nothing to the record.
  EXPECT_EQ(calls.roles(), (std::vector<std::string>{"+window", "+tray", "-window"}));
  EXPECT_FALSE(server->has_client(ClientRole::window));
  EXPECT_TRUE(server->has_client(ClientRole::tray));
}

TEST_F(LocalServerTest, RefusesAPeerThatIsAnotherUser) {
  // Only root can change to another user in the child.
  if (::getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  // Open the folder and the socket to everyone, so that only the peer check stands in the way.
  ::chmod(folder.path().c_str(), 0777);
  ::chmod(socket_path.c_str(), 0777);
  constexpr uid_t nobody = 65534;
  // Made before the fork: the child of a threaded process keeps to plain system calls.
  const std::string call = command_call_line(1, "echo", nlohmann::json::object());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  // The child's exit code reports what it saw; the parent reads it with waitpid.
  const pid_t child = ::fork();
  if (child == 0) {
    // The group is changed before the user, since after giving up root the process could no longer
    // change its group.
    if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(3);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(4);
    // Whether the send succeeds does not matter; only the server's reaction is checked.
    [[maybe_unused]] const auto sent = ::send(fd, call.data(), call.size(), MSG_NOSIGNAL);
    char byte = 0;
    // The server closes the connection without a word.
    ::_exit(::recv(fd, &byte, 1, 0) > 0 ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: answered, 3: no setuid, 4: no connection";
  const auto lines = diagnostics.lines();
  ASSERT_FALSE(lines.empty());
  // The server's refusal is recorded in the diagnostics with the peer's user id.
  EXPECT_EQ(lines.back().text, "[IPC] refused a connection to the agent's socket from user 65534");
}

TEST(PrivateRuntimeFolderTest, MakesAPrivateFolderAndRefusesOneOthersCouldUse) {
  testing::TemporaryFolder root;
  // The folder and its missing parent are made, and the folder gets mode 0700.
  const auto made = private_folder(root.path() / "runtime" / "com.vornix.agent");
  ASSERT_TRUE(made) << made.error();
  struct stat status {};
  ASSERT_EQ(::stat(made->c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700U);

  // Opening the folder to its group makes it one that others could use.
  ASSERT_EQ(::chmod(made->c_str(), 0770), 0);
  const auto shared = private_folder(*made);
  ASSERT_FALSE(shared);
  EXPECT_NE(shared.error().find("is open to other users"), std::string::npos) << shared.error();

  std::filesystem::create_directory(root.path() / "elsewhere");
  ::chmod((root.path() / "elsewhere").c_str(), 0700);
  // A symbolic link is refused as not a folder, even though its target would pass.
  std::filesystem::create_directory_symlink(root.path() / "elsewhere", root.path() / "link");
  const auto link = private_folder(root.path() / "link");
  ASSERT_FALSE(link);
  EXPECT_NE(link.error().find("is not a folder"), std::string::npos) << link.error();

  // Only root can give a folder to another user.
  if (::getuid() == 0) {
    std::filesystem::create_directory(root.path() / "theirs");
    ::chmod((root.path() / "theirs").c_str(), 0700);
    ASSERT_EQ(::chown((root.path() / "theirs").c_str(), 65534, 65534), 0);
    const auto theirs = private_folder(root.path() / "theirs");
    ASSERT_FALSE(theirs);
    EXPECT_NE(theirs.error().find("belongs to another user"), std::string::npos) << theirs.error();
  }
}

TEST(InstanceLockTest, OneHolderPerDataFolderAtATime) {
  testing::TemporaryFolder root;
  const auto data_dir = root.path() / "share" / "com.vornix.agent";
  // A successful result that holds a lock means the lock was taken.
  auto first = InstanceLock::acquire(data_dir);
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(*first) << "a data folder not made yet is made";
  EXPECT_TRUE(std::filesystem::is_regular_file(instance_lock_path(data_dir)));
  // flock locks belong to the open file: a second open, even in this process, is refused.
  const auto second = InstanceLock::acquire(data_dir);
  ASSERT_TRUE(second) << second.error();
  // The second open succeeds as a result but holds no lock: it is held already.
  EXPECT_FALSE(*second);
  // Releasing the first lock lets the third attempt take it.
  first->reset();
  const auto third = InstanceLock::acquire(data_dir);
  ASSERT_TRUE(third) << third.error();
  EXPECT_TRUE(*third);

  // Not "held by another": the caller must not take it for a running agent.
  root.write("file", "");
  // A regular file where a folder must be makes opening the lock fail, which is an error and not
  // an empty result.
  const auto impossible = InstanceLock::acquire(root.path() / "file" / "com.vornix.agent");
  ASSERT_FALSE(impossible);
  EXPECT_NE(impossible.error().find("cannot open the agent's lock"), std::string::npos) << impossible.error();
}

TEST(AgentSocketClientTest, FindsNoAgentWhereNoneListens) {
  testing::TemporaryFolder root;
  // No socket there is a success with no client, not an error.
  const auto none = AgentSocketClient::connect(root.path() / "agent.socket");
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(*none);
}

TEST(AgentSocketClientTest, SendsNothingToASocketThatAnotherUserListensOn) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  testing::TemporaryFolder root;
  ::chmod(root.path().c_str(), 0777);
  const auto socket_path = root.path() / "agent.socket";
  constexpr uid_t nobody = 65534;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  // The child writes one byte on this pipe once it listens; O_CLOEXEC keeps the pipe out of
  // programs started with exec.
  int ready[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(3);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // The child binds the socket itself, so the listener runs as the other user.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0) {
      ::_exit(4);
    }
    const char byte = 1;
    // Readiness is signalled only after listen, so the parent never connects before the socket
    // exists.
    if (::write(ready[1], &byte, 1) != 1) ::_exit(5);
    const int client = ::accept(fd, nullptr, nullptr);
    char received = 0;
    // The client leaves without a byte.
    ::_exit(::recv(client, &received, 1, 0) > 0 ? 1 : 0);
  }
  ::close(ready[1]);
  char byte = 0;
  // With the parent's write end closed, read returns 0 instead of blocking if the child exits
  // without writing.
  const bool listening = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  // If the child failed before listening, the connection is skipped and waitpid below reports its
  // exit code.
  if (listening) {
    const auto client = AgentSocketClient::connect(socket_path);
    ASSERT_FALSE(client);
    // The client checks the listening process's user and refuses before sending any byte.
    EXPECT_EQ(client.error(), "the process listening at " + socket_path.string() +
                                  " runs as user 65534, not as you: nothing was sent to it");
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: sent a byte, 3: no setuid, 4: no socket, 5: no pipe";
}

TEST(SocketPathTest, APathTooLongForASocketIsRefusedWithTheReasonNotAnAbort) {
  testing::TemporaryFolder root;
  // The address holds 107 bytes and a terminating zero.
  const auto path_of_length = [&](std::size_t length) {
    const std::string prefix = (root.path() / "").string();
    return std::filesystem::path{prefix + std::string(length - prefix.size(), 's')};
  };
  // 107 bytes fit; 108 are refused.
  EXPECT_FALSE(socket_path_problem(path_of_length(107)));
  const auto too_long = path_of_length(108);
  const auto problem = socket_path_problem(too_long);
  ASSERT_TRUE(problem);
  EXPECT_EQ(*problem, "the agent's socket " + too_long.string() +
                          " is 108 bytes long, more than the 107 a local socket's address holds: choose a "
                          "shorter profile name (VORNIX_PROFILE) or runtime folder (XDG_RUNTIME_DIR)");

  testing::RecordingDiagnostics diagnostics;
  const auto server = LocalServer::listen(too_long, diagnostics);
  ASSERT_FALSE(server);
  // Both listening and connecting refuse with the same reason instead of aborting.
  EXPECT_EQ(server.error(), *problem);
  const auto client = AgentSocketClient::connect(too_long);
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error(), *problem);
}

TEST_F(LocalServerTest, AnswersALineNestedTooDeeplyWithAnErrorAndGoesOn) {
  RawClient client{socket_path};
  ASSERT_TRUE(client.connected());
  // 400000 opening brackets on one line, then a valid call with id 2.
  ASSERT_TRUE(client.write(std::string(400'000, '[') + "\n" + command_call_line(2, "echo", {{"c", 3}})));
  const auto refused = client.read_message();
  // The deeply nested line is refused, yet the connection stays open.
  EXPECT_FALSE(std::get<Answer>(refused).body.at("ok").get<bool>()) << body_of(refused);
  const auto answer = client.read_message();
  EXPECT_EQ(std::get<Answer>(answer).id, 2U);
  EXPECT_EQ(body_of(answer), R"({"ok":true,"value":{"c":3}})");
}

TEST_F(LocalServerTest, ItsListeningAndAcceptedSocketsAreClosedOnExec) {
  auto client = connected(socket_path);
  ASSERT_TRUE(client);
  // Answered, so the server has accepted the connection.
  ASSERT_TRUE(client->call(1, command_call_line(1, "echo", nlohmann::json::object()), 10s));
  // open_descriptors("self") lists this test process's own descriptors, which include the
  // server's.
  std::set<int> sockets;
  for (const auto& [fd, target] : open_descriptors("self")) {
    if (!target.starts_with("socket:")) continue;
    sockets.insert(fd);
    // Every socket in the process must be close-on-exec.
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "descriptor " << fd << ", " << target;
  }
  // At least three sockets, as the message below lists.
  EXPECT_GE(sockets.size(), 3U) << "the listening socket, the accepted one and the client";
}

TEST_F(LocalServerTest, AProgramTheAgentStartsHasNoDescriptorButTheStandardThree) {
  auto client = connected(socket_path);
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->call(1, command_call_line(1, "echo", nlohmann::json::object()), 10s));
  // As the links to the backend and to OBS are opened: by asio, without close-on-exec.
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket link{io};
  link.open(boost::asio::ip::tcp::v4());
  // Checks that asio leaves this socket without FD_CLOEXEC, so the spawned program has a
  // descriptor to inherit unless the agent closes it.
  ASSERT_EQ(::fcntl(link.native_handle(), F_GETFD) & FD_CLOEXEC, 0) << "asio now closes on exec by itself";

  // No children beforehand, so the only child afterwards is the started program.
  ASSERT_TRUE(own_children().empty());
  // sleep keeps running for as long as the check needs.
  auto child = ChildProgram::start("/bin/sleep", {"60"});
  ASSERT_TRUE(child) << child.error();
  const auto children = own_children();
  ASSERT_EQ(children.size(), 1U);
  // posix_spawn returns once the program runs, so these are the program's own; the dynamic loader
  // may still hold a library open for a moment, but an inherited descriptor stays.
  std::set<int> inherited;
  const auto only_the_standard_three = [&] {
    inherited.clear();
    // Reads the started program's own descriptor list.
    for (const auto& [fd, target] : open_descriptors(children.front())) inherited.insert(fd);
    return inherited == std::set<int>{0, 1, 2};
  };
  // Retries for up to two seconds while the loader may still hold a library open; an inherited
  // descriptor would still be there at the end.
  EXPECT_TRUE(vornix::testing::eventually(only_the_standard_three, 2s)) << "still open: " << ::testing::PrintToString(inherited);
}

}  // namespace
}  // namespace vornix::ipc
