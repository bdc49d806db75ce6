// The only client of the backend's sync and backup API: presigned upload and download
// addresses, the user's synced projects, one project's backups and their deletion, and the
// transfers to and from the presigned storage. JSON calls go through the authenticated network
// client (one token refresh on 401); presigned transfers go straight to the transport and carry
// no credentials. Archives move between a file and the network without being held in memory.
// Every operation blocks its caller; the service calls them on its worker, several at once:
// nothing in the client changes after it is made.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/environment/http_transport.hpp"
#include "app/environment/network_client.hpp"
#include "app/sync/cloud_sync_records.hpp"
#include "base/clock.hpp"
#include "base/error.hpp"

namespace quarnel::sync {

class CloudSyncAPIError : public Error {
 public:
  enum class Kind { httpError, notAuthenticated, invalidResponse };
  static CloudSyncAPIError httpError(int statusCode, const std::string& message);
  static CloudSyncAPIError notAuthenticated() { return {Kind::notAuthenticated, 0, "Not authenticated"}; }
  static CloudSyncAPIError invalidResponse() { return {Kind::invalidResponse, 0, "Invalid response from server"}; }
  Kind kind() const { return kind_; }
  int statusCode() const { return statusCode_; }

 private:
  CloudSyncAPIError(Kind kind, int status, const std::string& description)
      : Error(description), kind_(kind), statusCode_(status) {}
  Kind kind_;
  int statusCode_;
};

// Percent-encodes with the URL-path set: ASCII letters and digits and -._~!$&'()*+,=:@/ stay.
std::string encodeUrlPath(const std::string& text);

class CloudSyncAPIClient {
 public:
  // Every one is required; the program passes the keychain's "idToken" and the configured base
  // URL, and a network client with its auth manager (one without an auth manager does not retry
  // a 401).
  struct Dependencies {
    std::shared_ptr<environment::HttpTransport> transport;  // the presigned transfers
    std::shared_ptr<environment::QuarnelNetworkClient> networkClient;  // the JSON calls
    std::shared_ptr<base::Clock> clock;
    // Both read on every request.
    std::function<std::optional<std::string>()> idToken;
    std::function<std::string()> baseUrl;
  };
  // Throws Error naming the first collaborator missing.
  explicit CloudSyncAPIClient(Dependencies dependencies);

  UploadUrlResponse requestUploadUrl(const std::string& projectName, const std::string& type,
                                     const std::string& filename, std::optional<std::int64_t> testCount = std::nullopt,
                                     std::optional<std::int64_t> suiteCount = std::nullopt);
  DownloadUrlResponse requestDownloadUrl(const std::string& projectName, const std::string& type,
                                         const std::string& filename);
  ProjectsListResponse listProjects();
  BackupsListResponse listBackups(const std::string& projectName);
  void deleteBackup(const std::string& projectName, const std::string& filename);

  void uploadData(const std::string& bytes, const std::string& uploadUrl, const std::string& contentType);
  void uploadArchive(const std::filesystem::path& file, const std::string& uploadUrl, const std::string& contentType);
  void downloadData(const std::string& downloadUrl, const std::filesystem::path& destination);

 private:
  environment::HttpRequest authorisedRequest(const std::string& method, const std::string& path,
                                             const std::optional<std::string>& body) const;
  environment::HttpRequest presignedPut(const std::string& uploadUrl, const std::string& contentType) const;
  Dependencies d_;
};

}  // namespace quarnel::sync
