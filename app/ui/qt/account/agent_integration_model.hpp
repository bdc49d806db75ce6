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

// One client of the selection: `agent` is its raw name; `badgeColor` is "green", "secondary"
// or "blue".
struct AgentRowValue {
  Q_GADGET
  QML_ANONYMOUS
  Q_PROPERTY(QString agent MEMBER agent CONSTANT FINAL)
  Q_PROPERTY(QString name MEMBER name CONSTANT FINAL)
  Q_PROPERTY(QString symbol MEMBER symbol CONSTANT FINAL)
  Q_PROPERTY(bool installed MEMBER installed CONSTANT FINAL)
  Q_PROPERTY(bool selected MEMBER selected CONSTANT FINAL)
  Q_PROPERTY(QString badgeText MEMBER badgeText CONSTANT FINAL)
  Q_PROPERTY(QString badgeColor MEMBER badgeColor CONSTANT FINAL)
  Q_PROPERTY(QString detail MEMBER detail CONSTANT FINAL)
 public:
  QString agent;
  QString name;
  QString symbol;
  bool installed = false;
  bool selected = false;
  QString badgeText;
  QString badgeColor;
  QString detail;
};

// One step of a client's setup.
struct AgentStepValue {
  Q_GADGET
  QML_ANONYMOUS
  Q_PROPERTY(QString title MEMBER title CONSTANT FINAL)
  Q_PROPERTY(bool success MEMBER success CONSTANT FINAL)
  Q_PROPERTY(QString detail MEMBER detail CONSTANT FINAL)
 public:
  QString title;
  bool success = false;
  QString detail;
};

// One client's block of the last run; `steps` holds an AgentStepValue per step.
struct AgentResultValue {
  Q_GADGET
  QML_ANONYMOUS
  Q_PROPERTY(QString name MEMBER name CONSTANT FINAL)
  Q_PROPERTY(QString symbol MEMBER symbol CONSTANT FINAL)
  Q_PROPERTY(bool succeeded MEMBER succeeded CONSTANT FINAL)
  Q_PROPERTY(QVariantList steps MEMBER steps CONSTANT FINAL)
 public:
  QString name;
  QString symbol;
  bool succeeded = false;
  QVariantList steps;
};

class AgentIntegrationModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The program makes the agent integration model.")
  // What the run shows (phase, its step line and results) rings `phaseChanged`; what the
  // selecting page shows (rows, their selection and whether a run can start) rings
  // `selectionChanged`. The service's own changes ring both: it publishes detections and the
  // run's progress through one callback.
  // "selecting", "running" or "results".
  Q_PROPERTY(QString phase READ phase NOTIFY phaseChanged)
  Q_PROPERTY(quarnel::ui::qt::AgentIntegrationTextLooks texts READ texts CONSTANT)
  // One AgentRowValue per client in the service's order.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY selectionChanged)
  Q_PROPERTY(QVariant helperMissingMessage READ helperMissingMessage NOTIFY selectionChanged)
  Q_PROPERTY(bool canStart READ canStart NOTIFY selectionChanged)
  Q_PROPERTY(QString statusLine READ statusLine NOTIFY phaseChanged)
  Q_PROPERTY(bool allSucceeded READ allSucceeded NOTIFY phaseChanged)
  // One AgentResultValue per client of the last run.
  Q_PROPERTY(QVariantList results READ results NOTIFY phaseChanged)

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
  void phaseChanged();
  void selectionChanged();

 private:
  void makeSetup();

  agent_bridge::AIIntegrationService& service_;
  std::unique_ptr<agent_bridge::AIIntegrationSetupModel> setup_;
};

}  // namespace quarnel::ui::qt
