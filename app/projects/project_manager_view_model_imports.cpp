// The project window model's side of an agent import: taking an imported project in, merging
// its tests, recording the target app in the settings and filing the tests into a suite.

#include <memory>
#include <system_error>

#include <nlohmann/json.hpp>
#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include "app/projects/project_manager_view_model.hpp"
#include "base/error.hpp"
#include "base/files.hpp"
#include "base/json_text.hpp"

namespace quarnel::projects {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDefaultImportSuiteName = "Agent";

// Equal apart from letter case under the user's locale: a collation that weighs base letters
// and accents but not case, so "agent" and "AGENT" match and "Agént" does not. The POSIX
// locale (LANG=C) collates by code point, which would make case count again: it falls back to
// the root collation.
class CaseInsensitiveCollation {
 public:
  CaseInsensitiveCollation() {
    UErrorCode status = U_ZERO_ERROR;
    std::string_view locale = uloc_getDefault();
    collator_ = ucol_open(locale.find("POSIX") == std::string_view::npos ? locale.data() : "", &status);
    if (U_FAILURE(status)) {
      if (collator_) ucol_close(collator_);
      collator_ = nullptr;
      return;
    }
    ucol_setStrength(collator_, UCOL_SECONDARY);
  }
  ~CaseInsensitiveCollation() {
    if (collator_) ucol_close(collator_);
  }
  CaseInsensitiveCollation(const CaseInsensitiveCollation&) = delete;
  CaseInsensitiveCollation& operator=(const CaseInsensitiveCollation&) = delete;

  bool equal(const std::string& a, const std::string& b) const {
    if (!collator_) return a == b;  // no collation data: fall back to the exact comparison
    UErrorCode status = U_ZERO_ERROR;
    auto order = ucol_strcollUTF8(collator_, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                  static_cast<int32_t>(b.size()), &status);
    if (U_FAILURE(status)) return a == b;
    return order == UCOL_EQUAL;
  }

 private:
  UCollator* collator_ = nullptr;
};

// The settings of a project folder for the import target: the stored record, the default
// record when there is no file, or nothing when a file is there but cannot be read or decoded.
std::optional<ProjectSettings> readSettingsForImport(const fs::path& projectFolder) {
  fs::path file = ProjectSettingsStorage::settingsFile(projectFolder);
  std::error_code error;
  auto status = fs::symlink_status(file, error);
  if (error && error != std::errc::no_such_file_or_directory) return std::nullopt;
  if (status.type() == fs::file_type::not_found) return ProjectSettings::defaultSettings();
  auto bytes = base::readFile(file);
  if (!bytes) return std::nullopt;
  auto json = base::tryParseJson(*bytes);
  if (!json) return std::nullopt;
  try {
    return ProjectSettings::fromJson(*json);
  } catch (const ProjectSettingsDecodingError&) {
    return std::nullopt;
  }
}

// Takes `candidate` into `target` by the import's rule; true when it changed the value.
bool takeOver(std::optional<std::string>& target, const std::optional<std::string>& candidate, bool needsDot) {
  if (!candidate || candidate->empty()) return false;
  if (needsDot && candidate->find('.') == std::string::npos) return false;
  if (target && *target == *candidate) return false;
  target = *candidate;
  return true;
}

}  // namespace

const ProjectSettingsStorage& ProjectManagerViewModel::settingsStorage() const {
  if (!services_.settingsStorage) throw Error("ProjectManagerViewModel needs a project settings storage");
  return *services_.settingsStorage;
}

void ProjectManagerViewModel::startAgentImports(const std::shared_ptr<ProjectEditor>& editor,
                                                AgentImportWatch::AutoRunHandler onAutoRun) {
  isAutoLoadEnabled.set(true);
  if (!agentImporter) return;
  std::weak_ptr<ProjectManagerViewModel> weak = weak_from_this();
  base::Executor* main = services_.mainExecutor;
  // The importer calls from its own task; the model is only touched on the main executor.
  agentImporter->startWatching(
      [weak, editor, main](const Project& imported, std::function<void(bool)> done) {
        main->post([weak, editor, imported, done = std::move(done)] {
          auto model = weak.lock();
          if (!model) return done(false);
          model->receiveImportedProject(imported, editor, done);
        });
      },
      std::move(onAutoRun));
}

bool ProjectManagerViewModel::importReferencesResolve(const std::vector<model::TestPtr>& imported,
                                                      const std::vector<model::TestPtr>& existing) {
  if (!services_.validateReferences) return true;
  auto message = services_.validateReferences(imported, existing);
  if (!message) return true;
  if (agentImporter && agentImporter->lastRequestId && services_.agentFeedback) {
    services_.agentFeedback->reportFailure(*agentImporter->lastRequestId, core::AgentRunStatus::importFailed, *message,
                                           std::nullopt, std::nullopt);
  }
  return false;
}

