// The coding-client setup modal over the real integration service in a home of its own: the
// clients are stand-in executables on the search path, the helper is the build's quarnel-mcp
// (linked where the service looks, so a test can take it away), and every setup run writes
// the clients' files in that home and smoke-tests the real helper.
#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <memory>

#include "app/agent_bridge/coding_client_integration.hpp"
#include "app/ui/qt/account/agent_integration_model.hpp"
#include "app/ui/qt/main_executor.hpp"
#include "base/clock.hpp"
#include "base/serial_queue.hpp"

namespace quarnel::ui::qt::testing {

class AgentIntegrationFixture : public QObject {
  Q_OBJECT
 public:
  explicit AgentIntegrationFixture(const std::filesystem::path& folder, QObject* parent = nullptr);
  ~AgentIntegrationFixture() override;

  AgentIntegrationModel& model() { return *model_; }

  // Puts the client's command ("cursor", "claude" or "codex") on the search path.
  Q_INVOKABLE void install(const QString& command);
  // Takes every client off the search path.
  Q_INVOKABLE void uninstallAll();
  // Writes a file below the home ("~/.cursor/mcp.json" is ".cursor/mcp.json").
  Q_INVOKABLE void writeHomeFile(const QString& relative, const QString& text);
  // A file below the home as it stands, "" when missing.
  Q_INVOKABLE QString homeFile(const QString& relative) const;
  // Takes the helper away, or puts it back.
  Q_INVOKABLE void setHelperPresent(bool present);

 private:
  std::filesystem::path folder_;
  QtMainExecutor main_;
  base::SerialQueue background_{"coding-client setup (fixture)"};
  base::SystemClock clock_;
  std::unique_ptr<agent_bridge::AIIntegrationService> service_;
  std::unique_ptr<AgentIntegrationModel> model_;
};

}  // namespace quarnel::ui::qt::testing
