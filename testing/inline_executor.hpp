// An executor that runs each task at once on the caller's thread, for a component whose work
// hops between executors when a test examines its rules rather than its threads. Delayed
// tasks run at once too. Test support only.
#pragma once

#include "base/executor.hpp"

namespace quarnel::testing {

class InlineExecutor final : public base::Executor {
 public:
  void post(Task task) override { task(); }
  void postAfter(Duration, Task task) override { task(); }
};

}  // namespace quarnel::testing
