#pragma once

#include "core/sign_in_offers.hpp"
#include "core/tray_host.hpp"
#include "core/window_host.hpp"
#include "diagnostics/diagnostic_sink.hpp"
#include "vocabulary/result.hpp"
#include "ipc/client_message.hpp"
#include "ipc/client_role.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include <filesystem>
#include <functional>

namespace vornix {

// The core's side of a desktop session: the tray and window processes and the questions about
// sign-in links, driven by the controls their clients send. On the local server's thread.
class DesktopSession {
 public:
  // `after_window` is what else the desktop wants done once, and not while the window starts.
  DesktopSession(boost::asio::any_io_executor server, WindowHost& window, std::filesystem::path tray_program,
                 SignInOffers& offers, DiagnosticSink& diagnostics, std::function<void()> after_window);

  // Starts the window when `show_window`, from any thread. The tray and `after_window` follow once
  // the window's pages are on screen ("pages_shown"), or after a few seconds whatever the window
  // does: started side by side with the web engine they make the pages come later.
  void start(bool show_window);
  // Once the server has stopped: waits for both processes to end.
  void stop();

  // A start of the agent while this one runs: shows the window and offers its sign-in links.
  void second_start(const std::vector<std::string>& arguments);
  Result<nlohmann::ordered_json> control(const ipc::ControlCall& call);
  void attached(ipc::ClientRole role);
  void detached(ipc::ClientRole role);

 private:
  void reap_children();
  void start_after_window_once();

  boost::asio::any_io_executor server_;
  WindowHost& window_;
  TrayHost tray_;
  SignInOffers& offers_;
  boost::asio::signal_set child_signals_;
  std::function<void()> after_window_;
  boost::asio::steady_timer after_window_fallback_;
  bool after_window_started_ = false;
};

}  // namespace vornix
