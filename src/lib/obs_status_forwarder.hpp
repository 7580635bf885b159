#pragma once

#include "common/bounded_channel.hpp"
#include "common/relay_command.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <deque>
#include <memory>
#include <mutex>

namespace vornix {

// Tells the relay link each change of the OBS state, in the order the changes happened. Events
// arrive on the OBS link's thread, which must not wait for room in the relay command channel, so
// states queue here and one task at a time passes them on.
class ObsStatusForwarder : public std::enable_shared_from_this<ObsStatusForwarder> {
 public:
  ObsStatusForwarder(ChannelSender<RelayCommand> relay_commands,
                     boost::asio::any_io_executor runtime);

  // Never waits.
  void forward(bool obs_connected);

 private:
  boost::asio::awaitable<void> drain();

  ChannelSender<RelayCommand> relay_commands_;
  boost::asio::any_io_executor runtime_;
  std::mutex mutex_;
  std::deque<bool> unsent_;
  bool draining_ = false;
};

}  // namespace vornix
