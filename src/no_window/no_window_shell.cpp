#include "shell/window_shell.hpp"

#include <iostream>

namespace vornix::shell {

// Built without the window shell, the agent can only ever run headless.
bool display_available() { return false; }

int run_window_shell(int&, char**, AgentOptions, std::vector<std::string>) {
  std::cerr << "vornix-agent: built without the window shell\n";
  return 1;
}

}  // namespace vornix::shell
