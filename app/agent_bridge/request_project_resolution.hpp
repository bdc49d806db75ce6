// Before an agent request acts: the signed-in user's storage in force, which project folder it
// concerns (created from build identity for an explore request that names a new one), with
// which settings and on which platform, and for a run, that the app is in place and a device
// can be had. Every failure ends the request with a blocked result through the feedback center.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/environment/keychain.hpp"
#include "app/projects/project_settings.hpp"
#include "base/cancellation.hpp"
#include "core/target_platform.hpp"

namespace quarnel::base {
class Clock;
class Executor;
}  // namespace quarnel::base

namespace quarnel::core {
struct AgentExploreRequest;
}

namespace quarnel::projects {
class ProjectFileManager;
class ProjectSettingsStorage;
class WindowScheduling;
}  // namespace quarnel::projects

namespace quarnel::agent_bridge {

class AgentRunFeedbackCenter;

struct WorkContext {
  std::filesystem::path projectPath;
  projects::ProjectSettings settings;
  core::TargetPlatform platform = core::TargetPlatform::iOS;
};

// What an explore request carries to create a project that does not exist yet: a project path
// with its app identifier, for the platform the request targets.
struct BuildIdentity {
  std::optional<std::string> targetPlatform;
  std::optional<std::string> iosProjectPath;
  std::optional<std::string> bundleIdentifier;
  std::optional<std::string> androidProjectPath;
  std::optional<std::string> applicationId;

  static BuildIdentity of(const core::AgentExploreRequest& request);
  // The settings of the new project: "android" exactly takes the Android pair, anything else
  // the iOS pair; nothing when that pair is incomplete.
  std::optional<projects::ProjectSettings> settings() const;
};

struct ResolutionInputs {
  std::string requestId;
  std::string projectName;
  std::optional<std::string> targetPlatform;
  std::string kindWord = "run";      // in the no-device message
  std::string toolName = "run_test";  // likewise
  bool provisionDevice = false;
  bool verifyInstalledBuild = false;
  std::optional<std::string> simulatorUDID;
  // Explore requests only: a project that is not found is created from this, and the
  // unknown-project text asks for build identity.
  std::optional<BuildIdentity> bootstrapSource;
};

// Whether the signed-in user's storage is in force yet, as the wait before a request asks it.
struct UserStorageState {
  std::function<bool()> userActivated;  // a signed-in user's id is known
  std::function<bool()> signInPending;  // the "idToken" secret is stored
  // Over the account layer's user id and the keychain's tokens of the selected environment.
  static UserStorageState current(environment::QuarnelKeychain keychain);
};

inline constexpr std::chrono::seconds kUserStorageWaitLimit{20};
inline constexpr std::chrono::milliseconds kUserStoragePollInterval{250};

// Blocks the calling worker while a sign-in is stored but its user is not activated yet, so a
// request started right after launch finds the user's projects: polls every 0.25 s through
// `clock` for at most 20 s. Returns at once when a user is active or nobody is signed in, and
// as soon as `token` is cancelled. The request goes on in any case.
void awaitUserScopedStorage(base::Clock& clock, const UserStorageState& state, const base::CancellationToken& token);

// The same wait for the requests carried out on the main executor (runs, library actions):
// nothing blocks it; the checks are 0.25 s of its time apart, at most 20 s of them, and `done`
// runs on it once the wait is over (or at once when it need not wait).
struct UserStorageWait {
  base::Executor& main;
  UserStorageState state;
  void operator()(base::CancellationToken token, std::function<void()> done) const;
};

// What the device layer answers for agent requests. Each `done` runs on the main executor.
class AgentTargetReadiness {
 public:
  struct AppProblem {
    std::string problem;  // the result's message
    std::string remedy;   // the blocked record's message
  };
  virtual ~AgentTargetReadiness() = default;
  // Makes `platform` the application's current one.
  virtual void selectPlatform(core::TargetPlatform platform) = 0;
  // The installed app on the simulator, for iOS runs that do not build first.
  virtual void verifySimulatorAppIdentity(const std::optional<std::string>& simulatorUDID,
                                          const std::optional<std::string>& bundleIdentifier,
                                          const std::filesystem::path& projectFolder,
                                          std::function<void(std::optional<AppProblem>)> done) = 0;
  // A connected target device of `platform`, waited for; false when none could be had.
  virtual void waitForAgentTargetDevice(core::TargetPlatform platform, const projects::ProjectSettings& settings,
                                        std::function<void(bool)> done) = 0;
};

// Defers every device question to the scheduled-run executor, which finds or boots the run
// device itself and names it in its error when it cannot.
class DeferredTargetReadiness final : public AgentTargetReadiness {
 public:
  void selectPlatform(core::TargetPlatform) override {}
  void verifySimulatorAppIdentity(const std::optional<std::string>&, const std::optional<std::string>&,
                                  const std::filesystem::path&,
                                  std::function<void(std::optional<AppProblem>)> done) override {
    done(std::nullopt);
  }
  void waitForAgentTargetDevice(core::TargetPlatform, const projects::ProjectSettings&,
                                std::function<void(bool)> done) override {
    done(true);
  }
};

// "iOS" and "android" exactly; anything else is none.
std::optional<core::TargetPlatform> requestedPlatform(const std::optional<std::string>& text);

// The settings of a project folder; the defaults when the file is missing or does not decode.
projects::ProjectSettings loadSettingsOrDefault(const std::filesystem::path& projectFolder);

class ProjectResolver {
 public:
  // Opens the project in the window; `done(false)` when it cannot. Optional.
  using ProjectLoader = std::function<void(const std::string& projectName, std::function<void(bool)> done)>;

