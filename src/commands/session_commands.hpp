#pragma once

#include "commands/command_registry.hpp"

#include <string_view>

namespace vornix {

// Signs in with "email" and "password" at the stored backend, or at "backendUrl" when given:
// stores the backend URL and the new tokens together, asks the relay link to connect with them,
// and answers {"accessToken", "refreshToken"}. A refused login changes nothing.
boost::asio::awaitable<CommandResult> login(CommandContext& context, CommandArguments arguments);

// refresh_session's answer when the session it renewed is no longer the stored one.
inline constexpr std::string_view session_changed_during_refresh = "Session changed during refresh";

// Renews the tokens with the stored refresh token, stores them, tells the pages through
// "settings-updated" and reconnects the relay link with the new access token. If the stored
// refresh token changed while the backend answered (a sign-out, another sign-in), the session it
// renewed is gone: it fails with "Session changed during refresh" and changes nothing.
boost::asio::awaitable<CommandResult> refresh_session(CommandContext& context,
                                                      CommandArguments arguments);

// Signs out: clears both tokens, disconnects the relay link and tells the pages through
// "settings-updated", then revokes the session on the backend, if there was one. Never fails, as
// the sign-out here always takes; answers {"signedOut": true}, with "revocationError" saying why
// when the backend could not be told, so that the session may still be valid there.
boost::asio::awaitable<CommandResult> logout(CommandContext& context, CommandArguments arguments);

}  // namespace vornix
