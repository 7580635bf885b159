/*
 * Serves scripted HTTP/1.1 exchanges over loopback, plain or TLS, on threads of its own. The
 * constructor binds an ephemeral port and starts an acceptor thread. That thread polls the
 * listener and starts one serve() thread for each accepted socket. Each serve() does the
 * handshake, reads one request and records it, then takes the next scripted reply and writes it in
 * that reply's shape. The script, the records, the open sockets, the threads and the
 * stopping_/released_ flags all share one mutex. The condition variable wakes held replies on
 * release() or on destruction, and destruction joins every thread before closing the listener.
 */
#include "support/scripted_http_server.hpp"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vornix::testing {

namespace {

// Reading a request head stops once more than 1 MiB (1,048,576 bytes) has gathered without the
// blank line.
constexpr std::size_t request_size_limit = 1 << 20;

// The lambda takes unsigned char because std::tolower is undefined for negative char values other
// than EOF.
std::string lower_case(std::string_view text) {
  std::string lower{text};
  std::ranges::transform(lower, lower.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// Only spaces and tabs are stripped. For example, "  x \t" gives "x", and an all-blank text gives
// an empty view.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The request line and headers of `head` (without the blank line), or nothing when malformed.
std::optional<RecordedRequest> parse_head(std::string_view head) {
  // For "GET /a HTTP/1.1" the method is "GET" and the target is "/a". The version is not kept.
  RecordedRequest request;
  // With no CRLF the head is only a request line, and substr with npos takes all of it.
  const auto line_end = head.find("\r\n");
  const std::string_view request_line = head.substr(0, line_end);
  const auto first_space = request_line.find(' ');
  const auto second_space = request_line.find(' ', first_space + 1);
  if (first_space == std::string_view::npos || second_space == std::string_view::npos) {
    return std::nullopt;
  }
  request.method = request_line.substr(0, first_space);
  request.target = request_line.substr(first_space + 1, second_space - first_space - 1);
  // `start` points at the CRLF that ends the previous line. The loop stops when no CRLF remains or
  // nothing follows the last one. Header names keep their case and order, and duplicates are kept.
  for (auto start = line_end; start != std::string_view::npos && start + 2 < head.size();) {
    const auto next = head.find("\r\n", start + 2);
    const std::string_view line = head.substr(start + 2, next - start - 2);
    const auto colon = line.find(':');
    // One line without a colon makes the whole request malformed.
    if (colon == std::string_view::npos) return std::nullopt;
    // For example, "Host:  x" is stored as ("Host", "x").
    request.headers.emplace_back(line.substr(0, colon), trimmed(line.substr(colon + 1)));
    start = next;
  }
  return request;
}

// Content-Length always comes from the body size, even for headers_only, whose body is never sent.
// Scripted headers follow the fixed ones.
std::string reply_head(const ScriptedReply& reply) {
  // The reason phrase is no standard one, so that nobody can take it for the one shown.
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\n" +
                     "Content-Length: " + std::to_string(reply.body.size()) + "\r\n" +
                     "Connection: close\r\n";
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  return head + "\r\n";
}

}  // namespace

// A linear scan where the first match wins. "content-length" and "Content-Length" find the same
// header.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  const std::string wanted = lower_case(name);
  for (const auto& [header_name, value] : headers) {
    if (lower_case(header_name) == wanted) return value;
  }
  return std::nullopt;
}

// A set, so duplicate names collapse and the names come out sorted.
std::set<std::string> RecordedRequest::header_names() const {
  std::set<std::string> names;
  for (const auto& header : headers) names.insert(lower_case(header.first));
  return names;
}

// The context is null if SSL_CTX_new fails; the TLS constructor checks for that.
struct ScriptedHttpServer::Tls {
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context{SSL_CTX_new(TLS_server_method()),
                                                            &SSL_CTX_free};
};

// One accepted socket, plain or TLS.
class ScriptedHttpServer::Connection {
 public:
  // Without TLS the socket is used directly. With TLS an SSL object is bound to the same
  // descriptor.
  Connection(int socket, Tls* tls) : socket_{socket} {
    if (tls == nullptr) return;
    ssl_.reset(SSL_new(tls->context.get()));
    SSL_set_fd(ssl_.get(), socket_);
  }

