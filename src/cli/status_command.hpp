#pragma once

#include <filesystem>

namespace vornix {

enum class StatusFormat { text, json };

// `vornix-agent status`: asks the running agent of this user and profile about its links, or
// reads the settings of `data_dir` when none runs, and prints the answer on standard output.
// Answers the exit code (see StatusExit).
int show_status_from_command_line(const std::filesystem::path& data_dir, StatusFormat format);

}  // namespace vornix
