// The app under test, settled between a run's usable connection and its first step: the
// device's agent must know which app the steps drive. When the system can tell (the last
// build, the project's settings, what the agent opened last), the injector is pointed at it;
// when it cannot, the tester is asked once for an app name or bundle identifier, which then
// becomes the project's and the agent's. A scheduled execution never asks: nobody is there
// to answer, and the run starts with whatever app the agent has.
//
// Threads: `settle`, the prompt and its answers live on the main executor; the lookups and the
// pushes run on the engine's strand through `onEngine`, and their results come back to main.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/injection/event_injection_mode.hpp"
#include "app/model/test.hpp"
#include "base/executor.hpp"
#include "base/lifetime.hpp"
#include "base/observable.hpp"

namespace quarnel::ui::preview {

struct AppIdentifierTexts {
  static constexpr std::string_view title = "App Identifier";
  static constexpr std::string_view message =
      "Enter the app name (e.g. Settings, Maps) or bundle identifier (e.g. com.company.appname) of the app under test.";
  static constexpr std::string_view placeholder = "App name or bundle ID";
  static constexpr std::string_view save = "Save & Continue";
  static constexpr std::string_view skip = "Skip";
};

class RunAppSettling {
 public:
  struct Dependencies {
    base::Executor& main;
    // How input reaches the device now; host events need no app under test.
    std::function<injection::EventInjectionMode()> activeMode;
    // Runs `work` on the engine's strand.
    std::function<void(std::function<void()> work)> onEngine;
    // Engine strand: the app the system can tell, if any.
    std::function<std::optional<std::string>()> resolveTargetBundleID;
    // Engine strand: points the current injector at the app and remembers it as sent.
    std::function<void(const std::string& bundleID)> setTarget;
    // Engine strand: the tester's entry, as a bundle id or an app name to resolve.
    std::function<void(const std::string& entry)> pushConfiguredApp;
    // Main: a scheduled execution is under way.
    std::function<bool()> isScheduledExecution;
  };

  explicit RunAppSettling(Dependencies dependencies);
  ~RunAppSettling();
  RunAppSettling(const RunAppSettling&) = delete;
  RunAppSettling& operator=(const RunAppSettling&) = delete;

  // Settles the app for `test`, then calls `proceed` on the main executor, whatever the
  // lookup, the push or the tester said; a test that opens its app itself settles nothing.
  void settle(const model::TestPtr& test, std::function<void()> proceed);

  // Whether the "App Identifier" prompt is on screen.
  base::Observable<bool> isPrompting{false};
  // The prompt's buttons. "Save & Continue" with an entry of only white space counts as
  // "Skip". Each resumes the waiting run once; a second press finds nothing waiting.
  void submit(const std::string& entry);
  void skip();

 private:
  void ask(std::function<void(std::optional<std::string>)> answered);
  void answer(std::optional<std::string> entry);

  Dependencies deps_;
  std::function<void(std::optional<std::string>)> waiting_;
  base::Lifetime lifetime_;
};

}  // namespace quarnel::ui::preview