void ProjectManagerViewModel::receiveImportedProject(const Project& imported, const std::shared_ptr<ProjectEditor>& editor,
                                                     std::function<void(bool)> done) {
  std::string iosProjectPath =
      agentImporter && agentImporter->lastIOSProjectPath ? *agentImporter->lastIOSProjectPath : std::string();
  refreshAvailableProjects();
  // The tests go only into the project of exactly the imported name: a load that failed or a
  // name the creation refused leaves another project open, which must not receive them.
  auto isOpen = [name = imported.name](const ProjectManagerViewModel& model) {
    return model.project.value() && model.project.value()->name == name;
  };

  if (availableProjects.value().contains(imported.name)) {
    std::weak_ptr<ProjectManagerViewModel> weak = weak_from_this();
    performProjectLoad(imported.name, editor, true, [weak, imported, editor, iosProjectPath, isOpen, done] {
      auto model = weak.lock();
      if (!model || !isOpen(*model)) return done(false);
      Project merged = *model->project.value();
      if (!model->importReferencesResolve(imported.tests, merged.tests)) return done(false);
      mergeImportedTests(imported.tests, merged);
      model->project.set(merged);
      model->finishImport(imported, false, iosProjectPath, editor, done);
    });
    return;
  }

  if (!importReferencesResolve(imported.tests, {})) return done(false);
  createProject(imported.name, *editor);
  if (!isOpen(*this)) return done(false);
  Project created = *project.value();
  created.tests = imported.tests;
  project.set(created);
  finishImport(imported, true, iosProjectPath, editor, done);
}

void ProjectManagerViewModel::finishImport(const Project& imported, bool isNew, const std::string& iosProjectPath,
                                           const std::shared_ptr<ProjectEditor>& editor,
                                           const std::function<void(bool)>& done) {
  const Project open = *project.value();
  if (!iosProjectPath.empty()) iosProjectPaths[open.name] = iosProjectPath;
  if (auto failure = saveTests(open.tests, open)) {
    // The agent hears that its tests are not stored rather than an import that seemed to work.
    if (agentImporter && agentImporter->lastRequestId && services_.agentFeedback) {
      services_.agentFeedback->reportFailure(*agentImporter->lastRequestId, core::AgentRunStatus::importFailed,
                                             *failure + " — free some disk space or check the project folder, then re-issue create_test.",
                                             std::nullopt, std::nullopt);
    }
    editor->tests = open.tests;
    return done(false);
  }
  saveProjectMetadata();
  editor->tests = open.tests;
  if (isNew) refreshAvailableProjects();
  if (project.value()) applyImportTargetToSettings(*project.value());
  addToImportSuite(imported.tests);
  done(true);
}

void ProjectManagerViewModel::mergeImportedTests(const std::vector<model::TestPtr>& imported, Project& into) {
  for (const auto& test : imported) {
    auto match = std::find_if(into.tests.begin(), into.tests.end(),
                              [&test](const model::TestPtr& existing) { return existing->name() == test->name(); });
    if (match == into.tests.end()) {
      test->setIndex(static_cast<std::int64_t>(into.tests.size()));
      into.tests.push_back(test);
      continue;
    }
    const model::TestPtr replaced = *match;
    test->setId(replaced->id());
    test->setIndex(replaced->index());
    test->setSelfHealingMode(replaced->selfHealingMode());
    test->setRunCount(replaced->runCount());
    *match = test;
  }
}

void ProjectManagerViewModel::applyImportTargetToSettings(const Project& target) {
  if (!agentImporter) return;
  auto read = readSettingsForImport(target.path);
  // A file we cannot read may be a newer program's or a hand edit: replacing it would lose it.
  if (!read) return;
  ProjectSettings settings = *read;
  const AgentImportWatch& importer = *agentImporter;
  bool changed = false;
  if (importer.lastTargetPlatform == TargetPlatform::android) {
    changed |= takeOver(settings.androidProjectPath, importer.lastAndroidProjectPath, false);
    changed |= takeOver(settings.applicationId, importer.lastApplicationId, true);
  } else {
    changed |= takeOver(settings.xcodeProjectPath, importer.lastIOSProjectPath, false);
    changed |= takeOver(settings.bundleIdentifier, importer.lastBundleIdentifier, true);
  }
  changed |= settings.choosePlatform(importer.lastTargetPlatform);
  if (changed) settingsStorage().save(settings, target.path);
}

std::optional<Suite> ProjectManagerViewModel::addToImportSuite(const std::vector<model::TestPtr>& tests) {
  if (!services_.suites) return std::nullopt;
  std::string name = agentImporter && agentImporter->lastSuiteName ? *agentImporter->lastSuiteName
                                                                   : std::string(kDefaultImportSuiteName);
  std::optional<Suite> suite;
  CaseInsensitiveCollation collation;
  for (const auto& candidate : services_.suites->suites()) {
    if (collation.equal(candidate.name, name)) {
      suite = candidate;
      break;
    }
  }
  if (!suite) suite = services_.suites->createSuite(name, std::nullopt, std::nullopt);
  if (!suite) return std::nullopt;
  for (const auto& test : tests) services_.suites->addTests(test->id(), *suite);
  return suite;
}

}  // namespace quarnel::projects
