#pragma once

#include "account_directory.hpp"
#include "backend_options.hpp"

#include <cstdint>
#include <ostream>

namespace vornix::dev_backend {

// What a person starting the backend needs: the accounts to sign in with, how the relay is
// configured, where the control API is. Generated passwords are shown, since nobody could sign in
// otherwise; a password given with --demo-password is not repeated, and the api-key never is. The
// last line, "listening on http://HOST:PORT", says the server is ready.
void print_startup_banner(std::ostream& out, const BackendOptions& options,
                          const AccountDirectory& accounts, std::uint16_t port);

}  // namespace vornix::dev_backend
