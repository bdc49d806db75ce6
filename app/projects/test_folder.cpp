#include "app/projects/test_folder.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/model/toolbox_item.hpp"
#include "app/projects/project.hpp"
#include "app/projects/project_file_manager.hpp"
#include "base/files.hpp"
#include "base/log.hpp"

namespace quarnel::projects {
namespace fs = std::filesystem;

namespace {

// Entry names in the order the file system lists them. Throws base::FileError.
std::vector<std::string> listNames(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) throw base::FileError("Could not list " + folder.string() + ": " + error.message());
  std::vector<std::string> names;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) throw base::FileError("Could not list " + folder.string() + ": " + error.message());
    names.push_back(it->path().filename().string());
  }
  return names;
}

bool isStepFileName(std::string_view name) {
  return name.starts_with(kStepFilePrefix) && name.ends_with(kStepFileSuffix);
}

// One thread for the process, taking queued writes in the order they were handed over.
class SerialWriterQueue {
 public:
  static SerialWriterQueue& processWide() {
    static SerialWriterQueue queue;
    return queue;
  }

  void post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    work_.push_back(std::move(work));
    changed_.notify_all();
  }

  void waitUntilIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return work_.empty() && !busy_; });
  }

  ~SerialWriterQueue() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stopping_ || !work_.empty(); });
      if (work_.empty()) return;  // stopping, and everything queued has been written
      auto work = std::move(work_.front());
      work_.pop_front();
      busy_ = true;
      lock.unlock();
      work();
      lock.lock();
      busy_ = false;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> work_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace

fs::path testFolderURL(const fs::path& projectFolder, const base::Uuid& testId) {
  return projectFolder / ("test_" + testId.string());
}

std::string stepFileName(std::size_t position) {
  return std::string(kStepFilePrefix) + std::to_string(position) + std::string(kStepFileSuffix);
}

std::optional<std::int64_t> stepFileNumber(std::string_view fileName) {
  for (std::size_t start = fileName.find(kStepFilePrefix); start != std::string_view::npos;
       start = fileName.find(kStepFilePrefix, start + 1)) {
    std::size_t digitsBegin = start + kStepFilePrefix.size();
    std::size_t digitsEnd = digitsBegin;
    while (digitsEnd < fileName.size() && fileName[digitsEnd] >= '0' && fileName[digitsEnd] <= '9') ++digitsEnd;
    if (digitsEnd == digitsBegin || fileName.substr(digitsEnd, kStepFileSuffix.size()) != kStepFileSuffix) continue;
    std::int64_t value = 0;
    for (std::size_t i = digitsBegin; i < digitsEnd; ++i) {
      int digit = fileName[i] - '0';
      if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return std::nullopt;
      value = value * 10 + digit;
    }
    return value;
  }
  return std::nullopt;
}

std::string TestLoadOutcome::otherErrorDescription() const {
  if (!otherError) return {};
  try {
    std::rethrow_exception(otherError);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "Unknown error";
  }
}

model::ToolboxItems loadToolboxItems(const fs::path& testFolder) {
  std::vector<std::string> names;
  for (auto& name : listNames(testFolder)) {
    if (name.starts_with(kStepFilePrefix) && fs::path(name).extension() == ".json") names.push_back(std::move(name));
  }
  static constexpr auto kLast = std::numeric_limits<std::int64_t>::max();
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return stepFileNumber(a).value_or(kLast) < stepFileNumber(b).value_or(kLast);
  });
  model::ToolboxItems items;
  items.reserve(names.size());
  for (const auto& name : names) items.push_back(model::MigrationLoader::shared().load<model::ToolboxItem>(testFolder / name));
  return items;
}

