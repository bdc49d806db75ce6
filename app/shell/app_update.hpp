// The running application's version against the release entry of the runtime configuration:
// one of four update states, the optional update the user put off, and the coordinator that
// re-reads the cached configuration every 30 seconds and fetches it anew on each activation.
// Main executor only.
#pragma once

#include <compare>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/environment/runtime_config.hpp"
#include "base/concurrent_runner.hpp"
#include "base/executor.hpp"
#include "base/lifetime.hpp"
#include "base/observable.hpp"
#include "base/user_defaults.hpp"

namespace quarnel::environment {
struct ApplicationBundle;
}

namespace quarnel::shell {

struct AppVersion {
  std::int64_t major = 0, minor = 0, patch = 0, build = 0;

  auto operator<=>(const AppVersion&) const = default;
  // "1.4.2 (57)"; the build only when it is 1 or more.
  std::string description() const;

  // The last non-empty dot-separated piece as a decimal integer, else the whole text, else 0.
  static std::int64_t parseBuild(std::string_view text);
  // Lenient (the running application): one to three non-negative pieces, missing ones 0.
  static std::optional<AppVersion> fromShortVersion(std::string_view shortVersion, std::int64_t build);
  // Strict (the runtime configuration): exactly three non-negative pieces.
  static std::optional<AppVersion> parse(std::string_view text, std::int64_t build);
  // "CFBundleShortVersionString" and "CFBundleVersion" of the bundle's information.
  static std::optional<AppVersion> fromBundle(const environment::ApplicationBundle& bundle);
};

struct AppUpdateState {
  enum class Kind { optional, required, unknown, upToDate };
  enum class OptionalSeverity { informational, recommended };
  enum class RequiredReason { payloadForced, belowMinimum };

  Kind kind = Kind::unknown;
  // Set for optional and required.
  std::optional<environment::AppUpdateInfo> info;
  std::optional<AppVersion> current;
  OptionalSeverity severity = OptionalSeverity::informational;  // optional only
  RequiredReason reason = RequiredReason::payloadForced;        // required only

  bool operator==(const AppUpdateState&) const = default;

  static AppUpdateState evaluate(const std::optional<environment::AppUpdateInfo>& info,
                                 const std::optional<AppVersion>& current);
  // "<latestVersion>+<latestBuild>" for optional and required; none otherwise.
  std::optional<std::string> dismissalKey() const;
  // What the blocker's changes are animated by: "required-<latestVersion>-<latestBuild>" while
  // required, "absent" otherwise, so that a new required release animates and the same one not.
  std::string blockerAnimationKey() const;
};

// What the update notices draw for a visible state: the blocker of a required update, the
// floating button and its sheet for an optional one; none for the others.
struct AppUpdateNotice {
  enum class Role { primary, secondary, destructive };
  struct Action {
    std::string label;
    Role role = Role::primary;
    bool operator==(const Action&) const = default;
  };
  bool blocker = false;         // required: the blocker; optional: the button and the sheet
  std::string title;            // "Update required to continue", ...
  std::string iconName;         // the symbol of the sheet's and the blocker's icon
  std::string tint;             // "red", "orange" or "indigo"
  Action primaryAction;         // installs
  Action secondaryAction;       // "Quit Quarnel" on the blocker, "Later" on the sheet
  std::string currentVersion;   // the running version's description
  std::string newVersion;       // "<latestVersion> (<latestBuild>)", always with the build
  std::optional<std::string> releaseNotes;     // shown when not empty
  std::optional<std::string> releaseNotesUrl;  // the link, only without notes
  // The floating button: its tooltip and whether its halo breathes urgently.
  std::string buttonTooltip;
  bool urgentHalo = false;

  static constexpr const char* kButtonTitle = "Update to new version";
  static constexpr const char* kWhatsNew = "WHAT'S NEW";
  static constexpr const char* kViewReleaseNotes = "View release notes";

