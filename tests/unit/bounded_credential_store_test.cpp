#include "store/bounded_credential_store.hpp"

#include "support/case_names.hpp"
#include "support/memory_credential_store.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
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
// Far longer than any test: a store left alone for the back-off is not asked again.
constexpr std::chrono::milliseconds long_back_off = 1h;
constexpr std::chrono::milliseconds no_back_off = 0ms;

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
  BoundedCredentialStore store{backend, generous_limit, long_back_off};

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

// Even with no back-off at all, a call stuck behind a prompt nobody answers must not be joined by
// a new blocked thread at every save; once it has ended, the store is asked again.
TEST_F(BoundedCredentialStoreTest, AsksAgainOnlyOnceTheBlockedCallHasEnded) {
  BoundedCredentialStore store{backend, tiny_limit, no_back_off};

  EXPECT_EQ(store.read("obsPassword"), std::nullopt);
  ASSERT_TRUE(backend->await_calls(1));
  EXPECT_FALSE(store.write("obsPassword", "test-secret-a"));
  EXPECT_EQ(store.read("accessToken"), std::nullopt);
  EXPECT_EQ(backend->calls(), 1);

  gate->open();
  // The blocked call's thread lets go of it a moment after the backend answered.
  bool reached = false;
  const auto hang_guard = std::chrono::steady_clock::now() + 10s;
  while (!reached && std::chrono::steady_clock::now() < hang_guard) {
    reached = store.write("obsPassword", "test-secret-b");
    if (!reached) std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(reached);
  EXPECT_EQ(backend->memory.read("obsPassword"), "test-secret-b");
}

struct BackOffCase {
  const char* name;
  std::chrono::milliseconds back_off;
  bool asks_again;
};

void PrintTo(const BackOffCase& back_off_case, std::ostream* out) { *out << back_off_case.name; }

class BoundedCredentialStoreBackOffTest : public BoundedCredentialStoreTest,
                                          public ::testing::WithParamInterface<BackOffCase> {};

TEST_P(BoundedCredentialStoreBackOffTest, AnUnreachableStoreIsLeftAloneOnlyForTheBackOff) {
  gate->open();
  BoundedCredentialStore store{backend, generous_limit, GetParam().back_off};
  backend->memory.set_reachable(false);
  EXPECT_EQ(store.read("obsPassword"), std::nullopt);

  backend->memory.set_reachable(true);
  const bool reached = store.write("obsPassword", "test-secret-a");

  EXPECT_EQ(reached, GetParam().asks_again);
  EXPECT_EQ(backend->calls(), GetParam().asks_again ? 2 : 1);
  EXPECT_EQ(backend->memory.read("obsPassword"),
            GetParam().asks_again ? "test-secret-a" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoundedCredentialStoreBackOffTest,
    ::testing::Values(BackOffCase{"within_the_back_off", long_back_off, false},
                      BackOffCase{"after_the_back_off", no_back_off, true}),
    [](const auto& test) { return std::string{test.param.name}; });

// A value the store refused says nothing of the store itself: the caller looks into it at once.
TEST_F(BoundedCredentialStoreTest, ARefusedWriteIsNotTakenForAnUnreachableStore) {
  gate->open();
  BoundedCredentialStore store{backend, generous_limit, long_back_off};
  backend->memory.set_refusal("obsPassword", MemoryCredentialStore::Refusal::new_values);

  EXPECT_FALSE(store.write("obsPassword", "test-secret-a"));
  EXPECT_EQ(store.read("obsPassword"), "");
  EXPECT_TRUE(store.write("accessToken", "test-secret-b"));
  EXPECT_EQ(backend->calls(), 3);
}

TEST_F(BoundedCredentialStoreTest, TimedOutCallKeepsItsBackendAliveUntilItEnds) {
  auto destruction = backend->destruction();
  auto store = std::make_unique<BoundedCredentialStore>(backend, tiny_limit, no_back_off);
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
