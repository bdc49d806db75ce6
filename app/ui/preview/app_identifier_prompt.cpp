#include "app/ui/preview/app_identifier_prompt.hpp"

#include "base/text.hpp"

namespace quarnel::ui::preview {

RunAppSettling::RunAppSettling(Dependencies dependencies) : deps_(std::move(dependencies)) {}

RunAppSettling::~RunAppSettling() {
  // A run still waiting on the prompt starts without an answer rather than never.
  if (waiting_) std::exchange(waiting_, nullptr)(std::nullopt);
}

void RunAppSettling::settle(const model::TestPtr& test, std::function<void()> proceed) {
  const auto mode = deps_.activeMode ? deps_.activeMode() : injection::EventInjectionMode::xcuiTestAgent;
  if (mode == injection::EventInjectionMode::cgEvent || !test || test->launchesApp() || !deps_.onEngine ||
      !deps_.resolveTargetBundleID)
    return proceed();
  // The strand's work holds copies of what it calls, never this object, which the window may
  // let go of while the engine looks.
  struct Engine {
    std::function<void(std::function<void()>)> onEngine;
    std::function<std::optional<std::string>()> resolve;
    std::function<void(const std::string&)> setTarget;
    std::function<void(const std::string&)> push;
  };
  auto engine = std::make_shared<const Engine>(
      Engine{deps_.onEngine, deps_.resolveTargetBundleID, deps_.setTarget, deps_.pushConfiguredApp});
  auto alive = lifetime_.watch();
  auto back = [main = &deps_.main, alive](std::function<void()> work) {
    main->post([alive, work = std::move(work)] {
      if (alive) work();
    });
  };
  engine->onEngine([this, engine, back, proceed = std::move(proceed)]() mutable {
    if (auto identifier = engine->resolve()) {
      if (engine->setTarget) engine->setTarget(*identifier);
      return back(std::move(proceed));
    }
    // Main from here on: `back` runs nothing once this object is gone.
    back([this, engine, back, proceed = std::move(proceed)]() mutable {
      if (deps_.isScheduledExecution && deps_.isScheduledExecution()) return proceed();
      ask([engine, back, proceed = std::move(proceed)](std::optional<std::string> entry) mutable {
        if (!entry || !engine->push) return proceed();
        engine->onEngine([engine, back, entry = std::move(*entry), proceed = std::move(proceed)]() mutable {
          engine->push(entry);
          back(std::move(proceed));
        });
      });
    });
  });
}

void RunAppSettling::ask(std::function<void(std::optional<std::string>)> answered) {
  // One prompt at a time: a run that still waits on an older one goes on without an answer.
  if (waiting_) std::exchange(waiting_, nullptr)(std::nullopt);
  waiting_ = std::move(answered);
  isPrompting.set(true);
}

void RunAppSettling::submit(const std::string& entry) {
  auto trimmed = std::string(base::trimmed(entry));
  answer(trimmed.empty() ? std::nullopt : std::optional(std::move(trimmed)));
}

void RunAppSettling::skip() { answer(std::nullopt); }

void RunAppSettling::answer(std::optional<std::string> entry) {
  isPrompting.set(false);
  if (!waiting_) return;
  std::exchange(waiting_, nullptr)(std::move(entry));
}

}  // namespace quarnel::ui::preview
