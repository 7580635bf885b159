#include "core/window_host.hpp"

#include "ipc/core_message.hpp"

#include <boost/asio/post.hpp>

#include <utility>

namespace vornix {

namespace {

namespace asio = boost::asio;

// How long the window has to end by itself when asked, before it is killed.
constexpr std::chrono::seconds window_end_limit{5};

}  // namespace

WindowHost::WindowHost(asio::any_io_executor server, std::filesystem::path program, std::chrono::milliseconds linger,
                       SendToWindow send, DiagnosticSink& diagnostics)
    : server_{std::move(server)},
      program_{std::move(program)},
      linger_{linger},
      send_{std::move(send)},
      diagnostics_{diagnostics},
      linger_timer_{server_} {}

void WindowHost::show_and_focus() {
  asio::post(server_, [this] { show(); });
}

void WindowHost::minimize() {
  asio::post(server_, [this] {
    if (child_ && !ending_) direct(ipc::directive_line("minimize"));
  });
}

void WindowHost::resize(std::uint32_t width, std::uint32_t height) {
  asio::post(server_, [this, width, height] {
    if (child_ && !ending_) direct(ipc::directive_line("resize", {{"height", height}, {"width", width}}));
  });
}

void WindowHost::show() {
  if (!child_) {
    start_window();
  } else if (ending_) {
    // Two web engines on one storage folder would spoil it: the new one waits for the old.
    show_when_ended_ = true;
  } else {
    direct(ipc::directive_line("show"));
  }
}

void WindowHost::toggle() {
  if (visible_ && child_ && !ending_) {
    direct(ipc::directive_line("hide"));
  } else {
    show();
  }
}

void WindowHost::visibility_changed(bool visible) {
  visible_ = visible;
  linger_timer_.cancel();
  if (!visible_) linger_then_end();
}

void WindowHost::linger_then_end() {
  linger_timer_.expires_after(linger_);
  linger_timer_.async_wait([this](const boost::system::error_code& error) {
    if (error || visible_ || !child_ || ending_) return;
    ending_ = true;
    direct(ipc::directive_line("quit"));
  });
}

void WindowHost::window_attached() {
  attached_ = true;
  for (auto& line : std::exchange(before_attached_, {})) send_(std::move(line));
}

void WindowHost::window_detached() { attached_ = false; }

void WindowHost::reap() {
  if (!child_ || !child_->ended()) return;
  if (child_->crashed() && !ending_) diagnostics_.failure("[IPC] the window ended unexpectedly");
  child_.reset();
  before_attached_.clear();
  linger_timer_.cancel();
  attached_ = false;
  visible_ = ending_ = false;
  if (std::exchange(show_when_ended_, false)) start_window();
}

void WindowHost::stop() {
  linger_timer_.cancel();
  if (!child_) return;
  // The window ends by itself when its connection to the core does.
  child_->end_within(window_end_limit);
  child_.reset();
}

void WindowHost::start_window() {
  auto child = ChildProgram::start(program_, {});
  if (!child) {
    diagnostics_.failure("[IPC] " + child.error());
    return;
  }
  child_.emplace(std::move(*child));
  // A new window shows itself; until it says otherwise it counts as shown.
  visible_ = true;
}

void WindowHost::direct(std::string line) {
  if (attached_) {
    send_(std::move(line));
  } else {
    before_attached_.push_back(std::move(line));
  }
}

}  // namespace vornix
