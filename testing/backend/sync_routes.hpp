// The sync API of the stand-in backend: presigned upload and download addresses handed to the
// signed-in user (a current ID token as bearer), the user's synced projects and each project's
// backups, and deletion of a backup. The objects themselves live in a PresignedStorage; what a
// PUT stored becomes a backup or a synced file once the store reports it.
#pragma once

#include <memory>
#include <string>

namespace quarnel::testing {

class LoopbackBackend;
class PresignedStorage;

class SyncRoutes {
 public:
  // Registers the routes on `backend` below `apiBase` ("" for "/sync/...", "/api" where the
  // HTTP API's base address ends in "/api"); both must outlive this object's use.
  SyncRoutes(LoopbackBackend& backend, PresignedStorage& storage, const std::string& apiBase = "");
  ~SyncRoutes();
  SyncRoutes(const SyncRoutes&) = delete;
  SyncRoutes& operator=(const SyncRoutes&) = delete;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace quarnel::testing
