// What the program's root hands cloud sync, proven on the whole graph: its worker runs
// operations at once, so a listing of backups is answered while a backup still waits on the
// server.
#include <chrono>
#include <exception>
#include <filesystem>
#include <optional>

#include "app/shell/testing/whole_application.hpp"
#include "app/sync/cloud_sync_service.hpp"

namespace quarnel::shell {
namespace {

using namespace std::chrono_literals;

TEST_F(EngineRuns, CloudSyncAnswersAListingWhileABackupWaitsOnTheServer) {
  backend.enableSync(home.root() / "cloud-objects", "/api");
  ApplicationServices app(engineInputs());
  signIn(app);
  const fs::path shop = writeProject(app.projects().projectFiles());
  auto& sync = app.projects().cloudSync();
  ASSERT_TRUE(serveUntil([&] { return sync.isEnabled.value(); }));

  // The backup's upload address comes slowly (and then refused, so nothing is left to wait on).
  backend.enqueue("POST /api/sync/upload-url", testing::BackendResponse{503, "busy", "text/plain", {}, 3s});
  std::optional<std::exception_ptr> backedUp, listed;
  sync.backupProject(shop, [&](std::exception_ptr error) { backedUp = error; });
  ASSERT_TRUE(serveUntil([&] { return backend.count("POST /api/sync/upload-url") == 1; }));
  sync.listBackups("Shop", [&](std::exception_ptr error, sync::BackupsListResponse) { listed = error; });
  ASSERT_TRUE(serveUntil([&] { return listed || backedUp; }));
  EXPECT_TRUE(listed) << "the listing waited behind the backup";
  EXPECT_FALSE(backedUp);
  ASSERT_TRUE(serveUntil([&] { return listed && backedUp; }));
  EXPECT_FALSE(*listed) << sync::errorDescription(*listed);
  EXPECT_EQ(sync::errorDescription(*backedUp), "HTTP 503: busy");
  app.shutDown();
}

}  // namespace
}  // namespace quarnel::shell
