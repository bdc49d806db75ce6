#include "app/sync/project_archiver.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <nlohmann/json.hpp>

#include "base/data_roots.hpp"
#include "base/files.hpp"
#include "base/iso8601.hpp"
#include "base/json_text.hpp"
#include "base/process.hpp"
#include "base/utf8.hpp"
#include "base/uuid.hpp"

namespace quarnel::sync {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kExcludedNames[] = {"Captures", "segmentation_", "visual_brain"};

bool isExcluded(const fs::path& relative) {
  const std::string text = relative.generic_string();
  return std::ranges::any_of(kExcludedNames, [&](const char* name) { return text.find(name) != std::string::npos; });
}

bool startsWithTest(const std::string& name) { return name.starts_with("test_"); }

// Removes `path` below `root`, never through a link on the way there (a link inside is
// removed as a link): the staging folders hold the user's old project, links and all.
void removeQuietly(const fs::path& root, const fs::path& path) { (void)base::removeInside(root, path); }

// A file of the snapshot: a hard link where the file system allows one (cheap, and a later
// atomic save replaces the project's entry, not the linked file), else a copy.
void linkOrCopy(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::create_hard_link(from, to, error);
  if (error) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// What a copied tree does with a symbolic link: a backup's snapshot leaves it out (nothing of
// the snapshot points outside it); the project kept by a restore keeps it as the same link,
// since it is the user's own entry, never followed.
enum class Links { leaveOut, keep };

// Copies `from` into `to` as a tree of links or copies, leaving out what `skip` refuses.
template <class Skip>
void copyTree(const fs::path& from, const fs::path& to, const fs::path& root, Skip skip, Links links) {
  auto status = fs::symlink_status(from);
  if (skip(fs::relative(from, root))) return;
  if (fs::is_symlink(status)) {
    if (links == Links::keep) fs::copy_symlink(from, to);
  } else if (fs::is_directory(status)) {
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from))
      copyTree(entry.path(), to / entry.path().filename(), root, skip, links);
  } else if (fs::is_regular_file(status)) {
    linkOrCopy(from, to);
  }
}

// An entry name that stays inside the folder it is unpacked into.
bool isContainedEntry(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos) return false;
  for (const auto& part : fs::path(name)) {
    if (part == "..") return false;
  }
  return true;
}

// Every item below `folder` is a plain file or folder (no symbolic link, device or socket).
void requirePlainTree(const fs::path& folder) {
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    auto status = it->symlink_status();
    if (fs::is_symlink(status) || !(fs::is_directory(status) || fs::is_regular_file(status))) {
      throw ArchiveError::extractFailed("the archive holds " + it->path().lexically_relative(folder).generic_string() +
                                        ", which is not a plain file or folder; nothing was restored");
    }
  }
}

// Moves every item of `from` into `to`, replacing files of the same relative path.
void moveInto(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(from)) {
    fs::path target = to / entry.path().filename();
    if (entry.is_directory() && fs::is_directory(fs::symlink_status(target))) {
      moveInto(entry.path(), target);
      continue;
    }
    removeQuietly(to, target);
    fs::rename(entry.path(), target);
  }
}

// What a run of zip or unzip left: its exit status, its error output and, when asked for, its
// standard output.
struct ToolRun {
  int exitCode = -1;
  std::string output;
  std::string errorOutput;
};

