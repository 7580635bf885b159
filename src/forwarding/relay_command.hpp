#pragma once

#include <string>
#include <utility>
#include <variant>

namespace vornix {

// Constructors rather than aggregates for the reason given in obs_command.hpp.

namespace relay_command {

// Connect (or reconnect) with these credentials, replacing the previous ones.
struct Connect {
  Connect() = default;
  Connect(std::string base_url_, std::string access_token_, std::string api_key_)
      : base_url{std::move(base_url_)},
        access_token{std::move(access_token_)},
        api_key{std::move(api_key_)} {}

  std::string base_url;  // the stored backend URL, ws or wss
  std::string access_token;
  std::string api_key;  // empty: the "api-key" header is left out

  friend bool operator==(const Connect&, const Connect&) = default;
};

// Close the connection and stay idle until the next Connect.
struct Disconnect {
  friend bool operator==(const Disconnect&, const Disconnect&) = default;
};

}  // namespace relay_command

// What the relay command channel carries to the RelayClient.
using RelayCommand = std::variant<relay_command::Connect, relay_command::Disconnect>;

}  // namespace vornix
