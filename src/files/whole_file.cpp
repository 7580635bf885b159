/*
 * Reads a file in binary mode, so no line endings are translated.
 */
#include "files/whole_file.hpp"

#include <fstream>
#include <iterator>

namespace vornix {

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in{path, std::ios::binary};
  if (!in) return std::nullopt;
  std::string content{std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
  // Only a read error counts; the iterator stopping at end of file is normal.
  if (in.bad()) return std::nullopt;
  return content;
}

}  // namespace vornix
