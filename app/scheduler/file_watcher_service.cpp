#include "app/scheduler/file_watcher_service.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/collation.hpp"
#include "base/files.hpp"
#include "base/json_text.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

namespace quarnel::scheduler {

namespace fs = std::filesystem;
using instances::ClaimKind;
using projects::ScheduleEvent;

namespace {

constexpr std::string_view kSchedulesFolder = "Schedules";
constexpr std::string_view kTriggersFolder = "Triggers";
constexpr std::string_view kProcessedFolder = "Processed";


// Visible entries of `folder` whose names pass `keep`, in listing order; none when unlistable.
std::vector<fs::path> listDropFiles(const fs::path& folder, bool (*keep)(std::string_view)) {
  std::vector<fs::path> found;
  std::error_code error;
  fs::directory_iterator it(folder, error), end;
  for (; !error && it != end; it.increment(error)) {
    const auto& path = it->path();
    if (!base::isHidden(path) && keep(path.filename().string())) found.push_back(path);
  }
  return found;
}

// No schedule or trigger file is larger; a bigger one is not read.
constexpr std::size_t kMaxDropFileBytes = 1u << 20;

template <class Format>
std::optional<Format> parseDropFile(const fs::path& file, const base::ForeignFileRead& read) {
  // Another program's folder: a FIFO, device or link planted under a drop file's name was
  // never opened (it would hold the reader or read without end); it fails like a bad file.
  if (!read.bytes) {
    if (read.problem != base::ForeignFileProblem::missing) {
      base::log(base::LogLevel::warn, base::LogTag::Scheduler,
                "FileWatcherService", "Set aside " + file.filename().string() + ": " + std::string(base::describe(read.problem)));
    }
    return std::nullopt;
  }
  try {
    auto format = Format::fromJson(base::parseJson(*read.bytes));
    if (!format.validate().empty()) return std::nullopt;
    return format;
  } catch (const std::exception&) {
    return std::nullopt;  // a file still being written fails like any other bad file
  }
}

}  // namespace

FileWatcherService::FileWatcherService(FileWatcherCollaborators collaborators)
    : deps_(std::move(collaborators)),
      reader_(deps_.mainExecutor, deps_.reads, "drop-folder-reads") {
  ensureDropFolders();
}

FileWatcherService::~FileWatcherService() { reader_.stop(); }

void FileWatcherService::ensureDropFolders() const {
  for (auto name : {kSchedulesFolder, kTriggersFolder, kProcessedFolder}) {
    std::error_code error;
    fs::create_directories(folder(name), error);
  }
}

std::string FileWatcherService::processedName(base::Date now, const std::string& fileName) {
  std::string stamp = base::formatIso8601(now);
  std::replace(stamp.begin(), stamp.end(), ':', '-');
  std::string name = stamp + "_" + fileName;
  if (name.size() <= base::kMaxFileNameBytes) return name;
  // A long dropped name loses the end of its stem, cut at a character; its kind's ending stays.
  std::string_view ending = fileName.ends_with(kTriggerFileSuffix)    ? kTriggerFileSuffix
                            : fileName.ends_with(kScheduleFileSuffix) ? kScheduleFileSuffix
                                                                      : std::string_view();
  std::string_view stem = std::string_view(fileName).substr(0, fileName.size() - ending.size());
  return stamp + "_" + std::string(base::cutAtCharacter(stem, base::kMaxFileNameBytes - stamp.size() - 1 - ending.size())) +
         std::string(ending);
}

void FileWatcherService::startLeaderElection(ProjectLookup projectLookup) {
  projectLookup_ = std::move(projectLookup);
  auto generation = ++triggerPollGeneration_;
  scanTriggerFiles();
  scheduleTriggerPoll(generation);
  if (elector_ || !deps_.bus) return;
  const auto alive = lifetime_.watch();
  base::Executor& main = deps_.mainExecutor;
  // The elector calls from its own queue; the watcher lives on main.
  elector_ = std::make_unique<instances::SingletonLeaderElector>(
      "file-watcher", kClaimLease,
      [this, alive, &main] {
        main.post([this, alive] {
          if (alive) handleBecameLeader();
        });
      },
      [this, alive, &main] {
        main.post([this, alive] {
          if (alive) handleResignedLeader();
        });
      },
      deps_.claims, *deps_.bus);
}

void FileWatcherService::scheduleTriggerPoll(std::uint64_t generation) {
  const auto alive = lifetime_.watch();
  deps_.mainExecutor.postAfter(kPollInterval, [this, alive, generation] {
    if (!alive || triggerPollGeneration_ != generation) return;
    scheduleTriggerPoll(generation);
    scanTriggerFiles();
  });
}

void FileWatcherService::scheduleSchedulePoll(std::uint64_t generation) {
  const auto alive = lifetime_.watch();
  deps_.mainExecutor.postAfter(kPollInterval, [this, alive, generation] {
    if (!alive || schedulePollGeneration_ != generation) return;
    scheduleSchedulePoll(generation);
    importScheduleFiles();
  });
}

void FileWatcherService::handleBecameLeader() {
  if (isWatching.value()) return;
  isWatching.set(true);
  importScheduleFiles();
  scheduleSchedulePoll(++schedulePollGeneration_);
}

void FileWatcherService::handleResignedLeader() {
  if (!isWatching.value()) return;
  ++schedulePollGeneration_;
  isWatching.set(false);
}

std::optional<std::pair<std::string, fs::path>> FileWatcherService::lookupProject(const std::string& name) const {
  if (projectLookup_)
    if (auto open = projectLookup_(); open && open->first == name) return open;
  // Never a path outside the projects root, whatever the name says.
  if (!isSingleFolderName(name)) return std::nullopt;
  fs::path projects = deps_.userRoot() / "Projects";
  std::error_code error;
  if (fs::exists(projects / name, error)) return std::pair{name, projects / name};
  fs::directory_iterator it(projects, error), end;
  for (; !error && it != end; it.increment(error)) {
    std::error_code kind;
    if (it->is_directory(kind) && base::localizedCaseInsensitiveEqual(it->path().filename().string(), name))
      return std::pair{it->path().filename().string(), it->path()};
  }
  return std::nullopt;
}

bool FileWatcherService::moveToProcessed(const fs::path& file, std::string_view outcome) const {
  fs::path target = folder(kProcessedFolder) / std::string(outcome);
  std::error_code error;
  fs::create_directories(target, error);
  if (!error) {
    fs::path destination = target / processedName(deps_.clock.now(), file.filename().string());
    // A taken name is never replaced: the earlier file keeps it and this one goes.
    if (!fs::exists(destination, error)) {
      fs::rename(file, destination, error);
      if (!error) return true;
    }
  }
  // A handled file never stays to be handled again.
  return fs::remove(file, error);
}

void FileWatcherService::importScheduleFiles() {
  lastPollTime.set(deps_.clock.now());
  if (scheduleImportInFlight_) {
    scheduleImportAgain_ = true;
    return;
  }
  scheduleImportInFlight_ = true;
  const auto alive = lifetime_.watch();
  reader_.run(
      [read = reader_.read(), schedules = folder(kSchedulesFolder)] {
        // On the reading worker: nothing of the watcher is touched here.
        std::vector<DroppedFile> files;
        for (auto& file : listDropFiles(schedules, isScheduleFileName)) {
          auto bytes = read(file, kMaxDropFileBytes);
          files.push_back({std::move(file), std::move(bytes)});
        }
        return files;
      },
      [this, alive](std::vector<DroppedFile> files) {
        if (alive) applyScheduleFiles(std::move(files));
      });
}

void FileWatcherService::applyScheduleFiles(std::vector<DroppedFile> files) {
  scheduleImportInFlight_ = false;
  for (const auto& file : files) {
    auto format = parseDropFile<ScheduleFileFormat>(file.path, file.read);
    auto project = format ? lookupProject(format->projectName) : std::nullopt;
    if (!project) {
      moveToProcessed(file.path, "failed");
      continue;
    }
    deps_.scheduler.setProject(project->second);
    deps_.scheduler.importEvents(format->events);
    lastProcessedFile.set(file.path.filename().string());
    moveToProcessed(file.path, "success");
  }
  if (scheduleImportAgain_) {
    scheduleImportAgain_ = false;
    importScheduleFiles();
  }
}

void FileWatcherService::scanTriggerFiles() {
  lastPollTime.set(deps_.clock.now());
  if (triggerScanInFlight_) {
    triggerScanAgain_ = true;
    return;
  }
  triggerScanInFlight_ = true;
  const auto alive = lifetime_.watch();
  reader_.run(
      [triggers = folder(kTriggersFolder)] {
        // On the reading worker: nothing of the watcher is touched here, and nothing is read
        // yet: a file is read once this instance holds its claim, so a burst of files costs
        // one read each, not a read of every waiting file at every pass.
        // Oldest first; a file whose birth time the file system does not keep counts as the oldest.
        std::vector<std::pair<std::chrono::system_clock::time_point, fs::path>> ordered;
        for (auto& file : listDropFiles(triggers, isTriggerFileName))
          ordered.emplace_back(base::birthTime(file).value_or(std::chrono::system_clock::time_point::min()),
                               std::move(file));
        // File times are coarse: files dropped together often share one, and then the name decides.
        std::sort(ordered.begin(), ordered.end());
        std::vector<fs::path> files;
        for (auto& entry : ordered) files.push_back(std::move(entry.second));
        return files;
      },
      [this, alive](std::vector<fs::path> files) {
        if (alive) claimNextTrigger(std::move(files), 0);
      });
}

void FileWatcherService::claimNextTrigger(std::vector<fs::path> files, std::size_t next) {
  for (; next < files.size(); ++next) {
    const fs::path& file = files[next];
    std::string name = file.filename().string();
    auto claim = deps_.claims.tryAcquire(ClaimKind::triggerFile, name, kClaimLease, instances::ClaimPayload{{"filename", name}});
    if (!claim) continue;  // another instance has it; it may still be here at a later pass
    if (deps_.outageActive && deps_.outageActive()) {
      moveToProcessed(file, "deferred-outage");
      claim->release();
      continue;
    }
    const auto alive = lifetime_.watch();
    reader_.run(
        [read = reader_.read(), file] { return DroppedFile{file, read(file, kMaxDropFileBytes)}; },
        [this, alive, files = std::move(files), next, claim = std::move(claim)](DroppedFile dropped) mutable {
          if (!alive) return claim->release();
          if (handleClaimedTrigger(dropped, std::move(claim)) == TriggerOutcome::queued)
            return finishTriggerPass(true);  // one trigger a pass
          claimNextTrigger(std::move(files), next + 1);
        });
    return;
  }
  finishTriggerPass(false);
}

void FileWatcherService::finishTriggerPass(bool queued) {
  triggerScanInFlight_ = false;
  if (queued) {
    startDrainingIfNeeded();
    scheduleFastPollIfNeeded();
  }
  if (triggerScanAgain_) {
    triggerScanAgain_ = false;
    scanTriggerFiles();
  }
}

FileWatcherService::TriggerOutcome FileWatcherService::handleClaimedTrigger(const DroppedFile& file,
                                                                            std::shared_ptr<instances::Claim> claim) {
  std::string name = file.path.filename().string();
  auto trigger = parseDropFile<TriggerFileFormat>(file.path, file.read);
  if (!trigger || !lookupProject(trigger->projectName)) {
    moveToProcessed(file.path, "failed");
    claim->release();
    return TriggerOutcome::setAside;
  }
  // Another instance that read the file before this one claimed it finds it gone and leaves it.
  bool stillThere = moveToProcessed(file.path, "success");
  claim->release();
  if (!stillThere) return TriggerOutcome::setAside;
  lastProcessedFile.set(name);
  if (triggerQueue_.size() >= kQueueLimit) triggerQueue_.pop_front();
  triggerQueue_.push_back(std::move(*trigger));
  return TriggerOutcome::queued;
}

void FileWatcherService::scheduleFastPollIfNeeded() {
  // The folder as it is now, not as the pass found it: a file dropped while the pass ran is
  // taken 0.2 s later rather than at the next minute's poll.
  const auto alive = lifetime_.watch();
  reader_.run([triggers = folder(kTriggersFolder)] { return !listDropFiles(triggers, isTriggerFileName).empty(); },
              [this, alive](bool waiting) {
                if (alive && waiting) scheduleFastPoll();
              });
}

void FileWatcherService::scheduleFastPoll() {
  if (fastPollPending_) return;
  fastPollPending_ = true;
  const auto alive = lifetime_.watch();
  deps_.mainExecutor.postAfter(kFastPollInterval, [this, alive] {
    if (!alive) return;
    fastPollPending_ = false;
    scanTriggerFiles();
  });
}

void FileWatcherService::startDrainingIfNeeded() {
  if (draining_ || triggerQueue_.empty()) return;
  draining_ = true;
  const auto alive = lifetime_.watch();
  deps_.mainExecutor.post([this, alive] {
    if (alive) drainNext();
  });
}

void FileWatcherService::drainNext() {
  if (triggerQueue_.empty()) {
    draining_ = false;
    return;
  }
  auto trigger = std::move(triggerQueue_.front());
  triggerQueue_.pop_front();
  const auto alive = lifetime_.watch();
  auto next = [this, alive, &main = deps_.mainExecutor] {
    main.post([this, alive] {
      if (alive) drainNext();
    });
  };
  auto project = lookupProject(trigger.projectName);
  if (!project) return next();  // removed since it was accepted: dropped
  deps_.scheduler.setProject(project->second);
  if (!projectLoader) return executeTrigger(trigger, next);
  projectLoader(trigger.projectName, [this, alive, trigger, next](bool opened) {
    if (!alive) return;
    if (!opened) return next();
    executeTrigger(trigger, next);
  });
}

void FileWatcherService::executeTrigger(const TriggerFileFormat& trigger, std::function<void()> done) {
  auto& scheduler = deps_.scheduler;
  switch (trigger.run.kind) {
    case TriggerRun::Kind::eventById: return scheduler.runEvent(trigger.run.eventId, trigger.buildFirst, trigger.params, done);
    case TriggerRun::Kind::eventByName:
      return scheduler.runEventNamed(trigger.run.eventName, trigger.buildFirst, trigger.params, done);
    case TriggerRun::Kind::allEnabled: return scheduler.runAllEnabledEvents(trigger.buildFirst, trigger.params, done);
    case TriggerRun::Kind::directTarget: return runDirect(trigger, done);
  }
}

void FileWatcherService::runDirect(const TriggerFileFormat& trigger, std::function<void()> done) {
  auto& scheduler = deps_.scheduler;
  if (!scheduler.currentProjectPath) {
    scheduler.lastError.publish(std::string(kNoProjectSelected));
    return done();
  }
  fs::path folder = *scheduler.currentProjectPath;
  base::Clock& clock = deps_.clock;
  scheduler.gate().acquireHold([&scheduler, &clock, folder, trigger, done](GateHold hold) {
    scheduler.lastError.set(std::nullopt);
    projects::ExecutionRequest request;
    request.settings = scheduler.settingsFor(folder);
    ScheduleEvent& event = request.event;
    event.id = base::Uuid::random();
    event.name = std::string(kDirectTriggerName);
    event.isEnabled = true;
    event.target = trigger.run.target;
    event.trigger = projects::ScheduleTrigger::onRequest();
    event.targetPlatform = request.settings.activePlatform;
    if (trigger.deviceKey) {
      std::string key(base::trimmed(*trigger.deviceKey));
      if (!key.empty()) event.pinnedDevice = projects::PinnedDevice{key, key};
    }
    event.createdAt = clock.now();
    request.buildFirst = trigger.buildFirst;
    request.parameterOverrides = trigger.params;
    auto shared = std::make_shared<GateHold>(std::move(hold));
    scheduler.executor().execute(std::move(request), [&scheduler, shared, done](projects::ExecutionResult result) {
      if (result.error) scheduler.lastError.publish(*result.error);
      shared->release();
      done();
    });
  });
}

}  // namespace quarnel::scheduler
