#pragma once

#include "ipc/local_calls.hpp"

#include <functional>

namespace vornix {

class CommandDispatcher;
class DesktopSession;
class PageHttp;

// What the core does with the calls on its socket: commands go to the dispatcher as the pages'
// calls always have, fetches to the page HTTP plug-in, and the controls to the desktop session
// (none when headless) or, for "quit", to whoever stops the agent.
class AgentCalls final : public ipc::LocalCalls {
 public:
  // Each must outlive the local server's thread; `desktop` may be null.
  AgentCalls(CommandDispatcher& dispatcher, PageHttp& page_http, DesktopSession* desktop, std::function<void()> quit);

  void command(const ipc::CommandCall& call, Reply reply) override;
  void fetch(const ipc::FetchCall& call, Reply reply) override;
  void control(const ipc::ControlCall& call, Reply reply) override;
  void attached(ipc::ClientRole role) override;
  void detached(ipc::ClientRole role) override;

 private:
  Result<nlohmann::ordered_json> second_start(const ipc::ControlCall& call);

  CommandDispatcher& dispatcher_;
  PageHttp& page_http_;
  DesktopSession* desktop_;
  std::function<void()> quit_;
};

}  // namespace vornix
