#pragma once

#include "lib/command_registry.hpp"

#include <string_view>

namespace vornix {

// Signs in with "email" and "password": stores the new tokens, asks the relay link to connect with
// them, and answers {"accessToken", "refreshToken"}. A refused login changes nothing.
boost::asio::awaitable<CommandResult> login(CommandContext& context, CommandArguments arguments);

// refresh_session's answer when the session it renewed is no longer the stored one.
inline constexpr std::string_view session_changed_during_refresh = "Session changed during refresh";

// Renews the tokens with the stored refresh token, stores them, tells the pages through
// "settings-updated" and reconnects the relay link with the new access token. If the stored
// refresh token changed while the backend answered (a sign-out, another sign-in), the session it
// renewed is gone: it fails with "Session changed during refresh" and changes nothing.
boost::asio::awaitable<CommandResult> refresh_session(CommandContext& context,
                                                      CommandArguments arguments);

// Revokes the stored session on the backend, if there is one. Changes no state and never fails:
// the pages clear the tokens and disconnect with their next calls.
boost::asio::awaitable<CommandResult> logout(CommandContext& context, CommandArguments arguments);

}  // namespace vornix