TestLoadOutcome loadTestFolder(const fs::path& testFolder) {
  TestLoadOutcome outcome{testFolder, nullptr, std::nullopt, nullptr};
  try {
    auto names = listNames(testFolder);
    if (std::find(names.begin(), names.end(), kTestMetadataFileName) == names.end()) {
      throw TestFolderError(1, "No metadata file in " + testFolder.filename().string());
    }
    // The whole test document is decoded, its copy of the steps included (a corrupt copy fails
    // the folder); the step files then replace those steps, being the authority.
    auto test = model::MigrationLoader::shared().load<model::Test>(testFolder / kTestMetadataFileName);
    try {
      test->setToolboxItems(loadToolboxItems(testFolder));
    } catch (...) {
      // A step file too new for this build fails its folder like any broken step file: only
      // the test document itself raises the update prompt.
      outcome.otherError = std::current_exception();
      return outcome;
    }
    outcome.test = std::move(test);
  } catch (const model::TooNewSchemaError& tooNew) {
    outcome.tooNewError = tooNew;
  } catch (...) {
    outcome.otherError = std::current_exception();
  }
  return outcome;
}

namespace {

// The metadata and step files of one test, written as one folder that replaces the old one;
// step files of the old folder that are not written again go with it.
void replaceTestFolder(const fs::path& folder, std::string metadata,
                       std::vector<std::pair<std::string, std::string>> steps, const ProjectFileManager& files) {
  std::vector<std::pair<std::string, std::string>> contents;
  contents.reserve(steps.size() + 1);
  contents.emplace_back(std::string(kTestMetadataFileName), std::move(metadata));
  for (auto& step : steps) contents.push_back(std::move(step));
  // Step files no longer written go; their locks and every entry that is not the writer's stay.
  files.replaceFolder(folder, contents, [](std::string_view name) { return isStepFileName(name); });
}

}  // namespace

void writeTestFolder(const model::Test& test, const fs::path& projectFolder, const ProjectFileManager& files) {
  try {
    std::vector<std::pair<std::string, std::string>> steps;
    const auto& items = test.toolboxItems();
    for (std::size_t i = 0; i < items.size(); ++i) steps.emplace_back(stepFileName(i), items[i]->encoded());
    replaceTestFolder(testFolderURL(projectFolder, test.id()), test.encoded(), std::move(steps), files);
  } catch (const std::exception& error) {
    base::log(base::LogLevel::error, base::LogTag::ProjectManager,
              "TestFolder", "Saving the test \"" + test.name() + "\" failed: " + error.what());
    throw TestSaveError("Could not save the test \"" + test.name() + "\": " + error.what());
  }
}

namespace AsyncTestFolderWriter {

Package makePackage(const model::Test& test, const fs::path& projectFolder) {
  Package package;
  package.testFolderPath = testFolderURL(projectFolder, test.id()).string();
  package.metadataJSON = test.encoded();
  const auto& steps = test.toolboxItems();
  for (std::size_t i = 0; i < steps.size(); ++i) package.toolboxRows.emplace_back(stepFileName(i), steps[i]->encoded());
  package.testNameForLog = test.name();
  return package;
}

void write(const Package& package, const ProjectFileManager& files) {
  replaceTestFolder(fs::path(package.testFolderPath), package.metadataJSON, package.toolboxRows, files);
}

void enqueueWrite(model::Test& test, std::int64_t index, const Project& project, const ProjectFileManager& files) {
  test.setIndex(index);
  std::optional<Package> package;
  try {
    package = makePackage(test, project.path);
  } catch (const std::exception&) {
    try {
      writeTestFolder(test, project.path, files);
    } catch (const TestSaveError&) {
      // Logged by the write; the queued save never fails towards its caller.
    }
    return;
  }
  SerialWriterQueue::processWide().post([package = std::move(*package), files = &files] {
    try {
      write(package, *files);
    } catch (const std::exception& error) {
      base::log(base::LogLevel::error, base::LogTag::ProjectManager,
                "TestFolder", "Saving the test \"" + package.testNameForLog + "\" failed: " + error.what());
    }
  });
}

void waitUntilIdle() { SerialWriterQueue::processWide().waitUntilIdle(); }

}  // namespace AsyncTestFolderWriter

}  // namespace quarnel::projects
