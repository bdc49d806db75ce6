// What the account forms need of the rest of the application: the auth manager, whose network
// calls block and so run on a worker, the main executor their results come back on, and the
// analytics client.
#pragma once

#include <functional>
#include <memory>

#include "app/environment/analytics_client.hpp"
#include "app/environment/auth_manager.hpp"
#include "base/executor.hpp"
#include "base/lifetime.hpp"
#include "base/task_group.hpp"

namespace quarnel::ui::account {

struct AccountServices {
  std::shared_ptr<environment::QuarnelAuthManager> auth;
  base::Executor* main = nullptr;
  // Runs a blocking call away from the main executor; none: a thread of its own per call,
  // joined when the last copy of these services goes, so none posts to a main executor
  // that is gone.
  std::function<void(std::function<void()>)> background;
  environment::AnalyticsClient* analytics = nullptr;  // none: nothing is counted
  environment::CrashReporter* crashReporter = nullptr;  // none: reports name no user
  std::shared_ptr<base::TaskGroup> ownThreads = std::make_shared<base::TaskGroup>();  // without `background`

  // Runs `work` in the background, then `finish` on the main executor with the failure, if
  // any (null on success), unless `alive`'s owner has gone by then.
  void run(base::Lifetime::Watch alive, std::function<void()> work, std::function<void(std::exception_ptr)> finish) const;
  void track(environment::AnalyticsEvent event, std::optional<environment::AnalyticsProperties> properties = {}) const;
};

}  // namespace quarnel::ui::account
