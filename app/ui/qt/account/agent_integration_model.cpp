/*
 * Presents the coding-agent setup to QML as a phase, a list of agent rows and a list of results.
 * Detections and results come from the shared service, while selection and phase live in a setup
 * object that is replaced on each appearance. User actions go to the setup object first and
 * signals follow, so QML reads the new state.
 */
#include "app/ui/qt/account/agent_integration_model.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

#include <string>

namespace quarnel::ui::qt {

namespace {

using agent_bridge::AIIntegrationSetupModel;


}  // namespace

AgentIntegrationModel::AgentIntegrationModel(agent_bridge::AIIntegrationService& service, QObject* parent)
    : QObject(parent), service_(service) {
  // Comes first because the getters use setup_ without a null check.
  makeSetup();
  // The service has a single callback slot, so a second model on the same service would take it
  // over.
  service_.onChange = [this] {
    emit selectionChanged();
    emit phaseChanged();
  };
}

// The callback captures this object, and the service is only referenced and may live on.
AgentIntegrationModel::~AgentIntegrationModel() { service_.onChange = nullptr; }

// Drops the previous setup object along with its selection and phase. It emits nothing, so a
// caller with QML attached must signal afterwards.
void AgentIntegrationModel::makeSetup() {
  setup_ = std::make_unique<AIIntegrationSetupModel>(service_);
  setup_->onPhaseChange = [this] { emit phaseChanged(); };
}

QString AgentIntegrationModel::phase() const {
  switch (setup_->phase()) {
    // Leaves the switch for the final return, so the function gives a string for any value.
    case AIIntegrationSetupModel::Phase::selecting: break;
    case AIIntegrationSetupModel::Phase::running: return QStringLiteral("running");
    case AIIntegrationSetupModel::Phase::results: return QStringLiteral("results");
  }
  return QStringLiteral("selecting");
}

QVariantList AgentIntegrationModel::rows() const {
  QVariantList list;
  for (const auto& detection : service_.detections()) {
    auto badge = AIIntegrationSetupModel::badge(detection);
    list.push_back(QVariant::fromValue(AgentRowValue{.agent = qs(agent_bridge::rawValue(detection.agent)),
                                                     .name = qs(agent_bridge::displayName(detection.agent)),
                                                     .symbol = qs(agent_bridge::symbolName(detection.agent)),
                                                     .installed = detection.isInstalled,
                                                     .selected = setup_->isSelected(detection.agent),
                                                     .badgeText = qs(badge.text),
                                                     .badgeColor = qs(badge.colour),
                                                     .detail = qs(AIIntegrationSetupModel::rowDetail(detection))}));
  }
  return list;
}

QVariant AgentIntegrationModel::helperMissingMessage() const {
  auto message = setup_->helperMissingMessage();
  return message ? QVariant(qs(*message)) : QVariant();
}

QVariantList AgentIntegrationModel::results() const {
  QVariantList list;
  for (const auto& result : service_.lastResults()) {
    QVariantList steps;
    // One failed step fails the agent, but the loop goes on so that every step is listed: true,
    // false, true gives false with three rows. An agent without steps counts as succeeded.
    bool succeeded = true;
    for (const auto& step : result.steps) {
      succeeded = succeeded && step.success;
      steps.push_back(QVariant::fromValue(
          AgentStepValue{.title = qs(step.title), .success = step.success, .detail = qs(step.detail)}));
    }
    list.push_back(QVariant::fromValue(AgentResultValue{.name = qs(agent_bridge::displayName(result.agent)),
                                                        .symbol = qs(agent_bridge::symbolName(result.agent)),
                                                        .succeeded = succeeded,
                                                        .steps = steps}));
  }
  return list;
}

void AgentIntegrationModel::appear() {
  // Starts each showing from a fresh setup. The results are held by the service, so this
  // replacement alone does not clear them.
  makeSetup();
  setup_->appear();
  emit selectionChanged();
  emit phaseChanged();
}

void AgentIntegrationModel::toggle(const QString& agent) {
  auto named = agent_bridge::aiAgentFromRawValue(agent.toStdString());
  // An unknown agent name changes nothing and sends no signal.
  if (!named) return;
  setup_->toggle(*named);
  emit selectionChanged();
}

void AgentIntegrationModel::startSetup() {
  // Checked here as well as in any button state, so a call from QML at the wrong moment does
  // nothing.
  if (!setup_->canStart()) return;
  setup_->startSetup();
  emit phaseChanged();
}

void AgentIntegrationModel::setUpMore() {
  setup_->setUpMore();
  emit selectionChanged();
  emit phaseChanged();
}

}  // namespace quarnel::ui::qt