  // The socket is not closed here; serve() closes it after this destructor has run.
  ~Connection() {
    if (ssl_) SSL_shutdown(ssl_.get());  // tells the client the reply is whole
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // A refused certificate ends here, on the server's side.
  bool handshake() { return !ssl_ || SSL_accept(ssl_.get()) == 1; }

  // Reads at most 16 KiB. End of stream and errors both answer nothing, for TLS and plain sockets
  // alike.
  std::optional<std::string> read_some() {
    char buffer[16384];
    const auto count = ssl_ ? static_cast<long>(SSL_read(ssl_.get(), buffer, sizeof buffer))
                            : static_cast<long>(::recv(socket_, buffer, sizeof buffer, 0));
    if (count <= 0) return std::nullopt;
    return std::string{buffer, static_cast<std::size_t>(count)};
  }

  // Loops over partial writes and stops quietly at the first failed one. MSG_NOSIGNAL keeps a
  // closed peer from raising SIGPIPE on plain sockets.
  void write(std::string_view data) {
    while (!data.empty()) {
      const auto count =
          ssl_ ? static_cast<long>(SSL_write(ssl_.get(), data.data(), static_cast<int>(data.size())))
               : static_cast<long>(::send(socket_, data.data(), data.size(), MSG_NOSIGNAL));
      if (count <= 0) return;
      data.remove_prefix(static_cast<std::size_t>(count));
    }
  }

  // Framing is by Content-Length alone, with 0 when the header is absent. For example, with
  // head_end at 100 and Content-Length 5, the body is bytes 104 to 108. Bytes beyond that are
  // dropped.
  std::optional<RecordedRequest> read_request() {
    std::string data;
    auto head_end = std::string::npos;
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
      auto chunk = read_some();
      if (!chunk || data.size() > request_size_limit) return std::nullopt;
      data += *chunk;
    }
    auto request = parse_head(std::string_view{data}.substr(0, head_end));
    if (!request) return std::nullopt;
    const std::size_t length = std::stoul(request->header("Content-Length").value_or("0"));
    const std::size_t body_start = head_end + 4;
    while (data.size() < body_start + length) {
      auto chunk = read_some();
      if (!chunk) return std::nullopt;
      data += *chunk;
    }
    request->body = data.substr(body_start, length);
    return request;
  }

 private:
  // Not owned: serve() closes it.
  int socket_;
  // Null on plain connections, and every read and write tests it to pick SSL or the raw socket.
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl_{nullptr, &SSL_free};
};

// The zeroed port asks the kernel for a free one, and getsockname writes the chosen port back into
// `address`.
ScriptedHttpServer::ScriptedHttpServer() {
  // A client that hangs up must not take the test process with it.
  std::signal(SIGPIPE, SIG_IGN);
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  if (listener_ < 0 || ::bind(listener_, generic, length) != 0 || ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, generic, &length) != 0) {
    throw std::runtime_error{"scripted HTTP server: cannot listen on 127.0.0.1"};
  }
  port_ = ntohs(address.sin_port);
  // The acceptor starts last, once listener_ and port_ are set.
  acceptor_ = std::thread{[this] { accept_connections(); }};
}

