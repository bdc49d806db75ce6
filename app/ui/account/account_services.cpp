/*
 * Moves blocking calls off the main executor and brings their outcome back to it as an exception
 * pointer; events go to the analytics client when there is one.
 */
#include "app/ui/account/account_services.hpp"

namespace quarnel::ui::account {

void AccountServices::run(base::Lifetime::Watch alive, std::function<void()> work,
                          std::function<void(std::exception_ptr)> finish) const {
  // The task can outlive this copy of the services, so it holds the executor pointer itself and
  // never touches `this`.
  base::Executor* mainExecutor = main;
  auto task = [alive, mainExecutor, work = std::move(work), finish = std::move(finish)]() mutable {
    std::exception_ptr failure;
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    mainExecutor->post([alive, failure, finish = std::move(finish)] {
      // Tested on the main executor right before the call, so an owner that went while the work
      // ran is not called.
      if (alive) finish(failure);
    });
  };
  if (background) {
    background(std::move(task));
  } else {
    ownThreads->spawn(std::move(task));
  }
}

void AccountServices::track(environment::AnalyticsEvent event,
                            std::optional<environment::AnalyticsProperties> properties) const {
  if (analytics) analytics->track(event, properties);
}

}  // namespace quarnel::ui::account
