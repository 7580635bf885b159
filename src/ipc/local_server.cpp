#include "ipc/local_server.hpp"

#include "ipc/local_session.hpp"
#include "ipc/peer_user.hpp"
#include "platform/platform.hpp"
#include "ipc/private_runtime_folder.hpp"

#include <boost/asio/post.hpp>

#include <string>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace vornix::ipc {

namespace asio = boost::asio;
using boost::asio::local::stream_protocol;

namespace {

// Asio opens and accepts sockets without close-on-exec, and the programs the agent starts (the
// tray, the window, xdg-mime) have no business with its clients.
void close_on_exec(int fd) { ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC); }

}  // namespace

Result<std::unique_ptr<LocalServer>> LocalServer::listen(const std::filesystem::path& socket_path,
                                                         DiagnosticSink& diagnostics) {
  // Asio would throw from the endpoint instead.
  if (auto problem = socket_path_problem(socket_path)) return failure<std::unique_ptr<LocalServer>>(std::move(*problem));
  std::error_code ignored;
  std::filesystem::remove(socket_path, ignored);
  std::unique_ptr<LocalServer> server{new LocalServer{diagnostics}};
  auto& acceptor = server->acceptor_;
  boost::system::error_code error;
  acceptor.open(stream_protocol{}, error);
  if (!error) close_on_exec(acceptor.native_handle());
  if (!error) acceptor.bind(stream_protocol::endpoint{socket_path.string()}, error);
  if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) {
    return failure<std::unique_ptr<LocalServer>>("cannot listen at " + socket_path.string() + ": " +
                                                 error.message());
  }
  // Running before it serves, so that work posted to it meanwhile (starting the window's program)
  // goes on beside the building of what it will serve.
  server->thread_ = std::thread{[context = &server->context_] { context->run(); }};
  return server;
}

LocalServer::LocalServer(DiagnosticSink& diagnostics)
    : acceptor_{context_}, diagnostics_{diagnostics}, keep_running_{context_.get_executor()} {}

LocalServer::~LocalServer() { stop(); }

void LocalServer::serve(LocalCalls& calls) {
  asio::post(context_, [this, &calls] {
    calls_ = &calls;
    accept_next();
  });
}

void LocalServer::stop() {
  if (!thread_.joinable()) return;
  asio::post(context_, [this] {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    // Ending a session takes it out of the set.
    for (const auto& session : std::set{sessions_}) session->close();
    // Timers and signal waits of the calls' handlers end here too.
    context_.stop();
  });
  thread_.join();
}

void LocalServer::accept_next() {
  acceptor_.async_accept([this](const boost::system::error_code& error, stream_protocol::socket socket) {
    if (error == asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (!error) admit(std::move(socket));
    accept_next();
  });
}

void LocalServer::admit(stream_protocol::socket socket) {
  close_on_exec(socket.native_handle());
  const auto user = platform::peer_user(socket.native_handle());
  if (user != ::getuid()) {
    diagnostics_.failure("[IPC] refused a connection to the agent's socket from user " +
                         (user ? std::to_string(*user) : std::string{"(unknown)"}));
    return;
  }
  auto session = std::make_shared<LocalSession>(
      std::move(socket), static_cast<LocalCalls&>(*this), [this](LocalSession& ended) { sessions_.erase(ended.shared_from_this()); });
  sessions_.insert(session);
  session->start();
}

void LocalServer::attached(ClientRole role) {
  ++attached_[index_of(role)];
  calls_->attached(role);
}

void LocalServer::detached(ClientRole role) {
  --attached_[index_of(role)];
  calls_->detached(role);
}

void LocalServer::send_to(ClientRole role, std::string line) {
  asio::post(context_, [this, role, line = std::move(line)] {
    for (const auto& session : sessions_) {
      if (session->role() == role) session->send(line);
    }
  });
}

}  // namespace vornix::ipc
