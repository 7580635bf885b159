/*
 * Gives each test a private directory: mkdtemp creates it under the system temporary directory,
 * and the destructor removes it recursively. write() creates any missing parent folders and
 * replaces the file's content. read() answers the whole file as bytes.
 */
#include "support/temporary_folder.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace vornix::testing {

TemporaryFolder::TemporaryFolder() {
  // mkdtemp replaces the XXXXXX in place, which is why the pattern is a writable std::string.
  std::string pattern = (std::filesystem::temp_directory_path() / "vornix-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error{"mkdtemp failed"};
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(path_, ignored);
}

void TemporaryFolder::write(const std::filesystem::path& relative, const std::string& content) const {
  const auto file = path_ / relative;
  // Lets `relative` name nested paths such as "a/b/c.txt".
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out{file, std::ios::binary | std::ios::trunc};
  out << content;
}

std::optional<std::string> TemporaryFolder::read(const std::filesystem::path& relative) const {
  std::ifstream in{path_ / relative, std::ios::binary};
  // Any file that cannot be opened, not only a missing one, answers nothing.
  if (!in) return std::nullopt;
  return std::string{std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
}

}  // namespace vornix::testing
