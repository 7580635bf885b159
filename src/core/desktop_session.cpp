/*
 * Runs the desktop side on the local server's executor. start posts work that arms the child-exit
 * watch and shows the window; the tray and the after-window action then start once, either on the
 * window's "pages_shown" control or when a five-second timer fires, whichever comes first.
 * Controls from the clients become window actions or sign-in answers, and their boolean and number
 * members are checked before use. stop ends the window and then the tray.
 */
#include "core/desktop_session.hpp"

#include "session/sign_in_link_arguments.hpp"

#include <boost/asio/post.hpp>

#include <chrono>
#include <csignal>
#include <utility>

namespace vornix {

namespace {

using nlohmann::ordered_json;

// Long enough for the window's pages on a slow machine; a window that never gets there still
// gets its tray.
constexpr std::chrono::seconds after_window_fallback_delay{5};

Result<ordered_json> done() { return success(ordered_json{}); }

// A missing or non-boolean member fails with its name, so "visible": 1 is refused.
Result<bool> flag(const nlohmann::json& message, const char* name) {
  const auto member = message.find(name);
  if (member == message.end() || !member->is_boolean()) {
    return failure<bool>(std::string{"\""} + name + "\" must be true or false");
  }
  return member->get<bool>();
}

}  // namespace

DesktopSession::DesktopSession(boost::asio::any_io_executor server, WindowHost& window,
                               std::filesystem::path tray_program, SignInOffers& offers, DiagnosticSink& diagnostics,
                               std::function<void()> after_window)
    : server_{std::move(server)},
      window_{window},
      tray_{std::move(tray_program), diagnostics},
      offers_{offers},
      child_signals_{server_, SIGCHLD},
      after_window_{std::move(after_window)},
      after_window_fallback_{server_} {}

void DesktopSession::start(bool show_window) {
  // Posted so that start may be called from any thread while the members are touched only on the
  // server's thread.
  boost::asio::post(server_, [this, show_window] {
    // Armed before the window is shown, so ended window or tray processes are collected from the
    // first start on.
    reap_children();
    if (!show_window) {
      start_after_window_once();
      return;
    }
    window_.show();
    // If "pages_shown" never arrives, the tray still starts five seconds after the window was
    // shown.
    after_window_fallback_.expires_after(after_window_fallback_delay);
    after_window_fallback_.async_wait([this](const boost::system::error_code& error) {
      // The wait ends with an error when "pages_shown" cancelled it first; the call is skipped
      // then.
      if (!error) start_after_window_once();
    });
  });
}

void DesktopSession::start_after_window_once() {
  // std::exchange returns the previous value, so whichever of the timer and "pages_shown" comes
  // second returns here.
  if (std::exchange(after_window_started_, true)) return;
  after_window_fallback_.cancel();
  tray_.start();
  if (after_window_) after_window_();
}

void DesktopSession::stop() {
  window_.stop();
  tray_.stop();
}

void DesktopSession::reap_children() {
  // One SIGCHLD can stand for several ended children, so both hosts check theirs. The handler
  // re-arms itself until the wait fails.
  child_signals_.async_wait([this](const boost::system::error_code& error, int) {
    if (error) return;
    window_.reap();
    tray_.reap();
    reap_children();
  });
}

void DesktopSession::second_start(const std::vector<std::string>& arguments) {
  window_.show();
  for (const auto& link : sign_in_link_arguments(arguments)) offers_.offer(link);
}

Result<ordered_json> DesktopSession::control(const ipc::ControlCall& call) {
  if (call.name == "show_window") {
    window_.show();
    return done();
  }
  if (call.name == "toggle_window") {
    window_.toggle();
    return done();
  }
  if (call.name == "pages_shown") {
    start_after_window_once();
    return done();
  }
  if (call.name == "window_visible") {
    const auto visible = flag(call.message, "visible");
    if (!visible) return failure<ordered_json>(visible.error());
    window_.visibility_changed(*visible);
    return done();
  }
  if (call.name == "answer_sign_in") {
    const auto accepted = flag(call.message, "accepted");
    if (!accepted) return failure<ordered_json>(accepted.error());
    const auto question = call.message.find("question");
    // Must be a non-negative JSON integer, like the numbers SignInOffers hands out.
    if (question == call.message.end() || !question->is_number_unsigned()) {
      return failure<ordered_json>("\"question\" must be an unsigned integer");
    }
    // A number that is unknown or already answered fails inside the offers.
    return offers_.answer(question->get<std::uint64_t>(), *accepted);
  }
  return failure<ordered_json>("unknown control '" + call.name + "'");
}

void DesktopSession::attached(ipc::ClientRole role) {
  if (role == ipc::ClientRole::window) window_.window_attached();
  if (role == ipc::ClientRole::tray) offers_.tray_attached();
}

void DesktopSession::detached(ipc::ClientRole role) {
  // A tray leaving needs nothing here; its ended process is handled when it is reaped.
  if (role == ipc::ClientRole::window) window_.window_detached();
}

}  // namespace vornix
