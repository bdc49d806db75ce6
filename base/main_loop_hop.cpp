#include "base/main_loop_hop.hpp"

#include <stdexcept>
#include <utility>

namespace quarnel::base {

MainLoopHop::MainLoopHop(std::shared_ptr<base::Executor> main) : main_(std::move(main)) {
  if (!main_) throw std::invalid_argument("MainLoopHop needs the main executor");
}

bool MainLoopHop::runAndWait(std::function<void()> task) {
  auto ran = std::make_shared<bool>(false);
  {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) return false;
  }
  // The posted task holds the shared state, not this hop, so it may outlive a call that gave up.
  main_->post([state = state_, ran, task = std::move(task)] {
    task();
    std::lock_guard lock(state->mutex);
    *ran = true;
    state->changed.notify_all();
  });
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, [&] { return *ran || state_->closed; });
  return *ran;
}

void MainLoopHop::close() {
  std::lock_guard lock(state_->mutex);
  state_->closed = true;
  state_->changed.notify_all();
}

bool MainLoopHop::isClosed() const {
  std::lock_guard lock(state_->mutex);
  return state_->closed;
}

}  // namespace quarnel::base
