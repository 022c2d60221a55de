// The Wayland watch against a compositor of the test's own (libwayland-server on a thread): the
// saver is unseen only while every output is powered off, an output whose power another client
// controls counts as on, and between its looks the watch holds no output's power object, so a
// power daemon can always take control.
#include <gtest/gtest.h>
#include <wayland-server.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/support.h"
#include "visibility.h"
#include "wlr-output-power-management-unstable-v1-server-protocol.h"

namespace {

// What each output answers when a client asks for its power.
enum class Power { On, Off, Failed };

// Checks an output-power watch against a small compositor that runs on its own thread inside the
// test process. The test thread changes output states under a mutex and queues closures that add
// or remove outputs; the compositor thread runs those between dispatches, because
// libwayland-server objects may not be touched from two threads at once. Each power request is
// answered from the output's current state, and two counters track the power objects held and
// asked for. The fixture points the environment at the compositor's socket, creates the watch and
// then triggers its looks by hand.
class FakeCompositor {
 public:
  FakeCompositor(const std::string& runtimeDir, bool powerManager) {
    // Has to be set before the socket is added, since libwayland places the socket in this
    // directory.
    setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
    display_ = wl_display_create();
    socket_ = wl_display_add_socket_auto(display_);
    // Made before the thread starts, so it needs no queueing. Without it the compositor offers
    // clients no way to ask about power.
    if (powerManager)
      wl_global_create(display_, &zwlr_output_power_manager_v1_interface, 1, this, BindManager);
    thread_ = std::thread([this] {
      wl_event_loop* loop = wl_display_get_event_loop(display_);
      while (!stop_) {
        RunQueued();
        // The 10 ms timeout bounds how long queued work or the stop flag can go unnoticed when no
        // client is talking.
        wl_event_loop_dispatch(loop, 10);
        // Events sent by the handlers sit in a buffer for each client until they are flushed.
        wl_display_flush_clients(display_);
      }
    });
  }
  // The thread is joined first, so nothing else is using the display when it is taken down.
  // Destroying the clients runs the destructors of their power objects, which still count down
  // held_ in this object.
  ~FakeCompositor() {
    stop_ = true;
    thread_.join();
    wl_display_destroy_clients(display_);
    wl_display_destroy(display_);
  }
  const char* Socket() const { return socket_; }

  // Adds an output answering `power`; its index.
  int AddOutput(Power power) {
    std::lock_guard<std::mutex> lock(mutex_);
    outputs_.push_back({power, nullptr});
    // The index is valid at once, but clients see the output only after the compositor thread has
    // run the closure.
    const int index = static_cast<int>(outputs_.size()) - 1;
    queued_.push_back([this, index] {
      outputs_[index].global = wl_global_create(display_, &wl_output_interface, 1, &outputs_[index], BindOutput);
    });
    return index;
  }
  // Sends no event: the new state is what the next power request gets as its answer.
  void SetPower(int index, Power power) {
    std::lock_guard<std::mutex> lock(mutex_);
    outputs_[index].power = power;
  }
  void RemoveOutput(int index) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the global goes. The entry stays in the deque, so later indices do not shift and
    // resources bound earlier keep a valid data pointer.
    queued_.push_back([this, index] {
      wl_global_destroy(outputs_[index].global);
      outputs_[index].global = nullptr;
    });
  }
  // Power objects clients hold now, and how many were ever asked for.
  int Held() const { return held_; }
  int Asked() const { return asked_; }

  struct Output {
    Power power;
    wl_global* global;
  };

 private:
  void RunQueued() {
    std::vector<std::function<void()>> run;
    {
      // The queue is swapped out under the lock and run without it, so the test thread can keep
      // queueing while the closures work.
      std::lock_guard<std::mutex> lock(mutex_);
      run.swap(queued_);
    }
    for (auto& f : run) f();
  }

  static void BindOutput(wl_client* client, void* data, uint32_t, uint32_t id) {
    wl_resource* r = wl_resource_create(client, &wl_output_interface, 1, id);
    // No request table is needed, because version 1 of wl_output defines events only.
    wl_resource_set_implementation(r, nullptr, data, nullptr);
  }

  static void BindManager(wl_client* client, void* data, uint32_t, uint32_t id) {
    wl_resource* r = wl_resource_create(client, &zwlr_output_power_manager_v1_interface, 1, id);
    wl_resource_set_implementation(r, &kManager, data, nullptr);
  }

  static void GetOutputPower(wl_client* client, wl_resource* manager, uint32_t id, wl_resource* output) {
    auto* self = static_cast<FakeCompositor*>(wl_resource_get_user_data(manager));
    auto* o = static_cast<Output*>(wl_resource_get_user_data(output));
    wl_resource* r = wl_resource_create(client, &zwlr_output_power_v1_interface, 1, id);
    // The destructor runs both when the client destroys the object and when its connection ends,
    // so the held count falls in either case.
    wl_resource_set_implementation(r, &kPower, self, [](wl_resource* res) {
      --static_cast<FakeCompositor*>(wl_resource_get_user_data(res))->held_;
    });
    ++self->held_;
    ++self->asked_;
    // Copied under the lock because the test thread may be changing it; the event is sent after
    // the lock is released.
    Power power;
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      power = o->power;
    }
    if (power == Power::Failed) zwlr_output_power_v1_send_failed(r);
    else zwlr_output_power_v1_send_mode(r, power == Power::On ? ZWLR_OUTPUT_POWER_V1_MODE_ON : ZWLR_OUTPUT_POWER_V1_MODE_OFF);
  }

  static void Destroy(wl_client*, wl_resource* r) { wl_resource_destroy(r); }
  // Ignored, so a client cannot change the states that the test has set.
  static void SetMode(wl_client*, wl_resource*, uint32_t) {}

  static constexpr struct zwlr_output_power_manager_v1_interface kManager{GetOutputPower, Destroy};
  static constexpr struct zwlr_output_power_v1_interface kPower{SetMode, Destroy};

  wl_display* display_ = nullptr;
  const char* socket_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::deque<Output> outputs_;  // a deque: the globals' data stay where they are
  std::vector<std::function<void()>> queued_;
  // Written on the compositor's thread and read by the test, hence atomic.
  std::atomic<int> held_{0};
  std::atomic<int> asked_{0};

 public:
  FakeCompositor(const FakeCompositor&) = delete;
  FakeCompositor& operator=(const FakeCompositor&) = delete;
};