// Starts the tool itself at its absolute path, standard output to the null device unless
// `keepOutput`, and reads the error output to its end before it reaps the child. A tool that
// cannot be started throws `startFailed` with the reason.
template <class Failure>
ToolRun runTool(const std::string& tool, const std::vector<std::string>& arguments,
                const std::optional<fs::path>& folder, bool keepOutput, Failure startFailed) {
  base::ProcessSpec spec;
  spec.executable = tool;
  spec.arguments = arguments;
  spec.standardInput = base::ChildStream::null();
  spec.standardOutput = keepOutput ? base::ChildStream::pipe() : base::ChildStream::null();
  spec.standardError = base::ChildStream::pipe();
  if (folder) spec.workingDirectory = folder->string();
  auto started = base::spawnAttached(spec);
  if (!started) throw startFailed(started.error().reason());
  const auto& child = *started;
  ToolRun run;
  // Both pipes drained together, so a tool that fills one never stalls on it.
  struct Source {
    int fd;
    std::string* into;
  };
  std::vector<Source> open{{child.standardError, &run.errorOutput}};
  if (child.standardOutput >= 0) open.push_back({child.standardOutput, &run.output});
  char buffer[16384];
  while (!open.empty()) {
    std::vector<pollfd> polled;
    for (const auto& source : open) polled.push_back({source.fd, POLLIN, 0});
    if (::poll(polled.data(), polled.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = polled.size(); i-- > 0;) {
      if (!(polled[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t got = ::read(open[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        open[i].into->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(open[i].fd);
        open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
  for (const auto& source : open) ::close(source.fd);
  run.exitCode = base::waitForExit(child.pid);
  return run;
}

// The tool's error output as text; bytes that are not UTF-8 say nothing readable.
std::string failureMessage(const ToolRun& run) {
  return base::isValidUtf8(run.errorOutput) ? run.errorOutput : "Unknown error";
}

}  // namespace

std::string backupTimeText(std::chrono::system_clock::time_point when) {
  std::string text = base::formatIso8601(when);
  std::ranges::replace(text, ':', '-');
  std::ranges::replace(text, '.', '-');
  return text;
}

ProjectArchiver::ProjectArchiver(std::string zipTool, std::string unzipTool)
    : zipTool_(std::move(zipTool)), unzipTool_(std::move(unzipTool)) {}

std::vector<std::string> ProjectArchiver::archiveItems(const fs::path& project) {
  std::vector<std::string> items;
  for (const char* item : kProjectDataItems) {
    if (fs::exists(project / item)) items.emplace_back(item);
  }
  std::vector<std::string> tests;
  for (const auto& entry : fs::directory_iterator(project)) {
    std::string name = entry.path().filename().string();
    if (startsWithTest(name)) tests.push_back(name);
  }
  std::ranges::sort(tests);
  for (auto& name : tests) {
    if (fs::is_directory(project / name)) items.push_back(std::move(name));
  }
  return items;
}

std::vector<std::string> ProjectArchiver::zipExclusionArguments() {
  std::vector<std::string> arguments;
  for (const char* name : kExcludedNames) {
    arguments.emplace_back("-x");
    arguments.push_back(std::string("*") + name + "*");
  }
  return arguments;
}

fs::path ProjectArchiver::createBackup(const fs::path& project, const std::optional<fs::path>& output) const {
  fs::path archive = output ? *output
                            : base::userTemporaryDirectory() / ("quarnel-backup-" + base::Uuid::random().string()) /
                                  (backupTimeText(std::chrono::system_clock::now()) + ".zip");
  // zip reads a snapshot beside the archive, never the live folder: a save that lands while
  // the archive is written cannot leave half of a test in it.
  fs::path snapshot = archive.parent_path() / (".snapshot-" + base::Uuid::random().string());
  struct Cleanup {
    fs::path path;
    ~Cleanup() { removeQuietly(path.parent_path(), path); }
  } cleanup{snapshot};
  takeSnapshot(project, snapshot);
  archiveSnapshot(snapshot, archive);
  return archive;
}

void ProjectArchiver::takeSnapshot(const fs::path& project, const fs::path& snapshot) const {
  if (!fs::exists(project)) throw ArchiveError::projectNotFound();
  auto items = archiveItems(project);
  if (items.empty()) throw ArchiveError::noDataToArchive();
  fs::create_directories(snapshot);
  for (const auto& item : items) copyTree(project / item, snapshot / item, project, isExcluded, Links::leaveOut);
}

void ProjectArchiver::archiveSnapshot(const fs::path& snapshot, const fs::path& output) const {
  fs::create_directories(output.parent_path());
  runZip(archiveItems(snapshot), snapshot, output);
}

void ProjectArchiver::runZip(const std::vector<std::string>& items, const fs::path& folder,
                             const fs::path& output) const {
  std::vector<std::string> arguments{"-r", output.string()};
  arguments.insert(arguments.end(), items.begin(), items.end());
  auto exclusions = zipExclusionArguments();
  arguments.insert(arguments.end(), exclusions.begin(), exclusions.end());
  const auto run = runTool(zipTool_, arguments, folder, /*keepOutput=*/false, ArchiveError::archiveFailed);
  if (run.exitCode != 0) throw ArchiveError::archiveFailed(failureMessage(run));
}

std::vector<std::string> ProjectArchiver::listEntries(const fs::path& archive) const {
  const auto run = runTool(unzipTool_, {"-Z1", archive.string()}, std::nullopt, /*keepOutput=*/true,
                           ArchiveError::extractFailed);
  if (run.exitCode != 0) throw ArchiveError::extractFailed(failureMessage(run));
  std::vector<std::string> names;
  std::string line;
  for (char c : run.output) {
    if (c == '\n') {
      if (!line.empty()) names.push_back(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) names.push_back(line);
  return names;
}

void ProjectArchiver::extractArchive(const fs::path& archive, const fs::path& folder) const {
  const auto run = runTool(unzipTool_, {"-o", archive.string(), "-d", folder.string()}, std::nullopt,
                           /*keepOutput=*/false, ArchiveError::extractFailed);
  if (run.exitCode != 0) throw ArchiveError::extractFailed(failureMessage(run));
}

void ProjectArchiver::restoreBackup(const fs::path& archive, const fs::path& project, bool merge) const {
  if (!fs::exists(archive)) throw ArchiveError::invalidArchive();
  // Every entry must stay inside the project, whatever unzip itself would make of it.
  for (const auto& name : listEntries(archive)) {
    if (!isContainedEntry(name)) {
      throw ArchiveError::extractFailed("the archive entry '" + name +
                                        "' points outside the project folder; nothing was restored");
    }
  }
  const fs::path parent = project.parent_path();
  fs::create_directories(parent);
  const std::string tag = base::Uuid::random().string();
  const fs::path staging = parent / ("." + project.filename().string() + ".restore-" + tag);
  struct Cleanup {
    fs::path path;
    ~Cleanup() { removeQuietly(path.parent_path(), path); }
  } cleanup{staging};
  const fs::path unpacked = staging / "unpacked";
  const fs::path result = staging / "result";
  fs::create_directories(unpacked);
  extractArchive(archive, unpacked);
  requirePlainTree(unpacked);

  // The project as it will be: what the restore keeps of it, then the archive's items over it.
  fs::create_directories(result);
  if (fs::exists(project)) {
    auto replaced = [merge](const fs::path& relative) {
      if (merge) return false;
      std::string top = relative.begin() == relative.end() ? "" : relative.begin()->string();
      return startsWithTest(top) || std::ranges::any_of(kProjectDataItems, [&](const char* item) { return top == item; });
    };
    for (const auto& entry : fs::directory_iterator(project)) {
      copyTree(entry.path(), result / entry.path().filename(), project, replaced, Links::keep);
    }
  }
  moveInto(unpacked, result);

  // The swap: the old folder steps aside, the result takes its name, the old one goes.
  if (!fs::exists(project)) {
    fs::rename(result, project);
    return;
  }
  const fs::path previous = staging / "previous";
  fs::rename(project, previous);
  std::error_code error;
  fs::rename(result, project, error);
  if (error) {
    fs::rename(previous, project);
    throw fs::filesystem_error("Could not put the restored project in place", project, error);
  }
}

std::pair<std::int64_t, std::int64_t> ProjectArchiver::countTestsAndSuites(const fs::path& project) const {
  std::int64_t tests = 0, suites = 0;
  std::error_code error;
  for (fs::directory_iterator it(project, error), end; !error && it != end; it.increment(error)) {
    if (startsWithTest(it->path().filename().string()) && it->is_directory()) ++tests;
  }
  if (auto bytes = base::readFile(project / "Suites" / "suites.json")) {
    auto document = base::tryParseJson(*bytes);
    if (document && document->is_object()) {
      auto found = document->find("suites");
      if (found != document->end() && found->is_array()) suites = static_cast<std::int64_t>(found->size());
    }
  }
  return {tests, suites};
}

std::optional<std::string> ProjectArchiver::mergedRunsData(const fs::path& project, const std::string& folderName) {
  const fs::path folder = project / folderName;
  if (!fs::exists(folder)) return std::nullopt;
  std::vector<json> records;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const fs::path runs = entry.path() / "runs.json";
    if (!fs::is_regular_file(runs)) continue;
    auto bytes = base::readFile(runs);
    if (!bytes) throw base::FileError("Could not read " + runs.string());
    json document = base::parseJson(*bytes);
    if (!document.is_array() && !document.is_object()) throw base::JsonParseError(runs.string() + " holds no JSON array or object");
    if (!document.is_array() || !std::ranges::all_of(document, [](const json& r) { return r.is_object(); })) continue;
    for (auto& record : document) records.push_back(std::move(record));
  }
  if (records.empty()) return std::nullopt;
  auto stamp = [](const json& record) -> std::string {
    auto found = record.find("timestamp");
    return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  std::ranges::stable_sort(records, [&](const json& a, const json& b) { return stamp(a) > stamp(b); });
  return base::writeJson(json(std::move(records)), base::JsonStyle{.pretty = true, .escapeSlashes = true});
}

std::optional<std::string> ProjectArchiver::mergedHistoryData(const fs::path& project) const {
  return mergedRunsData(project, "History");
}

std::optional<std::string> ProjectArchiver::mergedCostsData(const fs::path& project) const {
  return mergedRunsData(project, "Costs");
}

}  // namespace quarnel::sync
