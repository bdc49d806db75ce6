// A gate that threads wait at until the test opens it. A test that may fail before it opens
// the gate declares an Opener after whatever joins the waiting threads (a component with a
// worker of its own), so the gate opens before that join, never leaving it hanging:
//
//   testing::Gate gate;
//   Component component{... [&] { gate.wait(); ... }};
//   testing::Gate::Opener opener{gate};
//
// Test support only.
#pragma once

#include <condition_variable>
#include <mutex>

namespace quarnel::testing {

class Gate {
 public:
  struct Opener {
    Gate& gate;
    ~Opener() { gate.open(); }
  };

  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

}  // namespace quarnel::testing