// The watch's interval between looks, short enough for tests to wait it out many times.
constexpr int kLookMs = 20;

class WaylandWatchTest : public ::testing::Test {
 protected:
  // The flags tell an unset variable from an empty one, so TearDown can put back exactly what was
  // there.
  void SetUp() override {
    const char* d = std::getenv("XDG_RUNTIME_DIR");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    savedRuntime_ = d ? d : "";
    savedDisplay_ = w ? w : "";
    hadRuntime_ = d != nullptr;
    hadDisplay_ = w != nullptr;
  }
  void TearDown() override {
    // The watch goes first, so that its connection closes while the compositor is still running to
    // serve it.
    watch.reset();
    compositor.reset();
    if (hadRuntime_) setenv("XDG_RUNTIME_DIR", savedRuntime_.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
    if (hadDisplay_) setenv("WAYLAND_DISPLAY", savedDisplay_.c_str(), 1);
    else unsetenv("WAYLAND_DISPLAY");
  }
  void Start(bool powerManager, std::vector<Power> outputs) {
    compositor = std::make_unique<FakeCompositor>(dir.path(), powerManager);
    for (Power p : outputs) compositor->AddOutput(p);
    setenv("WAYLAND_DISPLAY", compositor->Socket(), 1);
    // The globals are made on the compositor's thread; give it the moment it needs.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string why;
    watch = platform::sdl::WatchWaylandOutputs(&why, kLookMs);
    // Without a power manager a null watch is the expected result, so the caller does the
    // checking.
    if (powerManager) {
      ASSERT_TRUE(watch) << why;
    }
  }
  // Lets the watch look again (its interval passed) and says whether the saver is seen.
  bool LookAgain() {
    // Sleeps 5 ms past the interval so that the watch is due for a look; the wait pair below gives
    // it the chance.
    std::this_thread::sleep_for(std::chrono::milliseconds(kLookMs + 5));
    watch->BeforeWait();
    EXPECT_TRUE(watch->AfterWait(false));
    return watch->Seen();
  }
  // Whether the compositor sees every power object let go of within a second.
  bool AllLetGo() {
    // Letting go is a request that the compositor's thread handles later, so this polls up to 100
    // times, 10 ms apart.
    for (int i = 0; i < 100 && compositor->Held() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return compositor->Held() == 0;
  }

  testing_support::TempDir dir;
  std::unique_ptr<FakeCompositor> compositor;
  std::unique_ptr<platform::sdl::VisibilityWatch> watch;

 private:
  std::string savedRuntime_, savedDisplay_;
  bool hadRuntime_ = false, hadDisplay_ = false;
};

TEST_F(WaylandWatchTest, UnseenOnlyWhileEveryOutputIsOff) {
  Start(true, {Power::On, Power::On});
  EXPECT_TRUE(watch->Seen());
  struct Step {
    const char* name;
    Power first, second;
    bool seen;
  } steps[] = {
      {"one off", Power::Off, Power::On, true},
      {"both off", Power::Off, Power::Off, false},
      {"the other one on", Power::Off, Power::On, true},
      {"both off again", Power::Off, Power::Off, false},
      {"one controlled by another client, the other off", Power::Failed, Power::Off, true},
      {"both on", Power::On, Power::On, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    compositor->SetPower(0, s.first);
    compositor->SetPower(1, s.second);
    EXPECT_EQ(LookAgain(), s.seen);
    EXPECT_TRUE(AllLetGo()) << "the watch still holds an output's power";
  }
  // Two outputs in seven looks, the one at the start and one for each of the six steps, make at
  // least 14 requests.
  EXPECT_GE(compositor->Asked(), 2 * 7) << "each look asks each output";
}

TEST_F(WaylandWatchTest, AnOutputThatGoesAwayNoLongerCounts) {
  Start(true, {Power::Off, Power::On});
  EXPECT_TRUE(watch->Seen());
  compositor->RemoveOutput(1);
  // The removal reaches the watch when it next reads its connection.
  bool seen = true;
  // The removal crosses two threads and a socket, so it is tried up to 50 times and stops at the
  // first unseen result.
  for (int i = 0; i < 50 && seen; ++i) {
    watch->BeforeWait();
    watch->AfterWait(true);
    seen = LookAgain();
  }
  EXPECT_FALSE(seen) << "the one output left is off";
  const int another = compositor->AddOutput(Power::On);
  // The same wait in the other direction: it ends as soon as the new output makes the saver seen.
  for (int i = 0; i < 50 && !seen; ++i) {
    watch->BeforeWait();
    watch->AfterWait(true);
    seen = LookAgain();
  }
  EXPECT_TRUE(seen) << "output " << another << " came, and it is on";
}

TEST_F(WaylandWatchTest, NoWatchWhereTheCompositorCannotSay) {
  Start(false, {Power::On});
  EXPECT_EQ(watch, nullptr);
}

}  // namespace
