#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vornix {

// A start while an agent already runs: hands that agent the start's arguments over its socket
// (it shows its window and offers any sign-in link) and answers this start's exit code, 0 once
// the running agent has taken them, 1 with the reason on standard error when it never did.
int hand_over_second_start(const std::filesystem::path& socket_path, const std::vector<std::string>& arguments);

}  // namespace vornix
