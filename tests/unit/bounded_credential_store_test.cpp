#include "store/bounded_credential_store.hpp"

#include "support/memory_credential_store.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>

namespace vornix {
namespace {

using namespace std::chrono_literals;
using testing::MemoryCredentialStore;

// Long enough never to run out on a busy machine: only calls that block should hit it.
constexpr std::chrono::milliseconds generous_limit = 10s;
constexpr std::chrono::milliseconds tiny_limit = 50ms;

// Holds calls back until the test opens it.
class Gate {
 public:
  void open() {
    {
      std::scoped_lock lock{mutex_};
      open_ = true;
    }
    opened_.notify_all();
  }

  void pass() {
    std::unique_lock lock{mutex_};
    opened_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// A store in memory whose calls wait at a gate and note the threads that made them. When it is
// destroyed it tells whether a call was still running in it.
class GatedBackend final : public CredentialStore {
 public:
  explicit GatedBackend(std::shared_ptr<Gate> gate) : gate_{std::move(gate)} {}
  ~GatedBackend() override { destroyed_.set_value(calls_running_ > 0); }

  std::optional<std::string> read(std::string_view account) override {
    enter();
    auto answer = memory.read(account);
    --calls_running_;
    return answer;
  }

  bool write(std::string_view account, std::string_view secret) override {
    enter();
    const bool answer = memory.write(account, secret);
    --calls_running_;
    return answer;
  }

  int calls() const {
    std::scoped_lock lock{mutex_};
    return calls_;
  }
  // False if fewer calls arrived within a time that only guards against a hang.
  bool await_calls(int count) {
    std::unique_lock lock{mutex_};
    return called_.wait_for(lock, 10s, [&] { return calls_ >= count; });
  }
  std::set<std::thread::id> callers() const {
    std::scoped_lock lock{mutex_};
    return callers_;
  }
  // Ready once the backend is destroyed: true when a call was running in it at that moment.
  std::future<bool> destruction() { return destroyed_.get_future(); }

  MemoryCredentialStore memory;

 private:
  void enter() {
    ++calls_running_;
    {
      std::scoped_lock lock{mutex_};
      ++calls_;
      callers_.insert(std::this_thread::get_id());
    }
    called_.notify_all();
    gate_->pass();
  }

  std::shared_ptr<Gate> gate_;
  std::atomic<int> calls_running_{0};
  mutable std::mutex mutex_;
  std::condition_variable called_;
  int calls_ = 0;
  std::set<std::thread::id> callers_;
  std::promise<bool> destroyed_;
};

class BoundedCredentialStoreTest : public ::testing::Test {
 protected:
  // Lets blocked calls finish, so that no thread is left waiting when the test ends.
  ~BoundedCredentialStoreTest() override { gate->open(); }

  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
  std::shared_ptr<GatedBackend> backend = std::make_shared<GatedBackend>(gate);
};

TEST_F(BoundedCredentialStoreTest, PassesAnswersThroughFromOtherThreads) {
  gate->open();
  BoundedCredentialStore store{backend, generous_limit};

  EXPECT_TRUE(store.write("obsPassword", "test-secret-a"));
  EXPECT_EQ(store.read("obsPassword"), "test-secret-a");
  EXPECT_EQ(store.read("accessToken"), "");
  EXPECT_TRUE(store.write("obsPassword", ""));
  EXPECT_EQ(store.read("obsPassword"), "");

  EXPECT_EQ(backend->calls(), 5);
  EXPECT_TRUE(backend->memory.entries().empty());
  EXPECT_FALSE(backend->callers().contains(std::this_thread::get_id()))
      << "a call ran on the caller's thread";
}

TEST_F(BoundedCredentialStoreTest, BlockedCallGivesUpAndLaterCallsSkipTheBackend) {
  BoundedCredentialStore store{backend, tiny_limit};

  EXPECT_EQ(store.read("obsPassword"), std::nullopt);
  ASSERT_TRUE(backend->await_calls(1));
  EXPECT_FALSE(store.write("obsPassword", "test-secret-a"));
  EXPECT_EQ(store.read("accessToken"), std::nullopt);
  EXPECT_EQ(backend->calls(), 1);

  // Once the backend would answer again, the session has already moved on without it.
  gate->open();
  EXPECT_EQ(store.read("obsPassword"), std::nullopt);
  EXPECT_FALSE(store.write("obsPassword", "test-secret-b"));
  EXPECT_EQ(backend->calls(), 1);
  EXPECT_TRUE(backend->memory.entries().empty());
}

struct FirstCall {
  const char* name;
  std::function<bool(CredentialStore&)> reached;
};

void PrintTo(const FirstCall& call, std::ostream* out) { *out << call.name; }

class BoundedCredentialStoreUnreachableTest : public BoundedCredentialStoreTest,
                                              public ::testing::WithParamInterface<FirstCall> {};

TEST_P(BoundedCredentialStoreUnreachableTest, UnreachableAnswerHoldsForTheSession) {
  gate->open();
  BoundedCredentialStore store{backend, generous_limit};
  backend->memory.set_reachable(false);

  EXPECT_FALSE(GetParam().reached(store));

  backend->memory.set_reachable(true);
  ASSERT_TRUE(backend->memory.write("obsPassword", "test-secret-a"));
  EXPECT_EQ(store.read("obsPassword"), std::nullopt);
  EXPECT_FALSE(store.write("obsPassword", "test-secret-b"));
  EXPECT_EQ(backend->calls(), 1);
  EXPECT_EQ(backend->memory.read("obsPassword"), "test-secret-a");
}

INSTANTIATE_TEST_SUITE_P(
    Calls, BoundedCredentialStoreUnreachableTest,
    ::testing::Values(
        FirstCall{"read",
                  [](CredentialStore& store) { return store.read("obsPassword").has_value(); }},
        FirstCall{"write",
                  [](CredentialStore& store) { return store.write("obsPassword", "test-secret-c"); }},
        FirstCall{"remove", [](CredentialStore& store) { return store.write("obsPassword", ""); }}),
    [](const auto& test) { return std::string{test.param.name}; });

TEST_F(BoundedCredentialStoreTest, TimedOutCallKeepsItsBackendAliveUntilItEnds) {
  auto destruction = backend->destruction();
  auto store = std::make_unique<BoundedCredentialStore>(backend, tiny_limit);
  ASSERT_EQ(store->read("obsPassword"), std::nullopt);

  store.reset();
  backend.reset();
  EXPECT_EQ(destruction.wait_for(0s), std::future_status::timeout)
      << "the backend died under a running call";

  gate->open();
  ASSERT_EQ(destruction.wait_for(10s), std::future_status::ready)
      << "the finished call never let go of the backend";
  EXPECT_FALSE(destruction.get());
}

}  // namespace
}  // namespace vornix
