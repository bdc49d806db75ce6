/*
 * Builds the sync API's requests and moves backup data to and from presigned addresses. A JSON
 * call gets its ID token in authorisedRequest and goes through the network client, whose answer a
 * reader of the sync records decodes inside a callback. A transfer takes two steps: ask for an
 * upload or download address, then pass it to a transfer method, which uses the transport and adds
 * no token. Failures surface as exceptions.
 */
#include "app/sync/cloud_sync_api_client.hpp"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "base/data_roots.hpp"
#include "base/json_text.hpp"
#include "base/uuid.hpp"
#include "base/percent_encoding.hpp"

namespace quarnel::sync {
namespace fs = std::filesystem;
using nlohmann::json;

CloudSyncAPIError CloudSyncAPIError::httpError(int statusCode, const std::string& message) {
  return {Kind::httpError, statusCode, "HTTP " + std::to_string(statusCode) + ": " + message};
}

// Keeps a name from ending the path early: "?" and "#" are outside the kept set and are encoded,
// as are spaces, so "My Shop" becomes "My%20Shop".
std::string encodeUrlPath(const std::string& text) { return base::percentEncoded(text, "-._~!$&'()*+,=:@/"); }

CloudSyncAPIClient::CloudSyncAPIClient(Dependencies dependencies) : d_(std::move(dependencies)) {
  // Checked once, here, so that the other methods can use the collaborators without testing them.
  if (!d_.transport) throw Error("CloudSyncAPIClient needs an HTTP transport");
  if (!d_.networkClient) throw Error("CloudSyncAPIClient needs a network client");
  if (!d_.clock) throw Error("CloudSyncAPIClient needs a clock");
  if (!d_.idToken) throw Error("CloudSyncAPIClient needs an ID token source");
  if (!d_.baseUrl) throw Error("CloudSyncAPIClient needs a base URL source");
}

environment::HttpRequest CloudSyncAPIClient::authorisedRequest(const std::string& method, const std::string& path,
                                                               const std::optional<std::string>& body) const {
  // Read anew for each request, so a changed token takes effect on the next call. With none this
  // throws before anything is sent, because the request is built before perform is entered.
  auto token = d_.idToken();
  if (!token) throw CloudSyncAPIError::notAuthenticated();
  // The paths passed in start with a slash, so the base loses its trailing ones to avoid a doubled
  // slash; a base ending in "//" loses both.
  std::string base = d_.baseUrl();
  while (!base.empty() && base.back() == '/') base.pop_back();
  environment::HttpRequest request;
  request.url = base + path;
  request.method = method;
  request.timeout = std::chrono::duration<double>(60.0);
  request.headers.set("Content-Type", "application/json");
  request.headers.set("Authorization", "Bearer " + *token);
  request.body = body;
  return request;
}

UploadUrlResponse CloudSyncAPIClient::requestUploadUrl(const std::string& projectName, const std::string& type,
                                                       const std::string& filename,
                                                       std::optional<std::int64_t> testCount,
                                                       std::optional<std::int64_t> suiteCount) {
  json body{{"projectName", projectName}, {"type", type}, {"filename", filename}};
  // An unknown count leaves its key out of the body; a known count of zero is sent.
  if (testCount) body["testCount"] = *testCount;
  if (suiteCount) body["suiteCount"] = *suiteCount;
  UploadUrlResponse response;
  // The callback fills a local by reference, so it has to run before perform returns. The other
  // JSON calls that return a response rely on the same.
  d_.networkClient->perform(authorisedRequest("POST", "/sync/upload-url", base::writeJson(body)),
                            [&](const json& answer) { response = uploadUrlFromJson(answer); });
  return response;
}

DownloadUrlResponse CloudSyncAPIClient::requestDownloadUrl(const std::string& projectName, const std::string& type,
                                                           const std::string& filename) {
  json body{{"projectName", projectName}, {"type", type}, {"filename", filename}};
  DownloadUrlResponse response;
  d_.networkClient->perform(authorisedRequest("POST", "/sync/download-url", base::writeJson(body)),
                            [&](const json& answer) { response = downloadUrlFromJson(answer); });
  return response;
}

ProjectsListResponse CloudSyncAPIClient::listProjects() {
  ProjectsListResponse response;
  d_.networkClient->perform(authorisedRequest("GET", "/sync/projects", std::nullopt),
                            [&](const json& answer) { response = projectsListFromJson(answer); });
  return response;
}

BackupsListResponse CloudSyncAPIClient::listBackups(const std::string& projectName) {
  BackupsListResponse response;
  // Taken once, before the call: backups whose timestamp cannot be read all get this same instant.
  auto now = d_.clock->now();
  d_.networkClient->perform(
      authorisedRequest("GET", "/sync/projects/" + encodeUrlPath(projectName) + "/backups", std::nullopt),
      [&](const json& answer) { response = backupsListFromJson(answer, now); });
  return response;
}

void CloudSyncAPIClient::deleteBackup(const std::string& projectName, const std::string& filename) {
  // The answer must be an object of booleans; an empty body (a bare 204) is a decoding error.
  d_.networkClient->perform(
      authorisedRequest("DELETE",
                        "/sync/projects/" + encodeUrlPath(projectName) + "/backups/" + encodeUrlPath(filename),
                        std::nullopt),
      [](const json& answer) {
        // Only the shape is tested: an empty object passes, and a value of another kind throws
        // with its key named.
        if (!answer.is_object()) throw Error("expected an object of booleans");
        for (const auto& [key, value] : answer.items()) {
          if (!value.is_boolean()) throw Error("'" + key + "' is not a boolean");
        }
      });
}

environment::HttpRequest CloudSyncAPIClient::presignedPut(const std::string& uploadUrl,
                                                          const std::string& contentType) const {
  // The address comes out of a server answer, so one that cannot be parsed is reported as
  // invalidResponse, before any transfer.
  if (!environment::parseUrl(uploadUrl)) throw CloudSyncAPIError::invalidResponse();
  environment::HttpRequest request;
  request.url = uploadUrl;
  request.method = "PUT";
  request.timeout = std::chrono::duration<double>(60.0);
  // A presigned address carries its own authorisation, so the ID token stays off this request.
  request.headers.set("Content-Type", contentType);
  return request;
}

namespace {
void requireSuccess(long status, const char* message) {
  // 200 to 299 pass. A 403 on an upload throws "HTTP 403: Upload failed", with 403 kept in
  // statusCode().
  if (status < 200 || status > 299) throw CloudSyncAPIError::httpError(static_cast<int>(status), message);
}
}  // namespace

void CloudSyncAPIClient::uploadData(const std::string& bytes, const std::string& uploadUrl,
                                    const std::string& contentType) {
  auto request = presignedPut(uploadUrl, contentType);
  // The whole payload is held in memory as the body; uploadArchive hands the transport a path
  // instead.
  request.body = bytes;
  requireSuccess(d_.transport->send(request).statusCode, "Upload failed");
}

void CloudSyncAPIClient::uploadArchive(const fs::path& file, const std::string& uploadUrl,
                                       const std::string& contentType) {
  auto request = presignedPut(uploadUrl, contentType);
  // The token is made on the spot and nobody else holds it, so callers have no way to cancel the
  // transfer.
  requireSuccess(d_.transport->upload(request, file, base::CancellationToken{}).statusCode, "Upload failed");
}

void CloudSyncAPIClient::downloadData(const std::string& downloadUrl, const fs::path& destination) {
  if (!environment::parseUrl(downloadUrl)) throw CloudSyncAPIError::invalidResponse();
  environment::HttpRequest request;
  request.url = downloadUrl;
  // A large archive may take long; the time-out bounds silence, not the whole transfer.
  request.timeout = std::chrono::duration<double>(60.0);
  // Into a file of our own first, so a failed answer never touches the destination.
  std::error_code ignored;
  // The random name keeps downloads that run at the same time apart.
  fs::path temporary = base::userTemporaryDirectory() / ("quarnel-download-" + base::Uuid::random().string());
  // Set up before the download so that a partial file is removed on a throw too. After a
  // successful rename nothing is left at the path and the removal does nothing.
  struct Cleanup {
    fs::path path;
    ~Cleanup() {
      std::error_code e;
      fs::remove(path, e);
    }
  } cleanup{temporary};
  auto response = d_.transport->download(request, temporary, base::CancellationToken{});
  // Must come before the destination is touched: on a 404 the file already there stays as it was.
  requireSuccess(response.statusCode, "Download failed");
  fs::create_directories(destination.parent_path());
  fs::remove(destination, ignored);
  // A successful rename resets the error code, so a failed removal just above does not by itself
  // lead to the copy.
  fs::rename(temporary, destination, ignored);
  if (ignored) {  // another file system: copy, then the temporary goes with the cleanup
    // This overload throws, so a copy that fails reaches the caller.
    fs::copy_file(temporary, destination, fs::copy_options::overwrite_existing);
  }
}

}  // namespace quarnel::sync
