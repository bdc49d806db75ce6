#include "testing/backend/sync_routes.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "base/base64.hpp"
#include "testing/backend/loopback_backend.hpp"
#include "testing/backend/presigned_storage.hpp"

namespace quarnel::testing {
using nlohmann::json;

namespace {

BackendResponse answer(int status, const json& body) { return BackendResponse{status, body.dump(), "application/json", {}, {}}; }

std::string isoNow() {
  std::time_t now = std::time(nullptr);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
  return text;
}

}  // namespace

struct SyncRoutes::Impl {
  LoopbackBackend& backend;
  PresignedStorage& storage;
  const std::string apiBase;  // what every route's path begins with before "/sync/"
  std::mutex mutex;

  struct Backup {
    std::string timestamp, key;
    std::int64_t size = 0;
  };
  struct Project {
    std::optional<std::string> lastSyncAt, lastBackupAt;
    std::set<std::string> syncedFiles;
    std::map<std::string, Backup> backups;  // file name ("<time>.zip") -> backup
  };
  std::map<std::string, std::map<std::string, Project>> users;  // subject -> project name -> project
  struct Pending {
    std::string subject, project, type, filename;
  };
  std::map<std::string, Pending> pendingKeys;  // storage key -> what its upload is

  Impl(LoopbackBackend& b, PresignedStorage& s, std::string base) : backend(b), storage(s), apiBase(std::move(base)) {}

  // The signed-in user behind the request's bearer token.
  std::optional<std::string> subjectOf(const BackendRequest& request) const {
    auto authorization = request.header("authorization");
    if (!authorization.starts_with("Bearer ")) return std::nullopt;
    std::string token = authorization.substr(7);
    if (!backend.isCurrentIdToken(token)) return std::nullopt;
    auto first = token.find('.'), second = token.find('.', first + 1);
    if (first == std::string::npos || second == std::string::npos) return std::nullopt;
    auto payload = json::parse(base::decodeBase64Url(token.substr(first + 1, second - first - 1)).value_or(""), nullptr, false);
    if (!payload.is_object() || !payload.contains("sub")) return std::nullopt;
    return payload["sub"].get<std::string>();
  }

  void stored(const std::string& key, std::int64_t size) {
    std::lock_guard lock(mutex);
    auto found = pendingKeys.find(key);
    if (found == pendingKeys.end()) return;
    Pending pending = found->second;
    pendingKeys.erase(found);
    Project& project = users[pending.subject][pending.project];
    if (pending.type == "backup") {
      project.backups[pending.filename + ".zip"] = Backup{isoNow(), key, size};
      project.lastBackupAt = isoNow();
    } else {
      project.syncedFiles.insert(pending.filename);
      project.lastSyncAt = isoNow();
    }
  }

  static std::string keyOf(const std::string& subject, const std::string& project, const std::string& type,
                           const std::string& filename) {
    return subject + "/" + project + (type == "backup" ? "/backups/" + filename : "/sync/" + filename);
  }

  BackendResponse uploadUrl(const BackendRequest& request) {
    auto subject = subjectOf(request);
    if (!subject) return answer(401, {{"message", "Unauthorized"}});
    auto body = json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body["projectName"].is_string() || !body["type"].is_string() || !body["filename"].is_string())
      return answer(400, {{"message", "projectName, type and filename are required"}});
    std::string type = body["type"], project = body["projectName"], filename = body["filename"];
    if (type != "sync" && type != "backup") return answer(400, {{"message", "type must be sync or backup"}});
    std::string key = keyOf(*subject, project, type, type == "backup" ? filename + ".zip" : filename);
    {
      std::lock_guard lock(mutex);
      pendingKeys[key] = Pending{*subject, project, type, filename};
    }
    return answer(200, {{"uploadUrl", storage.presign("PUT", key, std::chrono::seconds(900))}, {"key", key}, {"expiresIn", 900}});
  }

