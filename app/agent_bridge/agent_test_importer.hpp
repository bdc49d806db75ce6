// Agent-authored test files dropped into "AgentImports" (and the legacy "CursorImports") are
// imported in the one instance that leads the role "agent-test-importer": each file becomes a
// project handed to the project window, optionally built and run, and is archived into the
// folder's "processed" subfolder. While an agent request executes, scans wait and resume
// after it. Every step goes to a plain-text log a person or an agent can read.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/foreign_reads.hpp"
#include "app/agent_bridge/request_project_resolution.hpp"
#include "app/model/test.hpp"
#include "app/projects/window_services.hpp"
#include "base/expected.hpp"
#include "base/lifetime.hpp"
#include "base/observable.hpp"
#include "core/agent_test_schema.hpp"

namespace quarnel::base {
class Executor;
}

namespace quarnel::instances {
class ClaimsRegistry;
class CrossProcessBus;
class SingletonLeaderElector;
}  // namespace quarnel::instances

namespace quarnel::agent_bridge {

class AgentImportProgressModel;
class AgentRunFeedbackCenter;
class DirectoryEventSource;

// What the build, install and run tail needs of the device layer. Every `done` runs on the
// main executor.
class ImportBuilds {
 public:
  struct IOSBuilt {
    std::string appName;
    std::string simulatorUDID;
    std::string simulatorName;
    std::string iosVersion;
  };
  struct AndroidBuilt {
    std::string apkPath;
    std::string applicationId;
  };
  virtual ~ImportBuilds() = default;
  virtual void buildIOS(const std::string& projectPath, const std::string& bundleIdentifier,
                        const std::optional<std::string>& simulatorUDID,
                        std::function<void(base::Expected<IOSBuilt, std::string>)> done) = 0;
  virtual void buildAndroid(const std::string& projectPath, const std::string& applicationId,
                            std::function<void(base::Expected<AndroidBuilt, std::string>)> done) = 0;
  // Boots a simulator or starts an emulator when none runs; false when none could be had.
  virtual void ensureDeviceReady(core::TargetPlatform platform, std::function<void(bool)> done) = 0;
  // The simulator the device preview drives, else the platform's active one, else the
  // preview's selection.
  virtual std::optional<std::string> boundSimulatorUDID() = 0;
  // The app name of the iOS build service's last successful build, whoever asked for it.
  virtual std::optional<std::string> lastIOSAppName() = 0;
  virtual void selectPlatform(core::TargetPlatform platform) = 0;
  // The simulator a build used becomes the application's target.
  virtual void adoptBuiltSimulator(const IOSBuilt& built) = 0;
};

inline constexpr std::string_view kTestImporterRoleKey = "agent-test-importer";

// An entry of a drop folder that is an agent-authored test file: extension exactly "json" and
// ".quarnel" (or the older ".tavrine") somewhere in its name.
bool isAgentTestFileName(const std::string& fileName);

class AgentTestImporter final : public projects::AgentImportWatch {
 public:
  struct Folders {
    std::filesystem::path agentImports;
    std::filesystem::path legacyCursorImports;
    std::filesystem::path projectsRoot;  // asked again at every import
    std::filesystem::path logFile;
  };

  AgentTestImporter(base::Executor& main, AgentRunFeedbackCenter& feedback, ImportBuilds& builds,
                    AgentTargetReadiness& preflight, instances::ClaimsRegistry& claims, instances::CrossProcessBus& bus,
                    std::function<Folders()> folders, base::ForeignReads reads = {});
  ~AgentTestImporter() override;

  // The progress the user sees; none: the import shows nothing.
  void setProgress(AgentImportProgressModel* progress) { progress_ = progress; }

  // Replaces the pending handlers and joins the role's election once. Every scan, the
  // watchers' too, takes the handlers given last: those of a window that has closed since
  // would refuse every import.
  void startWatching(ImportHandler onImport, AutoRunHandler onAutoRun) override;

  // What the leadership callbacks run on the main executor; public so tests need not elect.
  void handleBecameLeader();
  void handleResignedLeader();
  bool isWatchingForImports() const { return watching_; }
  int watcherCount() const { return static_cast<int>(watchers_.size()); }

  // One scan of one folder; `done` when it has ended or was deferred.
  void checkForNewImports(const std::filesystem::path& folder, std::function<void()> done = {});
  bool scanInProgress() const { return scanInProgress_; }
  bool rescanRequested() const { return rescanRequested_; }

  // Decodes one file's text into a project and records its options; throws
  // core::DecodingError, before recording anything, when it cannot be decoded or its project
  // cannot be stored under its name. Every interaction the file holds becomes a step: the
  // authoring rules create_test applies are not this road's (older clients, and people, write
  // concrete steps and leave out the launch bookends).
  projects::Project importRecord(const std::string& text);

  // A test that opens with terminate and open application steps and ends with terminate
  // application (at least four steps) keeps only the steps between, as an auto-launch test
  // whose agent-side step numbers run 2 ahead.
  static void stripImportedScaffold(model::Test& test);

  std::optional<projects::Project> lastImportedProject;
  bool lastAutoRun = true;
  std::optional<bool> lastBuildFirst;
  std::optional<std::string> lastSimulatorUDID;

  void log(const std::string& message);

  // After a build, the run waits this long before the tests go to the window.
  static constexpr std::chrono::seconds kRunDelay{2};

 private:
  struct Scan;
  // What the reading worker found in the folder.
  struct FolderListing {
    std::optional<std::string> error;
    std::vector<std::pair<std::filesystem::path, bool>> entries;  // with whether each is a folder
    bool foundTrigger = false;
    std::optional<std::string> triggerSimulator;
  };
  void listed(std::shared_ptr<Scan> scan, FolderListing listing);
  // Takes the scan's next file: its read runs on the reading worker, the rest back here.
  void processNext(std::shared_ptr<Scan> scan);
  void processRead(std::shared_ptr<Scan> scan, const std::filesystem::path& file, base::ForeignFileRead read);
  void finishImport(std::shared_ptr<Scan> scan, const std::filesystem::path& file, bool accepted);
  void buildPath(std::shared_ptr<Scan> scan, const std::filesystem::path& file);
  void installedAppPath(std::shared_ptr<Scan> scan, const std::filesystem::path& file);
  void endFile(std::shared_ptr<Scan> scan, const std::filesystem::path& file, bool ready = false);
  void endOfScan(std::shared_ptr<Scan> scan);
  void endScan();
  void scanAll();
  // `text`: what the file held, where its request id is looked for.
  void reportImportFailure(const std::string& text, const std::string& description);

  base::Executor& main_;
  AgentRunFeedbackCenter& feedback_;
  ImportBuilds& builds_;
  AgentTargetReadiness& preflight_;
  instances::ClaimsRegistry& claims_;
  instances::CrossProcessBus& bus_;
  std::function<Folders()> folders_;
  AgentImportProgressModel* progress_ = nullptr;
  std::unique_ptr<instances::SingletonLeaderElector> elector_;
  std::vector<std::unique_ptr<DirectoryEventSource>> watchers_;
  bool watching_ = false;
  bool scanInProgress_ = false;
  bool rescanRequested_ = false;
  std::set<std::string> inFlight_;
  std::optional<base::Subscription> settleObservation_;
  base::Lifetime lifetime_;
  // Last, so that it stops (finishing the read in progress) before the members it reaches go.
  base::ForeignReader reader_;
};

}  // namespace quarnel::agent_bridge