  static std::optional<AppUpdateNotice> of(const AppUpdateState& visibleState);
  bool operator==(const AppUpdateNotice&) const = default;
};

class RuntimeConfigSource {
 public:
  virtual ~RuntimeConfigSource() = default;
  // The cached document, without fetching.
  virtual std::optional<environment::RuntimeConfigPayload> currentPayload() = 0;
  // Fetches the document again off the main thread and then runs `done` on the main
  // executor; never fails outward.
  virtual void refresh(std::function<void()> done) = 0;
};

// The application's runtime configuration client; each fetch runs on a thread of its own, so a
// refresh asked for while another waits for the network sends its request at once (the client
// is safe to refresh from several threads). Refreshes are not merged: each sends its own
// request, and its `done` runs once that request's answer is applied.
class LiveRuntimeConfigSource final : public RuntimeConfigSource {
 public:
  LiveRuntimeConfigSource(base::Executor& main, std::shared_ptr<environment::RuntimeConfigClient> client);
  ~LiveRuntimeConfigSource() override;
  std::optional<environment::RuntimeConfigPayload> currentPayload() override;
  void refresh(std::function<void()> done) override;

 private:
  base::Executor& main_;
  std::shared_ptr<environment::RuntimeConfigClient> client_;
  base::ConcurrentRunner fetches_{"runtime configuration refreshes"};
};

class AppUpdateDismissalStore {
 public:
  virtual ~AppUpdateDismissalStore() = default;
  virtual bool isDismissed(const std::string& key) = 0;
  virtual void markDismissed(const std::string& key) = 0;
};

// One text under "Quarnel.AppUpdate.DismissedKey"; only the last dismissed key survives.
class UserDefaultsAppUpdateDismissalStore final : public AppUpdateDismissalStore {
 public:
  static constexpr std::string_view kKey = "Quarnel.AppUpdate.DismissedKey";
  explicit UserDefaultsAppUpdateDismissalStore(base::UserDefaults defaults) : defaults_(std::move(defaults)) {}
  bool isDismissed(const std::string& key) override;
  void markDismissed(const std::string& key) override;

 private:
  base::UserDefaults defaults_;
};

class AppUpdateLauncher {
 public:
  virtual ~AppUpdateLauncher() = default;
  virtual void launchUpdate(const environment::AppUpdateInfo& info) = 0;
};

class AppUpdateCoordinator {
 public:
  static constexpr base::Executor::Duration kPollInterval = std::chrono::seconds(30);

  // `runningVersion` is read anew on every refresh.
  AppUpdateCoordinator(base::Executor& main, std::shared_ptr<RuntimeConfigSource> runtimeConfig,
                       std::shared_ptr<AppUpdateLauncher> launcher,
                       std::function<std::optional<AppVersion>()> runningVersion,
                       std::shared_ptr<AppUpdateDismissalStore> dismissals);
  ~AppUpdateCoordinator();
  AppUpdateCoordinator(const AppUpdateCoordinator&) = delete;
  AppUpdateCoordinator& operator=(const AppUpdateCoordinator&) = delete;

  base::Observable<AppUpdateState>& state() { return state_; }
  base::Observable<bool>& isDismissed() { return isDismissed_; }
  base::Observable<bool>& isSheetPresented() { return isSheetPresented_; }
  // A dismissal hides an optional update, never a required one.
  AppUpdateState visibleState() const;

  // A first refresh and the 30-second poll; again does nothing.
  void start();
  bool started() const { return started_; }
  // Re-evaluates the cached configuration.
  void refresh();
  // Fetches the configuration, then re-evaluates (each activation of the application).
  void checkNow();
  void applicationDidBecomeActive() {
    if (started_) checkNow();
  }

  void presentSheet();
  void installUpdate();
  void dismiss();

 private:
  void schedulePoll();

  base::Executor& main_;
  std::shared_ptr<RuntimeConfigSource> runtimeConfig_;
  std::shared_ptr<AppUpdateLauncher> launcher_;
  std::function<std::optional<AppVersion>()> runningVersion_;
  std::shared_ptr<AppUpdateDismissalStore> dismissals_;
  base::Observable<AppUpdateState> state_;
  base::Observable<bool> isDismissed_{false};
  base::Observable<bool> isSheetPresented_{false};
  bool started_ = false;
  // Tasks posted to the executor watch it, so none runs after the coordinator went.
  base::Lifetime lifetime_;
};

}  // namespace quarnel::shell
