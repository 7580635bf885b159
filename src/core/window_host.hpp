#pragma once

#include "diagnostics/diagnostic_sink.hpp"
#include "desktop/child_program.hpp"
#include "state/window_control.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vornix {

// The window process, seen from the core: started when the window is to be shown, told what the
// core asks of the window, and ended once it has been hidden for `linger` (the web engine is the
// bulk of the agent's memory; a quick reopening finds it still there). Lives on the local
// server's thread; the WindowControl calls come from any thread and are carried out there.
class WindowHost final : public WindowControl {
 public:
  using SendToWindow = std::function<void(std::string line)>;

  WindowHost(boost::asio::any_io_executor server, std::filesystem::path program, std::chrono::milliseconds linger,
             SendToWindow send, DiagnosticSink& diagnostics);

  void show_and_focus() override;
  void minimize() override;
  void resize(std::uint32_t width, std::uint32_t height) override;
  // From any thread: whether the window's pages are connected to the core.
  bool has_pages() const { return attached_.load(); }

  // On the server's thread:
  void show();
  void toggle();
  void visibility_changed(bool visible);
  void window_attached();
  void window_detached();
  void reap();
  // Once the server has stopped: waits for the window to end (bounded), as the agent stops.
  void stop();

 private:
  void start_window();
  void direct(std::string line);
  void linger_then_end();

  boost::asio::any_io_executor server_;
  std::filesystem::path program_;
  std::chrono::milliseconds linger_;
  SendToWindow send_;
  DiagnosticSink& diagnostics_;
  boost::asio::steady_timer linger_timer_;
  std::optional<ChildProgram> child_;
  std::vector<std::string> before_attached_;
  std::atomic<bool> attached_{false};
  bool visible_ = false;
  bool ending_ = false;
  bool show_when_ended_ = false;
};

}  // namespace vornix
