// What the coding-client setup modal reads and calls, over the integration service and the
// modal's Qt-free state. Each presentation starts afresh (`appear`); a run started by an
// earlier presentation goes on, and its end reaches only the service's published values.
// Main thread only.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>

#include "app/agent_bridge/coding_client_integration.hpp"
#include "app/ui/qt/account/agent_integration_looks.hpp"

namespace quarnel::ui::qt {

class AgentIntegrationModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The program makes the agent integration model.")
  // "selecting", "running" or "results".
  Q_PROPERTY(QString phase READ phase NOTIFY changed)
  Q_PROPERTY(quarnel::ui::qt::AgentIntegrationTextLooks texts READ texts CONSTANT)
  // One row per client in the service's order: {agent, name, symbol, installed, selected,
  // badgeText, badgeColor ("green", "secondary" or "blue"), detail}.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
  Q_PROPERTY(QVariant helperMissingMessage READ helperMissingMessage NOTIFY changed)
  Q_PROPERTY(bool canStart READ canStart NOTIFY changed)
  Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
  Q_PROPERTY(bool allSucceeded READ allSucceeded NOTIFY changed)
  // One block per client of the last run: {name, symbol, succeeded, steps: [{title, success, detail}]}.
  Q_PROPERTY(QVariantList results READ results NOTIFY changed)

 public:
  explicit AgentIntegrationModel(agent_bridge::AIIntegrationService& service, QObject* parent = nullptr);
  ~AgentIntegrationModel() override;

  AgentIntegrationTextLooks texts() const { return {}; }

  QString phase() const;
  QVariantList rows() const;
  QVariant helperMissingMessage() const;
  bool canStart() const { return setup_->canStart(); }
  QString statusLine() const { return QString::fromStdString(setup_->statusLine()); }
  bool allSucceeded() const { return setup_->allSucceeded(); }
  QVariantList results() const;

  // The modal came on screen: its state starts afresh, with fresh detections and every
  // installed client selected.
  Q_INVOKABLE void appear();
  // A row's switch or a click on the row; `agent` is the row's raw name.
  Q_INVOKABLE void toggle(const QString& agent);
  // "Set Up Selected": returns at once, the phase follows the run.
  Q_INVOKABLE void startSetup();
  // "Set Up More".
  Q_INVOKABLE void setUpMore();

 signals:
  void changed();

 private:
  void makeSetup();

  agent_bridge::AIIntegrationService& service_;
  std::unique_ptr<agent_bridge::AIIntegrationSetupModel> setup_;
};

}  // namespace quarnel::ui::qt
