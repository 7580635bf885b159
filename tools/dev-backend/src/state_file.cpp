/*
 * Loads and saves the backend state as text through parse_backend_state and backend_state_text;
 * saving hands the whole text to replace_file_atomically and answers its result.
 */
#include "state_file.hpp"

#include "files/atomic_file.hpp"

#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace vornix::dev_backend {

Result<std::optional<BackendState>> StateFile::load() const {
  using Loaded = std::optional<BackendState>;
  const std::string where = "state file " + path_.string() + ": ";
  std::error_code error;
  // Only a file known to be missing means no state yet; if existence could not be checked, the
  // read is tried and reported as unreadable.
  if (!std::filesystem::exists(path_, error) && !error) return success(Loaded{});
  std::ifstream in{path_, std::ios::binary};
  const std::string text{std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
  if (error || !in) return failure<Loaded>(where + "cannot be read");
  auto state = parse_backend_state(text);
  if (!state) return failure<Loaded>(where + state.error());
  return success(Loaded{std::move(*state)});
}

bool StateFile::save(const BackendState& state) const {
  return replace_file_atomically(path_, backend_state_text(state));
}

}  // namespace vornix::dev_backend
