#pragma once

#include <filesystem>
#include <string_view>

namespace vornix {

// Replaces the file's content with `content` so that readers, and the file after a crash or a
// full disk, see either the old content or the new one, never a mix. Creates missing parent
// folders. The new file is readable and writable by its owner only. False when the new content
// could not be put in place; the old file is then unchanged.
bool replace_file_atomically(const std::filesystem::path& path, std::string_view content);

}  // namespace vornix
