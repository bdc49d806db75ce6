/*
 * Turns the project name in an agent request into a folder, its settings and a platform, and when
 * asked also makes sure a target device is there. Control runs through resolve as a chain of
 * callbacks: find or create the folder, ask the gate, open the project, read its settings, select
 * the platform, then check the app and wait for a device. A step that fails reports a blocked
 * result first and then calls done with nothing, while a cancelled token gives nothing without a
 * report. The callbacks share one copy of the inputs and hold the resolver by pointer, so it must
 * outlive a pending request. The wait for the user's storage stands apart: resolve does not start
 * it, so it has to come first.
 */
#include "app/agent_bridge/request_project_resolution.hpp"

#include <exception>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app/agent_bridge/agent_run_feedback_center.hpp"
#include "app/environment/environment.hpp"
#include "app/environment/keychain.hpp"
#include "app/projects/project.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/projects/window_services.hpp"
#include "base/collation.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/files.hpp"
#include "base/log.hpp"
#include "base/run_stages.hpp"
#include "base/text.hpp"
#include "core/explore_request.hpp"
#include "core/result_envelope_texts.hpp"

namespace quarnel::agent_bridge {

namespace fs = std::filesystem;
using Status = core::AgentRunStatus;

std::optional<core::TargetPlatform> requestedPlatform(const std::optional<std::string>& text) {
  // An absent text equals neither name, and case counts: "Android" gives nothing, which lets
  // resolve fall back to the project's own active platform.
  if (text == "iOS") return core::TargetPlatform::iOS;
  if (text == "android") return core::TargetPlatform::android;
  return std::nullopt;
}

projects::ProjectSettings loadSettingsOrDefault(const fs::path& projectFolder) {
  auto text = base::readFile(projectFolder / projects::ProjectSettings::kFileName);
  if (!text) return {};
  try {
    // Both the parse and the decoding can throw, so both stay inside the try; a half-written
    // settings file then costs the request its settings, not its life.
    return projects::ProjectSettings::fromJson(nlohmann::json::parse(*text));
  } catch (const std::exception&) {
    return {};  // undecodable settings are no failure: the defaults apply
  }
}

namespace {

// An empty text counts as missing, so a bundle identifier of "" leaves a build identity
// incomplete.
bool filled(const std::optional<std::string>& text) { return text && !text->empty(); }

// One folder name of the projects root: nothing that climbs out of it or names a subfolder. A
// backslash is an ordinary character of a folder name here, not a separator.
bool isPlainFolderName(const std::string& name) {
  // The name is appended to the projects root, so "../x" or "a/b" would reach another folder. A
  // zero byte would end the path early in system calls: "ab", zero, "c" would open "ab".
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

BuildIdentity BuildIdentity::of(const core::AgentExploreRequest& request) {
  return {request.targetPlatform, request.iosProjectPath, request.bundleIdentifier, request.androidProjectPath,
          request.applicationId};
}

// An absent platform compares unequal to "android" and so takes the iOS pair. With iosProjectPath
// set and bundleIdentifier empty the answer is nothing, even when both Android fields are filled.
std::optional<projects::ProjectSettings> BuildIdentity::settings() const {
  projects::ProjectSettings made;
  if (targetPlatform == "android") {
    if (!filled(androidProjectPath) || !filled(applicationId)) return std::nullopt;
    made.androidProjectPath = androidProjectPath;
    made.applicationId = applicationId;
    // A project made from build identity is set to build before its scheduled runs, here and in
    // the iOS branch.
    made.androidBuildBeforeScheduledRuns = true;
    made.activePlatform = core::TargetPlatform::android;
    return made;
  }
  // Any other platform text takes the iOS pair; the Android fields are not looked at.
  if (!filled(iosProjectPath) || !filled(bundleIdentifier)) return std::nullopt;
  made.xcodeProjectPath = iosProjectPath;
  made.bundleIdentifier = bundleIdentifier;
  made.buildBeforeScheduledRuns = true;
  made.activePlatform = core::TargetPlatform::iOS;
  return made;
}

UserStorageState UserStorageState::current(environment::QuarnelKeychain keychain) {
  // Both answers are looked up again at each call, so a poll sees a sign-in that completes while
  // it waits. The keychain moves into the second function, which keeps it alive.
  return {[] { return environment::currentUserId().has_value(); },
          [keychain = std::move(keychain)] { return keychain.read("idToken").has_value(); }};
}

void awaitUserScopedStorage(base::Clock& clock, const UserStorageState& state, const base::CancellationToken& token) {
  const auto deadline = clock.now() + kUserStorageWaitLimit;
  while (clock.now() < deadline) {
    // An unset function counts as "no": without userActivated nobody is active, and without
    // signInPending there is nothing to wait for.
    if (state.userActivated && state.userActivated()) return;
    // A stored token without an activated user is a sign-in still being restored.
    if (!state.signInPending || !state.signInPending()) return;
    // A sleep that reports false ends the wait early, which is how cancellation gets through.
    if (!clock.sleepFor(kUserStoragePollInterval, token)) return;
  }
}

namespace {

// 20 s divided by 0.25 s gives 80 pauses. The first check comes before any pause, so up to 81
// checks are made.
constexpr int kUserStorageChecks = static_cast<int>(kUserStorageWaitLimit / kUserStoragePollInterval);

// One check per call, which posts the next one with checksLeft lowered by one. The executor is
// held by reference and must outlive the posted checks; state, token and done travel with them.
void checkUserStorage(base::Executor& main, UserStorageState state, base::CancellationToken token, int checksLeft,
                      std::function<void()> done) {
  const bool active = state.userActivated && state.userActivated();
  const bool pending = state.signInPending && state.signInPending();
  // When the first check already settles it, done runs inside the caller's own call, before
  // operator() returns.
  if (active || !pending || token.isCancelled() || checksLeft <= 0) return done();
  main.postAfter(kUserStoragePollInterval, [&main, state, token, checksLeft, done = std::move(done)]() mutable {
    checkUserStorage(main, std::move(state), std::move(token), checksLeft - 1, std::move(done));
  });
}

}  // namespace

void UserStorageWait::operator()(base::CancellationToken token, std::function<void()> done) const {
  checkUserStorage(main, state, std::move(token), kUserStorageChecks, std::move(done));
}

ProjectResolver::ProjectResolver(AgentRunFeedbackCenter& feedback, projects::WindowScheduling& scheduler,
                                 AgentTargetReadiness& readiness, std::function<fs::path()> projectsRoot)
    : feedback_(feedback), scheduler_(scheduler), readiness_(readiness), projectsRoot_(std::move(projectsRoot)) {}

// An exact name wins over one that differs in case. Among several folders that differ only in
// case, the first one listed is taken, and the listing has no fixed order.
std::optional<fs::path> ProjectResolver::locateProjectFolder(const fs::path& projectsRoot, const std::string& name) {
  if (!isPlainFolderName(name)) return std::nullopt;
  std::error_code error;
  if (fs::exists(projectsRoot / name, error)) return projectsRoot / name;
  for (fs::directory_iterator it(projectsRoot, error), end; !error && it != end; it.increment(error)) {
    // A separate error code, because one in `error` would end the loop: an entry whose kind cannot
    // be read is passed over and the search goes on.
    std::error_code kindError;
    if (it->is_directory(kindError) && base::localizedCaseInsensitiveEqual(it->path().filename().string(), name)) return it->path();
  }
  return std::nullopt;
}

void ProjectResolver::resolve(ResolutionInputs inputsIn, base::CancellationToken token,
                              std::function<void(std::optional<WorkContext>)> done) {
  if (token.isCancelled()) return done(std::nullopt);
  // Shared because the callbacks below run after this call may have returned.
  auto inputs = std::make_shared<ResolutionInputs>(std::move(inputsIn));
  auto folder = locateProjectFolder(projectsRoot_(), inputs->projectName);
  // An incomplete identity or a failed write leaves the folder unset too, so both end in the same
  // unknown-project answer.
  if (!folder && inputs->bootstrapSource) folder = bootstrapProject(inputs->projectName, *inputs->bootstrapSource);
  if (!folder) {
    blockUnknownProject(*inputs);
    return done(std::nullopt);
  }
  // Reports the finding itself and returns true, but leaves calling done to its caller. Without
  // whyNoProjectOpens nothing is held back.
  auto blockedByGate = [this, inputs] {
    auto finding = whyNoProjectOpens ? whyNoProjectOpens() : std::nullopt;
    if (!finding) return false;
    base::log(base::LogLevel::warn, base::LogTag::API, "AgentRunRequests", *finding);
    feedback_.reportFailure(
        inputs->requestId, Status::blocked, *finding,
        core::AgentRunResult::BlockedInfo{std::string(core::blocked_code::noDeviceConnected),
                                          "Install what the message names, then call " + inputs->toolName +
                                              " again."});
    return true;
  };
  if (blockedByGate()) return done(std::nullopt);
  scheduler_.setProject(*folder);
  // The settings, the platform and the device all follow the load: a project that does not
  // open must leave no device booting for it.
  auto afterLoad = [this, inputs, folder = *folder, token, done, blockedByGate,
                    loadStarted = base::RunStages::Clock::now()](bool loaded) {
    base::RunStages::markSince(base::LogTag::API, loaded ? "project loaded" : "project not loaded", loadStarted,
                               inputs->projectName);
    // Asked again because the gate may have found its problem during the load. It goes before the
    // general message, so the request gets the more exact reason and only one result.
    if (!loaded && blockedByGate()) return done(std::nullopt);
    if (!loaded) {
      feedback_.reportFailure(
          inputs->requestId, Status::blocked, "Project '" + inputs->projectName + "' exists but could not be loaded.",
          core::AgentRunResult::BlockedInfo{std::string(core::blocked_code::unknownProject),
                                            "Project '" + inputs->projectName + "' could not be loaded."});
      return done(std::nullopt);
    }
    WorkContext context{folder, loadSettingsOrDefault(folder), core::TargetPlatform::iOS};
    // The iOS given above is only a placeholder: the request's platform wins, then the active
    // platform of the settings.
    context.platform = requestedPlatform(inputs->targetPlatform).value_or(context.settings.activePlatform);
    readiness_.selectPlatform(context.platform);
    if (!inputs->provisionDevice) return done(std::move(context));
    provision(inputs, std::move(context), token, done);
  };
  // Without a loader the project counts as opened, and the rest runs at once within this call.
  if (!projectLoader) return afterLoad(true);
  projectLoader(inputs->projectName, afterLoad);
}

std::optional<fs::path> ProjectResolver::bootstrapProject(const std::string& name, const BuildIdentity& identity) const {
  auto settings = identity.settings();
  if (!settings || !isPlainFolderName(name)) return std::nullopt;
  auto folder = projectsRoot_() / name;
  // Without the application's writers the project is still written, under the same lock.
  std::optional<projects::ProjectFileManager> ownFiles;
  if (!projectFiles) ownFiles.emplace([root = projectsRoot_] { return root(); }, [](const fs::path&, const fs::path&) {});
  // May refer into ownFiles, which is why that optional is declared outside the condition and
  // lives to the end of the function.
  const auto& files = projectFiles ? *projectFiles : *ownFiles;
  try {
    files.createDirectory(folder);
    projects::Project record{base::Uuid::random(), name, folder, {}};
    // The record goes in before the settings; if it fails, no settings are written.
    files.saveData(record.encoded(), folder / projects::Project::kRecordFileName);
  } catch (const std::exception& error) {
    base::log(base::LogLevel::error, base::LogTag::API,
              "RequestProjectResolution", "Could not create project '" + name + "' from the request's build identity: " + error.what());
    return std::nullopt;
  }
  std::optional<projects::ProjectSettingsStorage> ownSettings;
  if (!projectSettings) ownSettings.emplace([](const fs::path&, const fs::path&) {});
  (projectSettings ? *projectSettings : *ownSettings).save(*settings, folder);
  return folder;
}

void ProjectResolver::blockUnknownProject(const ResolutionInputs& inputs) {
  const std::string hint = inputs.bootstrapSource
                               ? "Pass build identity to bootstrap it (iOS: iosProjectPath + bundleIdentifier; Android: "
                                 "androidProjectPath + applicationId), or create it first with create_test."
                               : "Check the exact name or create it first (create_test creates projects).";
  feedback_.reportFailure(inputs.requestId, Status::blocked,
                          "No Quarnel project named '" + inputs.projectName + "' was found. " + hint,
                          core::AgentRunResult::BlockedInfo{std::string(core::blocked_code::unknownProject),
                                                            "Unknown project '" + inputs.projectName + "'."});
}

void ProjectResolver::provision(std::shared_ptr<ResolutionInputs> inputs, WorkContext context,
                                base::CancellationToken token,
                                std::function<void(std::optional<WorkContext>)> done) {
  auto waitForDevice = [this, inputs, token, done](WorkContext context) {
    // Copied out first: the call below moves the context into its callback, and arguments have no
    // fixed order of evaluation, so passing its members directly could hand over emptied ones.
    auto platform = context.platform;
    auto settings = context.settings;
    readiness_.waitForAgentTargetDevice(
        platform, settings, [this, inputs, token, done, context = std::move(context)](bool ready) mutable {
          if (!ready) {
            blockNoDevice(*inputs, context.platform);
            return done(std::nullopt);
          }
          // Looked at only once a device is ready, so a missing device is still reported for a
          // cancelled request.
          if (token.isCancelled()) return done(std::nullopt);
          done(std::move(context));
        });
  };
  // Only iOS has an installed-app check; Android and requests that did not ask for it go straight
  // to the device.
  if (context.platform != core::TargetPlatform::iOS || !inputs->verifyInstalledBuild) {
    return waitForDevice(std::move(context));
  }
  // Copies for the same reason as in waitForDevice: the context moves into the callback of this
  // very call.
  auto folder = context.projectPath;
  auto bundle = context.settings.bundleIdentifier;
  readiness_.verifySimulatorAppIdentity(
      inputs->simulatorUDID, bundle, folder,
      [this, inputs, done, waitForDevice, context = std::move(context)](
          std::optional<AgentTargetReadiness::AppProblem> problem) mutable {
        if (problem) {
          feedback_.reportFailure(
              inputs->requestId, Status::blocked, problem->problem,
              core::AgentRunResult::BlockedInfo{std::string(core::blocked_code::appNotInstalled), problem->remedy});
          return done(std::nullopt);
        }
        waitForDevice(std::move(context));
      });
}

void ProjectResolver::blockNoDevice(const ResolutionInputs& inputs, core::TargetPlatform platform) {
  // With kindWord "run" on iOS the message reads "Quarnel could not provision a simulator for the
  // run."
  std::string device = platform == core::TargetPlatform::iOS ? "simulator" : "emulator";
  feedback_.reportFailure(
      inputs.requestId, Status::blocked, "Quarnel could not provision a " + device + " for the " + inputs.kindWord + ".",
      core::AgentRunResult::BlockedInfo{
          std::string(core::blocked_code::noDeviceConnected),
          "Quarnel tried to boot + connect a " + device +
              " itself and failed — either none exists on this machine (create one in Xcode/Android Studio) or it "
              "failed to boot. Do NOT boot devices out-of-band; fix the device list and call " +
              inputs.toolName + " again."});
}

}  // namespace quarnel::agent_bridge