// Once the delegated constructor has finished, a throw below still runs the destructor, which
// stops the acceptor. tls_ is assigned under mutex_ because serve() reads it under the same lock.
ScriptedHttpServer::ScriptedHttpServer(const std::filesystem::path& certificate,
                                       const std::filesystem::path& private_key)
    : ScriptedHttpServer{} {
  auto tls = std::make_unique<Tls>();
  if (!tls->context ||
      SSL_CTX_use_certificate_chain_file(tls->context.get(), certificate.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(tls->context.get(), private_key.c_str(), SSL_FILETYPE_PEM) != 1) {
    throw std::runtime_error{"scripted HTTP server: cannot load the certificate"};
  }
  std::scoped_lock lock{mutex_};
  tls_ = std::move(tls);
}

// Order matters. The acceptor is joined before connection_threads_ so that no thread is added
// while they are joined. The listener is closed only when no thread can touch it.
ScriptedHttpServer::~ScriptedHttpServer() {
  {
    std::scoped_lock lock{mutex_};
    stopping_ = true;
    // Wakes the connections blocked in a read; the sockets are closed by their own threads.
    for (const int socket : open_sockets_) ::shutdown(socket, SHUT_RDWR);
  }
  changed_.notify_all();
  acceptor_.join();
  for (auto& thread : connection_threads_) thread.join();
  ::close(listener_);
}

// Replies are taken from the front in the order serving threads ask for them.
void ScriptedHttpServer::reply(ScriptedReply reply) {
  std::scoped_lock lock{mutex_};
  script_.push_back(std::move(reply));
}

// released_ is never reset, so held replies scripted later go out at once.
void ScriptedHttpServer::release() {
  {
    std::scoped_lock lock{mutex_};
    released_ = true;
  }
  changed_.notify_all();
}

// Answers a copy taken under the lock, so connection threads can keep appending.
std::vector<RecordedRequest> ScriptedHttpServer::requests() const {
  std::scoped_lock lock{mutex_};
  return requests_;
}

// The 50 ms poll bounds how long destruction waits for stopping_ to be seen. The lock is held
// across accept and thread creation, so the destructor misses neither the socket nor the thread.
void ScriptedHttpServer::accept_connections() {
  for (;;) {
    pollfd waiting{listener_, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, 50);
    std::scoped_lock lock{mutex_};
    if (stopping_) return;
    if (ready <= 0) continue;
    const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) continue;
    open_sockets_.insert(socket);
    connection_threads_.emplace_back([this, socket] { serve(socket); });
  }
}

// Connection lives in an inner scope so that its TLS shutdown happens before the socket is closed.
void ScriptedHttpServer::serve(int socket) {
  {
    Tls* tls = nullptr;
    {
      std::scoped_lock lock{mutex_};
      tls = tls_.get();
    }
    Connection connection{socket, tls};
    std::optional<RecordedRequest> request;
    // After a failed handshake or a malformed or cut-off request, nothing is recorded and no
    // scripted reply is used.
    if (connection.handshake()) request = connection.read_request();
    if (request) {
      {
        std::scoped_lock lock{mutex_};
        requests_.push_back(*request);
      }
      // next_reply() takes mutex_ itself, so it is called outside the block above.
      const ScriptedReply reply = next_reply();
      switch (reply.shape) {
        case ScriptedReply::Shape::complete:
          connection.write(reply_head(reply) + reply.body);
          break;
        case ScriptedReply::Shape::held_until_released:
          // The reply is written only when release() came first; stopping ends the wait without
          // writing.
          if (wait_unless_stopping([this] { return released_; })) {
            connection.write(reply_head(reply) + reply.body);
          }
          break;
        case ScriptedReply::Shape::headers_only:
          connection.write(reply_head(reply));
          // The predicate never holds, so the connection stays open until the server stops.
          wait_unless_stopping([] { return false; });
          break;
        case ScriptedReply::Shape::no_reply:
          break;
      }
    }
  }
  // The socket leaves open_sockets_ under the lock before it is closed, so the destructor never
  // shuts down a descriptor that was closed.
  std::scoped_lock lock{mutex_};
  open_sockets_.erase(socket);
  ::close(socket);
}

// Runs on each connection's own thread. An empty script gives a complete 500 whose JSON body says
// no reply was scripted.
ScriptedReply ScriptedHttpServer::next_reply() {
  std::scoped_lock lock{mutex_};
  if (script_.empty()) return ScriptedReply{500, R"({"message":"no reply scripted"})"};
  ScriptedReply reply = std::move(script_.front());
  script_.pop_front();
  return reply;
}

// `ready` is evaluated with mutex_ held, so it may read shared flags directly. Stopping wins even
// when `ready` also holds.
template <class Condition>
bool ScriptedHttpServer::wait_unless_stopping(Condition ready) {
  std::unique_lock lock{mutex_};
  changed_.wait(lock, [&] { return stopping_ || ready(); });
  return !stopping_;
}

}  // namespace vornix::testing
