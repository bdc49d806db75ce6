/*
 * Keeps one project's settings record matched to its settings file and fills in identifiers read
 * from the app's own project files. edit() changes the record in memory and save() writes it
 * whole; a reload goes the other way and replaces it whole. Device lists, bus events and
 * activations reach the published state only through tasks posted to the main executor. Their
 * handlers hold the model weakly, while a detection or a device refresh holds it strongly until it
 * ends.
 */
#include "app/projects/project_settings_view_model.hpp"

#include <system_error>

#include "app/instances/project_presence_registry.hpp"
#include "app/projects/internal/optional_text.hpp"
#include "base/error.hpp"
#include "base/files.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"

namespace quarnel::projects {
namespace {
namespace fs = std::filesystem;

constexpr std::string_view kBundleIdentifierSetting = "PRODUCT_BUNDLE_IDENTIFIER";

using internal::isSet;

// The lines of `text` split at every line feed and carriage return, the last one included
// even when empty. A file with CR LF endings thus reads as its lines with empty ones between,
// which no rule takes, and no carriage return ends up in a detected identifier.
std::vector<std::string_view> linesOf(std::string_view text) {
  // The views point into `text`, so they must not outlive it. For "ab\ncd" the first pass takes
  // two characters and moves start to 3, and the second takes "cd". After a final line feed start
  // equals the size, where substr still gives an empty line.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    auto end = text.find_first_of("\n\r", start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// Cuts from left to right and searches on from the last cut. `part` must not be empty, since an
// empty one is found everywhere and the loop would not end.
void removeAll(std::string& text, std::string_view part) {
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
}

// The entries of `folder` in the order the file system lists them, hidden ones included;
// empty when it cannot be listed.
std::vector<fs::path> entriesOf(const fs::path& folder) {
  std::vector<fs::path> entries;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return entries;
  for (fs::directory_iterator end; it != end; it.increment(error)) {
    // A listing that fails halfway keeps the entries read so far.
    if (error) break;
    entries.push_back(it->path());
  }
  return entries;
}

// Goes by the name alone: "README.xcodeproj.txt" has the extension ".txt" and is passed over, and
// whether the entry is a folder is not checked.
std::optional<fs::path> firstXcodeProjectEntry(const std::vector<fs::path>& entries) {
  for (const auto& entry : entries) {
    if (entry.extension() == ".xcodeproj") return entry;
  }
  return std::nullopt;
}

// The file as text, when it is readable and valid UTF-8.
std::optional<std::string> readUtf8(const fs::path& file) {
  std::optional<std::string> text;
  // A read that throws counts like a file that is absent, so the detection goes on to lower its
  // flag.
  try {
    text = base::readFile(file);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!text || !base::isValidUtf8(*text)) return std::nullopt;
  return text;
}

// symlink_status looks at the link itself, so a link whose target is gone still counts as
// existing.
bool itemExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error)) && !error;
}

}  // namespace

std::shared_ptr<ProjectSettingsViewModel> ProjectSettingsViewModel::create(ProjectSettingsViewModelServices services) {
  std::shared_ptr<ProjectSettingsViewModel> model(new ProjectSettingsViewModel(std::move(services)));
  // Not part of the constructor, because the handlers capture weak_from_this(), which is empty
  // until a shared_ptr owns the model.
  model->start();
  return model;
}

ProjectSettingsViewModel::ProjectSettingsViewModel(ProjectSettingsViewModelServices services)
    : services_(std::move(services)),
      deviceWorker_(std::make_unique<base::SerialQueue>("project settings devices")) {
  // These checks read the member, as the parameter has been moved from. They throw before start()
  // has subscribed anywhere, so a refused model leaves nothing to undo.
  if (!services_.mainExecutor) throw Error("ProjectSettingsViewModel needs the main executor");
  if (!services_.storage) throw Error("ProjectSettingsViewModel needs a project settings storage");
  if (!services_.bus)
    throw Error("ProjectSettingsViewModel needs the cross-process bus: other instances' saves reload it");
  if (!services_.observeDidBecomeActive)
    throw Error("ProjectSettingsViewModel needs the application's activations (observeDidBecomeActive)");
}

