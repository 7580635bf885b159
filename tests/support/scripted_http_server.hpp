#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vornix::testing {

using HeaderLine = std::pair<std::string, std::string>;

// One reply the server gives, in the order the replies were scripted, one per connection.
struct ScriptedReply {
  enum class Shape {
    complete,             // status line, headers and body, then the connection closes
    held_until_released,  // the same, once release() is called; never, if it is not
    headers_only,         // status line and headers announcing the body, which never comes
    no_reply,             // the connection closes without a word
  };

  int status = 200;
  std::string body;
  std::vector<HeaderLine> headers = {};  // beyond Content-Length and Connection
  Shape shape = Shape::complete;
};

struct RecordedRequest {
  std::string method;
  std::string target;
  std::vector<HeaderLine> headers;
  std::string body;

  // The value of the first header of that name, compared without case.
  std::optional<std::string> header(std::string_view name) const;
  // Every header name, in lower case.
  std::set<std::string> header_names() const;
};

// An HTTP/1.1 server on 127.0.0.1 that answers with scripted replies and records what it was
// asked, for tests of the agent's HTTP calls. Each connection carries one exchange. With a
// certificate and key (PEM files), it speaks HTTPS. A connection that arrives when the script has
// run out gets a 500. Everything it holds open is let go when it is destroyed.
class ScriptedHttpServer {
 public:
  ScriptedHttpServer();
  ScriptedHttpServer(const std::filesystem::path& certificate,
                     const std::filesystem::path& private_key);
  ~ScriptedHttpServer();
  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

  void reply(ScriptedReply reply);
  // Lets the held replies go out, those waiting and those still to come.
  void release();

  std::uint16_t port() const { return port_; }
  // Requests are recorded before their reply is sent.
  std::vector<RecordedRequest> requests() const;

 private:
  struct Tls;
  class Connection;

  void accept_connections();
  void serve(int socket);
  ScriptedReply next_reply();
  // Waits until `ready` holds or the server stops; answers whether it holds.
  template <class Condition>
  bool wait_unless_stopping(Condition ready);

  std::unique_ptr<Tls> tls_;
  int listener_ = -1;
  std::uint16_t port_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  bool released_ = false;
  std::deque<ScriptedReply> script_;
  std::vector<RecordedRequest> requests_;
  std::set<int> open_sockets_;
  std::vector<std::thread> connection_threads_;
  std::thread acceptor_;
};

}  // namespace vornix::testing
