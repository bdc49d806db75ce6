// The main executor on Qt's event loop: posted tasks run on the thread of the application
// object, in posting order, never inside the call that posted them; delayed tasks run from
// precise timers. Safe to post from any thread while the application object lives.
#pragma once

#include <memory>

#include "base/executor.hpp"

class QObject;

namespace quarnel::ui::qt {

class QtMainExecutor final : public base::Executor {
 public:
  // Must be made on the thread that runs the Qt event loop, after the application object.
  QtMainExecutor();
  ~QtMainExecutor() override;
  QtMainExecutor(const QtMainExecutor&) = delete;
  QtMainExecutor& operator=(const QtMainExecutor&) = delete;

  void post(Task task) override;
  void postAfter(Duration delay, Task task) override;

 private:
  std::unique_ptr<QObject> context_;
};

}  // namespace quarnel::ui::qt
