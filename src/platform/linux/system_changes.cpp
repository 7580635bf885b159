#include "platform/system_changes.hpp"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

namespace vornix::platform {

namespace {

// Changes that arrive within this long of the first are one burst, told once.
constexpr int burst_milliseconds = 150;

class Descriptor {
 public:
  explicit Descriptor(int descriptor = -1) : descriptor_{descriptor} {}
  ~Descriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  Descriptor(Descriptor&& other) noexcept : descriptor_{std::exchange(other.descriptor_, -1)} {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(descriptor_, other.descriptor_);
    return *this;
  }
  int get() const { return descriptor_; }

 private:
  int descriptor_;
};

std::string error_text(int error) { return std::strerror(error < 0 ? -error : error); }

// The kernel's routing messages for new routes and addresses, IPv4 and IPv6.
std::optional<Descriptor> open_routing_socket(std::string& why_not) {
  Descriptor routing{::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE)};
  if (routing.get() < 0) {
    why_not = "cannot open the routing socket: " + error_text(errno);
    return std::nullopt;
  }
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
  if (::bind(routing.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    why_not = "cannot listen to the routing socket: " + error_text(errno);
    return std::nullopt;
  }
  return routing;
}

constexpr std::size_t aligned(std::size_t length) { return (length + NLMSG_ALIGNTO - 1) & ~std::size_t{NLMSG_ALIGNTO - 1}; }

// Whether one routing message tells of a new default route or address.
bool announces_network(const char* message, std::size_t length) {
  nlmsghdr header{};
  std::memcpy(&header, message, sizeof header);
  if (header.nlmsg_type == RTM_NEWADDR) return true;
  if (header.nlmsg_type != RTM_NEWROUTE || length < aligned(sizeof header) + sizeof(rtmsg)) return false;
  rtmsg route{};
  std::memcpy(&route, message + aligned(sizeof header), sizeof route);
  return route.rtm_dst_len == 0 && route.rtm_table == RT_TABLE_MAIN;
}

// Whether the routing messages waiting on the socket tell of a new default route or address.
bool network_changed(int routing) {
  bool changed = false;
  std::array<char, 8192> buffer{};
  for (;;) {
    const ssize_t received = ::recv(routing, buffer.data(), buffer.size(), 0);
    // Overrun (ENOBUFS) means messages were lost: something changed.
    if (received < 0) return changed || errno == ENOBUFS;
    const auto size = static_cast<std::size_t>(received);
    for (std::size_t offset = 0; offset + sizeof(nlmsghdr) <= size;) {
      nlmsghdr header{};
      std::memcpy(&header, buffer.data() + offset, sizeof header);
      if (header.nlmsg_len < sizeof header || offset + header.nlmsg_len > size) break;
      changed = changed || announces_network(buffer.data() + offset, header.nlmsg_len);
      offset += aligned(header.nlmsg_len);
    }
  }
}

struct BusDeleter {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusDeleter>;

class LinuxSystemChangeWatch final : public SystemChangeWatch {
 public:
  LinuxSystemChangeWatch(std::function<void(SystemChange)> changed,
                         const std::function<void(const std::string&)>& unwatched)
      : changed_{std::move(changed)}, stop_{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)} {
    std::string why_not;
    routing_ = open_routing_socket(why_not);
    if (!routing_) unwatched("[Agent] network changes are not watched: " + why_not);
    bus_ = open_login_manager(why_not);
    if (!bus_) unwatched("[Agent] wake-ups from sleep are not watched: " + why_not);
    thread_ = std::thread{[this] { watch(); }};
  }

  ~LinuxSystemChangeWatch() override {
    const std::uint64_t one = 1;
    // An eventfd takes a write while its count is below the maximum: this one always.
    [[maybe_unused]] const auto written = ::write(stop_.get(), &one, sizeof one);
    thread_.join();
  }

 private:
  // logind's PrepareForSleep signal on the system bus; only logind itself may send it there.
  Bus open_login_manager(std::string& why_not) {
    sd_bus* opened = nullptr;
    if (const int error = sd_bus_open_system(&opened); error < 0) {
      why_not = "cannot reach the system bus: " + error_text(error);
      return nullptr;
    }
    Bus bus{opened};
    const int error = sd_bus_match_signal_async(bus.get(), nullptr, "org.freedesktop.login1", "/org/freedesktop/login1",
                                                "org.freedesktop.login1.Manager", "PrepareForSleep",
                                                &LinuxSystemChangeWatch::on_prepare_for_sleep, nullptr, this);
    if (error < 0) {
      why_not = "cannot listen to the login manager: " + error_text(error);
      return nullptr;
    }
    return bus;
  }

  static int on_prepare_for_sleep(sd_bus_message* message, void* self, sd_bus_error*) {
    int going_to_sleep = 0;
    if (sd_bus_message_read(message, "b", &going_to_sleep) >= 0 && going_to_sleep == 0) {
      static_cast<LinuxSystemChangeWatch*>(self)->pending_ = SystemChange::woke;
    }
    return 0;
  }

  void watch() {
    for (;;) {
      std::array<pollfd, 3> watched{pollfd{stop_.get(), POLLIN, 0}, pollfd{routing_ ? routing_->get() : -1, POLLIN, 0},
                                    pollfd{-1, 0, 0}};
      if (bus_) {
        watched[2] = pollfd{sd_bus_get_fd(bus_.get()), static_cast<short>(sd_bus_get_events(bus_.get())), 0};
      }
      // A burst is told once it has been quiet for a moment.
      const int timeout = pending_ ? burst_milliseconds : -1;
      const int ready = ::poll(watched.data(), watched.size(), timeout);
      if (ready < 0 && errno != EINTR) return;
      if (watched[0].revents != 0) return;
      if (ready == 0 && pending_) {
        changed_(*std::exchange(pending_, std::nullopt));
        continue;
      }
      if (watched[1].revents != 0 && network_changed(routing_->get()) && !pending_) {
        pending_ = SystemChange::network_changed;
      }
      if (bus_) {
        while (sd_bus_process(bus_.get(), nullptr) > 0) {
        }
      }
    }
  }

  std::function<void(SystemChange)> changed_;
  Descriptor stop_;
  std::optional<Descriptor> routing_;
  Bus bus_;
  // The change of the burst under way: a wake-up, which brings network changes with it, counts
  // over them.
  std::optional<SystemChange> pending_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<SystemChangeWatch> watch_system_changes(std::function<void(SystemChange)> changed,
                                                        const std::function<void(const std::string&)>& unwatched) {
  return std::make_unique<LinuxSystemChangeWatch>(std::move(changed), unwatched);
}

}  // namespace vornix::platform