ProjectSettingsViewModel::~ProjectSettingsViewModel() {
  // The handler holds the model weakly, so a late event would do nothing anyway; dropping
  // the subscription keeps the bus's list from growing with every presentation of the sheet.
  if (projectSavedFileBusToken_) services_.bus->unsubscribe(projectSavedFileBusToken_);
}

// Feeds one device list into one published property. Each value travels inside a task for the main
// executor, so the source may report from another thread. The subscription holds the model only
// weakly, and a half of the source that is unset is skipped.
template <class T>
void ProjectSettingsViewModel::mirror(const PublishedDeviceValue<T>& source,
                                      base::Observable<T> ProjectSettingsViewModel::*target) {
  std::weak_ptr<ProjectSettingsViewModel> weak = weak_from_this();
  base::Executor* main = services_.mainExecutor;
  auto deliver = [weak, main, target](T value) {
    main->post([weak, target, value = std::move(value)]() mutable {
      if (auto model = weak.lock()) ((*model).*target).set(std::move(value));
    });
  };
  // A published property starts with its present value: deliver it as the first change.
  if (source.current) deliver(source.current());
  if (source.observe) cancellables_.push_back(source.observe([deliver](const T& value) { deliver(value); }));
}

void ProjectSettingsViewModel::start() {
  const auto& devices = services_.devices;
  mirror(devices.avds, &ProjectSettingsViewModel::availableAvds);
  mirror(devices.simulators, &ProjectSettingsViewModel::availableSimulators);
  mirror(devices.simulatorHolders, &ProjectSettingsViewModel::simulatorHolders);
  mirror(devices.emulatorHolders, &ProjectSettingsViewModel::emulatorHolders);

  // The handler never takes a strong hold on the bus's thread: the model must end on the
  // main executor, where its state lives.
  projectSavedFileBusToken_ = services_.bus->subscribe(
      instances::CrossProcessBusTopicGroup::project,
      [weak = weak_from_this(), main = services_.mainExecutor](const instances::CrossProcessBusEvent& event) {
        postReloadForSavedSettings(weak, *main, event);
      });
  didBecomeActiveObserver_ = services_.observeDidBecomeActive([weak = weak_from_this()] {
    if (auto model = weak.lock()) model->handleDidBecomeActive();
  });
}

// Needs a bound project: the path is dereferenced unchecked, so each caller tests it first.
ProjectSettings ProjectSettingsViewModel::readCurrentSettings() const {
  return services_.storage->load(*currentProjectPath_);
}

void ProjectSettingsViewModel::load(const std::optional<fs::path>& projectPath) {
  currentProjectPath_ = projectPath;
  if (!projectPath) {
    settings.set(ProjectSettings::defaultSettings());
    return;
  }
  settings.set(readCurrentSettings());
  // Posted, not called, so load() returns with the record in place before the loading flags rise.
  services_.mainExecutor->post([self = shared_from_this()] { self->refreshDevices(); });
}

void ProjectSettingsViewModel::edit(const std::function<void(ProjectSettings&)>& change) {
  // Works on a copy, so observers get one change with the finished record, and a `change` that
  // throws leaves the published one as it was.
  ProjectSettings changed = settings.value();
  change(changed);
  settings.set(std::move(changed));
}

void ProjectSettingsViewModel::save() {
  if (!currentProjectPath_) return;
  isSaving.set(true);
  services_.storage->save(settings.value(), *currentProjectPath_);
  isSaving.set(false);
}

void ProjectSettingsViewModel::setXcodeProjectPath(const std::optional<std::string>& path) {
  edit([&path](ProjectSettings& record) { record.xcodeProjectPath = path; });
  save();
  if (isSet(path)) runDetection(*path, isDetectingBundleId, &ProjectSettingsViewModel::detectBundleIdentifier);
}

