// Before an agent request acts: which project folder it concerns, with which settings and on
// which platform, and for a run, that the app is in place and a device can be had. Every
// failure ends the request with a blocked result through the feedback center.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/projects/project_settings.hpp"
#include "base/cancellation.hpp"
#include "core/target_platform.hpp"

namespace quarnel::projects {
class SchedulerService;
}

namespace quarnel::agent_bridge {

class AgentRunFeedbackCenter;

struct WorkContext {
  std::filesystem::path projectPath;
  projects::ProjectSettings settings;
  core::TargetPlatform platform = core::TargetPlatform::iOS;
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

  ProjectResolver(AgentRunFeedbackCenter& feedback, projects::SchedulerService& scheduler,
                  AgentTargetReadiness& readiness, std::function<std::filesystem::path()> projectsRoot);

  ProjectLoader projectLoader;

  // The folder of the project named `name`: an item of exactly that name, else the first
  // folder whose name matches without regard to case. A name that is not one plain folder
  // name ("", ".", "..", holding "/" or "\") names nothing.
  static std::optional<std::filesystem::path> locateProjectFolder(const std::filesystem::path& projectsRoot,
                                                                  const std::string& name);

  // The work context, or nothing when the request has been ended (blocked) or `token` was
  // cancelled; `done` runs on the main executor.
  void resolve(ResolutionInputs inputs, base::CancellationToken token,
               std::function<void(std::optional<WorkContext>)> done);

 private:
  void provision(std::shared_ptr<ResolutionInputs> inputs, WorkContext context, base::CancellationToken token,
                 std::function<void(std::optional<WorkContext>)> done);
  void blockNoDevice(const ResolutionInputs& inputs, core::TargetPlatform platform);

  AgentRunFeedbackCenter& feedback_;
  projects::SchedulerService& scheduler_;
  AgentTargetReadiness& readiness_;
  std::function<std::filesystem::path()> projectsRoot_;
};

}  // namespace quarnel::agent_bridge
