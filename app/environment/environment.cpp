/*
 * Decides which environment is active and derives website addresses and data folders from it, then
 * creates those folders and moves older shared data into a user's own. The selection is read from
 * the user defaults, while the current user id lives in a process-wide slot behind a mutex. Paths
 * are computed afresh on each call, so a change of environment or user shows in the next path
 * asked for, and paths already handed out keep pointing at the old place. The log functions at the
 * end map a namespace to a tag and prefix a sign to each message.
 */
#include "app/environment/environment.hpp"

#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "app/environment/quarnel_config.hpp"
#include "base/data_roots.hpp"
#include "base/log.hpp"
#include "base/user_defaults.hpp"

namespace quarnel::environment {
namespace fs = std::filesystem;

// For dev and qa this text is also the folder name under "Envs" in dataRoot(), so changing it
// makes existing data there unreachable. selectedEnvironment() compares against its own literals,
// which must stay in step.
std::string_view rawValue(QuarnelEnvironment environment) {
  switch (environment) {
    case QuarnelEnvironment::prod: return "prod";
    case QuarnelEnvironment::dev: return "dev";
    case QuarnelEnvironment::qa: return "qa";
  }
  return "prod";
}

// The match is exact: "dev" is found, "DEV" gives nullopt. Unlike selectedEnvironment(), unknown
// text does not fall back to prod.
std::optional<QuarnelEnvironment> environmentFromRawValue(std::string_view raw) {
  for (auto environment : kAllEnvironments) {
    if (rawValue(environment) == raw) return environment;
  }
  return std::nullopt;
}

std::string_view badge(QuarnelEnvironment environment) {
  switch (environment) {
    case QuarnelEnvironment::prod: return "PROD";
    case QuarnelEnvironment::dev: return "DEV";
    case QuarnelEnvironment::qa: return "QA";
  }
  return "PROD";
}

bool isProduction(QuarnelEnvironment environment) { return environment == QuarnelEnvironment::prod; }

// Any stored value other than "dev" or "qa", a missing one included, means production.
QuarnelEnvironment selectedEnvironment() {
  auto stored = base::UserDefaults::standard().string(kEnvironmentSelectionKey);
  if (stored == "dev") return QuarnelEnvironment::dev;
  if (stored == "qa") return QuarnelEnvironment::qa;
  return QuarnelEnvironment::prod;
}

std::string websiteBaseURL(const ServiceEndpoints& endpoints) {
  auto origin = endpoints.websiteOrigin(selectedEnvironment());
  // An origin that does not parse is replaced by the placeholder, so callers get a string in every
  // case.
  if (!parseUrl(origin)) return std::string(QuarnelConfig::placeholderURL);
  return origin;
}

std::string websiteURL(const ServiceEndpoints& endpoints, std::string_view path) {
  auto base = websiteBaseURL(endpoints);
  // Drops one trailing slash so that the join below yields a single one. The path should come
  // without a leading slash, as "docs" does.
  if (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/" + std::string(path);
}

std::string docsURL(const ServiceEndpoints& endpoints) { return websiteURL(endpoints, "docs"); }

fs::path applicationSupportRoot() { return base::userApplicationSupportDirectory() / "Quarnel"; }

// Production data sits directly in the support root; the others are kept apart, for example
// Quarnel/Envs/dev for dev.
fs::path dataRoot() {
  auto environment = selectedEnvironment();
  if (isProduction(environment)) return applicationSupportRoot();
  return applicationSupportRoot() / "Envs" / std::string(rawValue(environment));
}

namespace {
// A function-local static is built on first use, so the lock is ready even for a call made during
// static initialization.
std::mutex& userIdMutex() {
  static std::mutex mutex;
  return mutex;
}
// Hands out a reference to shared state; hold userIdMutex() for as long as it is used.
std::optional<std::string>& userIdSlot() {
  static std::optional<std::string> slot;
  return slot;
}

bool existsAnything(const fs::path& path) {
  std::error_code error;
  // Looks at the link itself, so a dangling symlink counts as present and its name as taken. A
  // path that cannot be examined counts as absent.
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}
}  // namespace

std::optional<std::string> currentUserId() {
  std::lock_guard lock(userIdMutex());
  // The copy is made while the lock is still held, so a concurrent setCurrentUserId() cannot
  // disturb the caller's value.
  return userIdSlot();
}

void setCurrentUserId(std::optional<std::string> userId) {
  std::lock_guard lock(userIdMutex());
  userIdSlot() = std::move(userId);
}

fs::path userDataRoot() {
  // Read once into a local, so the id that is tested is the id used in the path even if the user
  // changes meanwhile.
  auto userId = currentUserId();
  if (!userId) return dataRoot();
  return dataRoot() / "Users" / *userId;
}

// Safe to repeat, as present folders are skipped. In dev with user "u1", the per-user folders land
// in Quarnel/Envs/dev/Users/u1, while the import and lock folders stay in the support root, shared
// by all environments.
void ensureDataDirectories() {
  auto base = applicationSupportRoot();
  auto userId = currentUserId();
  auto user = userId ? dataRoot() / "Users" / *userId : dataRoot();
  std::vector<fs::path> folders{base, base / "AgentImports", base / "CursorImports", base / "Locks",
                                user / "Projects", user / "UserDefinedInteractions"};
  // CloudSync is made only for a known user; without one, the remaining folders go straight into
  // the data root.
  if (userId) folders.push_back(user / "CloudSync");
  for (const char* name : {"Schedules", "Triggers", "Processed"}) folders.push_back(user / name);
  for (const auto& folder : folders) {
    if (existsAnything(folder)) continue;
    std::error_code ignored;  // a folder that cannot be made is reported by its own store later
    fs::create_directories(folder, ignored);
  }
}

void moveDirectoryContents(const fs::path& source, const fs::path& destination) {
  if (!existsAnything(source)) return;
  std::error_code error;
  // The names are collected first because renaming entries out of a directory while iterating over
  // it may skip or repeat some.
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(source, error), end; !error && it != end; it.increment(error)) {
    entries.push_back(it->path());
  }
  // A listing that broke off partway moves nothing, and an empty source does not create the
  // destination.
  if (error || entries.empty()) return;
  std::error_code ignored;
  fs::create_directories(destination, ignored);
  for (const auto& entry : entries) {
    auto name = entry.filename();
    // Dot-files stay behind in the source.
    if (name.string().starts_with(".")) continue;
    auto target = destination / name;
    // rename() would replace an existing file or empty folder; a taken name must stay put.
    if (existsAnything(target)) continue;
    // A failed rename, such as one across file systems, leaves that entry in the source, and the
    // loop goes on with the next.
    fs::rename(entry, target, ignored);
  }
}

// Hands the environment's shared data to the current user; with no user set it does nothing. Names
// already taken on the user's side stay in the shared folder, so a repeated run overwrites
// nothing.
void migrateSharedDataToUserRoot() {
  auto userId = currentUserId();
  if (!userId) return;
  auto environmentRoot = dataRoot();
  auto userRoot = environmentRoot / "Users" / *userId;
  std::error_code error;
  // A missing Projects folder sets error and skips the loop, so migration proceeds. An empty one,
  // as ensureDataDirectories() makes, or one holding only plain files does not stop it either.
  for (fs::directory_iterator it(userRoot / "Projects", error), end; !error && it != end; it.increment(error)) {
    std::error_code typeError;
    if (it->is_directory(typeError)) return;  // the user already has projects of their own
  }
  for (const char* name : {"Projects", "UserDefinedInteractions", "CloudSync", "Schedules", "Triggers", "Processed"}) {
    moveDirectoryContents(environmentRoot / name, userRoot / name);
  }
}

std::optional<fs::path> legacyContainerDocumentsURL() {
  auto path = base::userHomeDirectory() / "Library/Containers" / std::string(kLegacySandboxedBundleIdentifier) /
              "Data/Documents";
  if (!existsAnything(path)) return std::nullopt;
  return path;
}

std::string_view logCategory(QuarnelLogNamespace ns) {
  switch (ns) {
    case QuarnelLogNamespace::auth: return "Auth";
    case QuarnelLogNamespace::profile: return "Profile";
    case QuarnelLogNamespace::api: return "API";
    case QuarnelLogNamespace::upload: return "Upload";
    case QuarnelLogNamespace::storage: return "Storage";
    case QuarnelLogNamespace::generation: return "Generation";
    case QuarnelLogNamespace::debug: return "Debug";
  }
  return "Debug";
}

// Inverse of logCategory() and case-sensitive: "API" is found, "api" gives nullopt.
std::optional<QuarnelLogNamespace> logNamespaceFromRawValue(std::string_view text) {
  using enum QuarnelLogNamespace;
  for (auto ns : {auth, profile, api, upload, storage, generation, debug})
    if (logCategory(ns) == text) return ns;
  return std::nullopt;
}

namespace {
base::LogTag logTag(QuarnelLogNamespace ns) {
  switch (ns) {
    case QuarnelLogNamespace::auth: return base::LogTag::Auth;
    case QuarnelLogNamespace::profile: return base::LogTag::Profile;
    case QuarnelLogNamespace::api: return base::LogTag::API;
    case QuarnelLogNamespace::upload: return base::LogTag::Upload;
    case QuarnelLogNamespace::storage: return base::LogTag::Storage;
    case QuarnelLogNamespace::generation: return base::LogTag::Generation;
    case QuarnelLogNamespace::debug: return base::LogTag::Debug;
  }
  return base::LogTag::Debug;
}

// The sign goes directly before the message with no separator added, so any spacing has to be part
// of the sign constant.
void emit(base::LogLevel level, std::string_view sign, std::string_view message, QuarnelLogNamespace ns) {
  base::logMessage(level, logTag(ns), std::string(sign) + std::string(message));
}
}  // namespace

void QuarnelLogger::info(std::string_view m, QuarnelLogNamespace ns) { emit(base::LogLevel::info, kInfoSign, m, ns); }
void QuarnelLogger::debug(std::string_view m, QuarnelLogNamespace ns) { emit(base::LogLevel::debug, kDebugSign, m, ns); }
void QuarnelLogger::error(std::string_view m, QuarnelLogNamespace ns) { emit(base::LogLevel::error, kErrorSign, m, ns); }
void QuarnelLogger::warning(std::string_view m, QuarnelLogNamespace ns) { emit(base::LogLevel::warn, kWarningSign, m, ns); }
// success, network and upload log at info level; only their sign tells them apart from info().
void QuarnelLogger::success(std::string_view m, QuarnelLogNamespace ns) { emit(base::LogLevel::info, kSuccessSign, m, ns); }
void QuarnelLogger::network(std::string_view m, QuarnelLogNamespace ns) { emit(base::LogLevel::info, kNetworkSign, m, ns); }
void QuarnelLogger::upload(std::string_view m, QuarnelLogNamespace ns) { emit(base::LogLevel::info, kUploadSign, m, ns); }

}  // namespace quarnel::environment