  ProjectResolver(AgentRunFeedbackCenter& feedback, projects::WindowScheduling& scheduler,
                  AgentTargetReadiness& readiness, std::function<std::filesystem::path()> projectsRoot);

  ProjectLoader projectLoader;
  // Why no project can open on this machine now (a requirements gate found a tool missing and
  // will not pass by itself); a request is then answered with it at once, instead of waiting
  // for a project screen that never shows. Optional.
  std::function<std::optional<std::string>()> whyNoProjectOpens;
  // Where a bootstrapped project is written; without them, writes of its own that no other
  // instance hears of.
  const projects::ProjectFileManager* projectFiles = nullptr;
  const projects::ProjectSettingsStorage* projectSettings = nullptr;

  // The folder of the project named `name`: an item of exactly that name, else the first
  // folder whose name matches without regard to case. A name that is not one plain folder
  // name ("", ".", "..", holding "/" or "\") names nothing.
  static std::optional<std::filesystem::path> locateProjectFolder(const std::filesystem::path& projectsRoot,
                                                                  const std::string& name);

  // A new project folder named `name` under `projectsRoot` with its record and the settings of
  // `identity`; nothing when the identity is incomplete, the name is not one plain folder
  // name, or the folder or record cannot be written (a created folder stays).
  std::optional<std::filesystem::path> bootstrapProject(const std::string& name, const BuildIdentity& identity) const;

  // The work context, or nothing when the request has been ended (blocked) or `token` was
  // cancelled; `done` runs on the main executor.
  void resolve(ResolutionInputs inputs, base::CancellationToken token,
               std::function<void(std::optional<WorkContext>)> done);

 private:
  void provision(std::shared_ptr<ResolutionInputs> inputs, WorkContext context, base::CancellationToken token,
                 std::function<void(std::optional<WorkContext>)> done);
  void blockNoDevice(const ResolutionInputs& inputs, core::TargetPlatform platform);
  void blockUnknownProject(const ResolutionInputs& inputs);

  AgentRunFeedbackCenter& feedback_;
  projects::WindowScheduling& scheduler_;
  AgentTargetReadiness& readiness_;
  std::function<std::filesystem::path()> projectsRoot_;
};

}  // namespace quarnel::agent_bridge