  BackendResponse downloadUrl(const BackendRequest& request) {
    auto subject = subjectOf(request);
    if (!subject) return answer(401, {{"message", "Unauthorized"}});
    auto body = json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body["projectName"].is_string() || !body["filename"].is_string())
      return answer(400, {{"message", "projectName and filename are required"}});
    std::lock_guard lock(mutex);
    auto& projects = users[*subject];
    auto project = projects.find(body["projectName"].get<std::string>());
    if (project == projects.end()) return answer(404, {{"message", "Unknown project"}});
    auto backup = project->second.backups.find(body["filename"].get<std::string>());
    if (backup == project->second.backups.end()) return answer(404, {{"message", "Unknown backup"}});
    return answer(200, {{"downloadUrl", storage.presign("GET", backup->second.key, std::chrono::seconds(900))},
                        {"key", backup->second.key},
                        {"expiresIn", 900}});
  }

  BackendResponse listProjects(const BackendRequest& request) {
    auto subject = subjectOf(request);
    if (!subject) return answer(401, {{"message", "Unauthorized"}});
    std::lock_guard lock(mutex);
    json list = json::array();
    for (const auto& [name, project] : users[*subject]) {
      json entry{{"projectName", name},
                 {"backupCount", project.backups.size()},
                 {"syncedFiles", std::vector<std::string>(project.syncedFiles.begin(), project.syncedFiles.end())}};
      entry["lastSyncAt"] = project.lastSyncAt ? json(*project.lastSyncAt) : json(nullptr);
      entry["lastBackupAt"] = project.lastBackupAt ? json(*project.lastBackupAt) : json(nullptr);
      list.push_back(std::move(entry));
    }
    return answer(200, {{"projects", list}});
  }

  // "/sync/projects/<name>/backups" and "/sync/projects/<name>/backups/<file>".
  BackendResponse backups(const BackendRequest& request) {
    auto subject = subjectOf(request);
    if (!subject) return answer(401, {{"message", "Unauthorized"}});
    const std::string prefix = apiBase + "/sync/projects/";
    std::string rest = request.path.substr(prefix.size());
    auto marker = rest.rfind("/backups");
    if (marker == std::string::npos) return answer(404, {{"message", "Not Found"}});
    std::string name = rest.substr(0, marker);
    std::string tail = rest.substr(marker + 8);
    std::lock_guard lock(mutex);
    static const Project kNone;
    auto& projects = users[*subject];
    auto found = projects.find(name);
    if (request.method == "GET" && tail.empty()) {
      const Project& project = found == projects.end() ? kNone : found->second;
      std::vector<std::pair<std::string, Backup>> sorted(project.backups.begin(), project.backups.end());
      // Newest first: the first listed is the latest.
      std::ranges::sort(sorted, [](const auto& a, const auto& b) {
        return std::tie(a.second.timestamp, a.first) > std::tie(b.second.timestamp, b.first);
      });
      json list = json::array();
      for (const auto& [filename, backup] : sorted)
        list.push_back({{"filename", filename}, {"timestamp", backup.timestamp}, {"size", backup.size}, {"key", backup.key}});
      return answer(200, {{"backups", list}});
    }
    if (request.method == "DELETE" && tail.starts_with("/") && found != projects.end()) {
      auto& project = found->second;
      auto backup = project.backups.find(tail.substr(1));
      if (backup == project.backups.end()) return answer(404, {{"message", "Unknown backup"}});
      storage.remove(backup->second.key);
      project.backups.erase(backup);
      return answer(200, {{"deleted", true}});
    }
    return answer(404, {{"message", "Not Found"}});
  }
};

SyncRoutes::SyncRoutes(LoopbackBackend& backend, PresignedStorage& storage, const std::string& apiBase)
    : impl_(std::make_shared<Impl>(backend, storage, apiBase)) {
  std::weak_ptr<Impl> weak = impl_;
  auto route = [weak](BackendResponse (Impl::*handler)(const BackendRequest&)) {
    return [weak, handler](const BackendRequest& request) {
      auto impl = weak.lock();
      return impl ? ((*impl).*handler)(request) : answer(503, {{"message", "Sync is unavailable"}});
    };
  };
  storage.onStored([weak](const std::string& key, std::int64_t size) {
    if (auto impl = weak.lock()) impl->stored(key, size);
  });
  backend.addRoute("POST " + apiBase + "/sync/upload-url", route(&Impl::uploadUrl));
  backend.addRoute("POST " + apiBase + "/sync/download-url", route(&Impl::downloadUrl));
  backend.addRoute("GET " + apiBase + "/sync/projects", route(&Impl::listProjects));
  backend.addRoute("GET " + apiBase + "/sync/projects/*", route(&Impl::backups));
  backend.addRoute("DELETE " + apiBase + "/sync/projects/*", route(&Impl::backups));
}

SyncRoutes::~SyncRoutes() = default;

}  // namespace quarnel::testing