void ProjectSettingsViewModel::setAndroidProjectPath(const std::optional<std::string>& path) {
  edit([&path](ProjectSettings& record) { record.androidProjectPath = path; });
  save();
  if (isSet(path)) runDetection(*path, isDetectingApplicationId, &ProjectSettingsViewModel::detectApplicationId);
}

void ProjectSettingsViewModel::runDetection(const std::string& path, base::Observable<bool>& flag,
                                            void (ProjectSettingsViewModel::*operation)(const std::string&)) {
  // One detection of a kind at a time: a folder picked while one runs is stored, not read.
  if (flag.value()) return;
  // Raised before the task is queued, so a second pick in the same turn already sees it. Lowering
  // it is left to the operation, which must do so on every path.
  flag.set(true);
  services_.mainExecutor->post([self = shared_from_this(), path, operation] { ((*self).*operation)(path); });
}

void ProjectSettingsViewModel::detectBundleIdentifier(const std::string& projectPath) {
  if (auto xcodeProject = findXcodeProject(fs::path(projectPath))) applyBundleIdentifier(*xcodeProject);
  // Lowered last, after the identifier is stored and saved, and also when nothing was found; a
  // flag left up would keep later picks from being read.
  isDetectingBundleId.set(false);
}

std::optional<fs::path> ProjectSettingsViewModel::findXcodeProject(const fs::path& folder) {
  auto entries = entriesOf(folder);
  // The whole top level is tried before a subfolder is opened: "Z.xcodeproj" here wins over
  // "App/X.xcodeproj" even when App is listed first.
  if (auto found = firstXcodeProjectEntry(entries)) return found;
  for (const auto& entry : entries) {
    std::error_code error;
    if (!fs::is_directory(entry, error)) continue;
    if (auto found = firstXcodeProjectEntry(entriesOf(entry))) return found;
  }
  return std::nullopt;
}

std::optional<std::string> ProjectSettingsViewModel::bundleIdentifierInProjectFile(std::string_view pbxproj) {
  for (auto line : linesOf(pbxproj)) {
    if (line.find(kBundleIdentifierSetting) == std::string_view::npos) continue;
    if (line.find("/*") != std::string_view::npos) continue;
    std::string candidate(line);
    // From `PRODUCT_BUNDLE_IDENTIFIER = "com.shop";` the four cuts leave com.shop behind two
    // spaces, which the trimming takes off.
    removeAll(candidate, kBundleIdentifierSetting);
    removeAll(candidate, "=");
    removeAll(candidate, ";");
    removeAll(candidate, "\"");
    candidate = std::string(base::trimmedBytes(candidate, " \t"));
    // A "$" marks a reference to another build setting, so the search goes on to a later line with
    // a literal value.
    if (candidate.empty() || candidate.find('$') != std::string::npos) continue;
    return candidate;
  }
  return std::nullopt;
}

void ProjectSettingsViewModel::applyBundleIdentifier(const fs::path& xcodeProject) {
  auto text = readUtf8(xcodeProject / "project.pbxproj");
  if (!text) return;
  auto candidate = bundleIdentifierInProjectFile(*text);
  // Checked when the detection runs, not when the folder was picked, so an identifier entered in
  // between is kept.
  if (!candidate || isSet(settings.value().bundleIdentifier)) return;
  edit([&candidate](ProjectSettings& record) { record.bundleIdentifier = *candidate; });
  save();
}

std::optional<fs::path> ProjectSettingsViewModel::gradleBuildFile(const fs::path& folder) {
  for (const char* name : {"app/build.gradle.kts", "app/build.gradle"}) {
    if (itemExists(folder / name)) return folder / name;
  }
  return std::nullopt;
}

