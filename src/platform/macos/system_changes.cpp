/*
 * Turns macOS power messages and changes to the dynamic store's global IPv4 and IPv6 keys into
 * SystemChange calls, all handled on one thread the watch starts for itself. The constructor
 * blocks until that thread has registered both sources with its run loop, so `unwatched` has
 * already been told of any failure when construction ends. The destructor stops the run loop; the
 * thread then releases what it registered and is joined.
 */
#include "platform/system_changes.hpp"

#include <CoreFoundation/CoreFoundation.h>
#include <IOKit/IOMessage.h>
#include <IOKit/pwr_mgt/IOPMLib.h>
#include <SystemConfiguration/SystemConfiguration.h>

#include <atomic>
#include <thread>
#include <utility>

namespace vornix::platform {

namespace {

// The system's power messages (wake-ups) and the dynamic store's global IPv4 and IPv6 state (the
// primary interface and its router), on a run loop of the watch's own thread.
class MacSystemChangeWatch final : public SystemChangeWatch {
 public:
  MacSystemChangeWatch(std::function<void(SystemChange)> changed,
                       const std::function<void(const std::string&)>& unwatched)
      : changed_{std::move(changed)} {
    // Both this flag and `unwatched` are borrowed from the constructor's frame, which stays alive
    // because the constructor waits on the flag before it returns.
    std::atomic<bool> started = false;
    thread_ = std::thread{[this, &started, &unwatched] {
      run_loop_ = CFRunLoopGetCurrent();
      watch_power(unwatched);
      watch_network(unwatched);
      started = true;
      started.notify_one();
      CFRunLoopRun();
      // Reached only once the destructor's CFRunLoopStop makes CFRunLoopRun return, so the sources
      // are torn down on the same thread that added them.
      stop_watching();
    }};
    started.wait(false);
  }

  ~MacSystemChangeWatch() override {
    CFRunLoopStop(run_loop_);
    // The join waits for the thread's teardown, so the callbacks, which run on that run loop, are
    // over before the members go.
    thread_.join();
  }

 private:
  void watch_power(const std::function<void(const std::string&)>& unwatched) {
    root_port_ = IORegisterForSystemPower(this, &power_port_, &MacSystemChangeWatch::on_power, &power_notifier_);
    // A null root port marks power as unwatched; stop_watching checks the same value before it
    // tears anything down.
    if (root_port_ == MACH_PORT_NULL) {
      unwatched("[Agent] wake-ups from sleep are not watched: IORegisterForSystemPower failed");
      return;
    }
    CFRunLoopAddSource(run_loop_, IONotificationPortGetRunLoopSource(power_port_), kCFRunLoopDefaultMode);
  }

  void watch_network(const std::function<void(const std::string&)>& unwatched) {
    SCDynamicStoreContext context{0, this, nullptr, nullptr, nullptr};
    store_ = SCDynamicStoreCreate(nullptr, CFSTR("Vornix Agent"), &MacSystemChangeWatch::on_network, &context);
    const void* keys[] = {CFSTR("State:/Network/Global/IPv4"), CFSTR("State:/Network/Global/IPv6")};
    CFArrayRef watched = CFArrayCreate(nullptr, keys, 2, &kCFTypeArrayCallBacks);
    // A store that could not be created counts as a refusal too; a created store whose keys were
    // refused is kept and released in stop_watching.
    const bool watching = store_ != nullptr && SCDynamicStoreSetNotificationKeys(store_, watched, nullptr);
    // The array is released on both paths, whether or not the store took the keys.
    CFRelease(watched);
    if (!watching) {
      unwatched("[Agent] network changes are not watched: the dynamic store refused the keys");
      return;
    }
    store_source_ = SCDynamicStoreCreateRunLoopSource(nullptr, store_, 0);
    CFRunLoopAddSource(run_loop_, store_source_, kCFRunLoopDefaultMode);
  }

  void stop_watching() {
    if (store_source_ != nullptr) CFRelease(store_source_);
    if (store_ != nullptr) CFRelease(store_);
    if (root_port_ != MACH_PORT_NULL) {
      IODeregisterForSystemPower(&power_notifier_);
      IOServiceClose(root_port_);
      IONotificationPortDestroy(power_port_);
    }
  }

  // Sleep must be allowed, or the system waits for this program before it sleeps.
  static void on_power(void* self, io_service_t, natural_t message, void* argument) {
    auto& watch = *static_cast<MacSystemChangeWatch*>(self);
    switch (message) {
      case kIOMessageCanSystemSleep:
      case kIOMessageSystemWillSleep:
        // The argument is the notification's id, which the system expects back before it lets the
        // sleep go ahead.
        IOAllowPowerChange(watch.root_port_, reinterpret_cast<long>(argument));
        break;
      // Only the wake-up is reported; every other message is ignored.
      case kIOMessageSystemHasPoweredOn: watch.changed_(SystemChange::woke); break;
      default: break;
    }
  }

  static void on_network(SCDynamicStoreRef, CFArrayRef, void* self) {
    // Every notification for the watched keys becomes one network_changed, whichever of the keys
    // changed.
    static_cast<MacSystemChangeWatch*>(self)->changed_(SystemChange::network_changed);
  }

  std::function<void(SystemChange)> changed_;
  std::thread thread_;
  CFRunLoopRef run_loop_ = nullptr;
  io_connect_t root_port_ = MACH_PORT_NULL;
  IONotificationPortRef power_port_ = nullptr;
  // Kept from registration because deregistration needs it.
  io_object_t power_notifier_ = 0;
  SCDynamicStoreRef store_ = nullptr;
  CFRunLoopSourceRef store_source_ = nullptr;
};

}  // namespace

std::unique_ptr<SystemChangeWatch> watch_system_changes(std::function<void(SystemChange)> changed,
                                                        const std::function<void(const std::string&)>& unwatched) {
  return std::make_unique<MacSystemChangeWatch>(std::move(changed), unwatched);
}

}  // namespace vornix::platform