std::optional<std::string> ProjectSettingsViewModel::applicationIdInGradleText(std::string_view gradle) {
  for (auto line : linesOf(gradle)) {
    if (line.find("applicationId") == std::string_view::npos) continue;
    auto open = line.find('"');
    if (open == std::string_view::npos) continue;
    auto close = line.find('"', open + 1);
    if (close == std::string_view::npos) continue;
    // The quotes are left out: in `applicationId "a.b"` they stand at 14 and 18, so the value
    // starts at 15 and is 3 long. An empty pair gives length 0 and ends the search with an empty
    // text.
    return std::string(line.substr(open + 1, close - open - 1));
  }
  return std::nullopt;
}

void ProjectSettingsViewModel::detectApplicationId(const std::string& projectPath) {
  if (auto buildFile = gradleBuildFile(fs::path(projectPath))) {
    if (auto text = readUtf8(*buildFile)) applyApplicationId(*text);
  }
  isDetectingApplicationId.set(false);
}

void ProjectSettingsViewModel::applyApplicationId(std::string_view gradleText) {
  auto candidate = applicationIdInGradleText(gradleText);
  // Only a missing candidate is dropped; an empty one is stored and saved like any other.
  if (!candidate || isSet(settings.value().applicationId)) return;
  edit([&candidate](ProjectSettings& record) { record.applicationId = *candidate; });
  save();
}

void ProjectSettingsViewModel::refreshDevices() {
  isLoadingSimulators.set(true);
  isLoadingAvds.set(true);
  // The tools take as long as they take (each within its own limit): on the worker, so the
  // window and its spinners go on answering meanwhile.
  deviceWorker_->post([self = shared_from_this()]() mutable {
    const auto& devices = self->services_.devices;
    if (devices.refreshSimulators) devices.refreshSimulators();
    // Without a lister the names are empty, and that empty list is still published.
    auto names = devices.listAVDs ? devices.listAVDs() : std::vector<std::string>{};
    if (devices.publishAVDs) devices.publishAVDs(names);
    // The hold moves to the main executor, so the model never ends on the worker.
    auto* main = self->services_.mainExecutor;
    main->post([self = std::move(self)] {
      self->isLoadingSimulators.set(false);
      self->isLoadingAvds.set(false);
    });
  });
}

void ProjectSettingsViewModel::handleRemoteSavedFile(const instances::CrossProcessBusEvent& event) {
  postReloadForSavedSettings(weak_from_this(), *services_.mainExecutor, event);
}

void ProjectSettingsViewModel::postReloadForSavedSettings(std::weak_ptr<ProjectSettingsViewModel> weak,
                                                          base::Executor& main,
                                                          const instances::CrossProcessBusEvent& event) {
  // Filtered before posting, so saves of other files cost the main executor no turn. The task
  // copies the id because `event` is a reference that may end with the call.
  if (event.type != instances::CrossProcessBusEvent::Type::projectSavedFile) return;
  if (event.relativePath != ProjectSettings::kFileName) return;
  main.post([weak = std::move(weak), projectId = event.projectId] {
    if (auto model = weak.lock()) model->reloadIfCurrentProject(projectId);
  });
}

void ProjectSettingsViewModel::reloadIfCurrentProject(const std::string& projectId) {
  if (!currentProjectPath_) return;
  // The bound path is standardized first, so a folder given with a trailing slash still matches.
  // The comparison runs at reload time, against the project bound by then.
  if (instances::ProjectPresenceRegistry::standardizedPath(*currentProjectPath_) != projectId) return;
  settings.set(readCurrentSettings());
}

void ProjectSettingsViewModel::handleDidBecomeActive() {
  std::weak_ptr<ProjectSettingsViewModel> weak = weak_from_this();
  services_.mainExecutor->post([weak] {
    auto model = weak.lock();
    // The path is tested when the task runs, so a model unbound in the meantime reads nothing. The
    // file's record replaces the one in memory, so an edit that was not saved does not survive
    // this.
    if (model && model->currentProjectPath_) model->settings.set(model->readCurrentSettings());
  });
}

}  // namespace quarnel::projects
