#include "app/ui/qt/agent_bridge/import_progress_panel.hpp"

#include <QDateTime>

#include "app/agent_bridge/import_progress_overlay.hpp"
#include "app/ui/qt/history/history_panels.hpp"

namespace quarnel::ui::qt {

namespace {

namespace overlay = agent_bridge::import_overlay;

QString colourOf(overlay::Colour colour) {
  switch (colour) {
    case overlay::Colour::blue: return systemColour("blue");
    case overlay::Colour::orange: return systemColour("orange");
    case overlay::Colour::green: return systemColour("green");
    case overlay::Colour::red: return systemColour("red");
    case overlay::Colour::secondary: return systemColour("secondary");
    case overlay::Colour::clear: break;
  }
  return QStringLiteral("transparent");
}

QString logColour(agent_bridge::AgentImportProgressModel::LogType type) {
  using Type = agent_bridge::AgentImportProgressModel::LogType;
  switch (type) {
    case Type::info: return QStringLiteral("#ffffff");
    case Type::success: return systemColour("green");
    case Type::warning: return systemColour("orange");
    case Type::error: return systemColour("red");
    case Type::buildOutput: break;
  }
  return systemColour("secondary");
}

}  // namespace

ImportProgressPanel::ImportProgressPanel(agent_bridge::AgentImportProgressModel& model, QObject* parent)
    : QObject(parent), model_(model) {
  subscriptions_.push_back(model_.stage.subscribe([this](const auto&) { emit stageChanged(); }));
  subscriptions_.push_back(model_.detailMessage.subscribe([this](const auto&) { emit detailChanged(); }));
  subscriptions_.push_back(model_.isPresented.subscribe([this](const auto&) { emit presentedChanged(); }));
  subscriptions_.push_back(model_.autoDismissCountdown.subscribe([this](const auto&) { emit countdownChanged(); }));
  subscriptions_.push_back(model_.logs.subscribe([this](const auto&) { emit logsChanged(); }));
}

ImportProgressPanel::~ImportProgressPanel() = default;

QVariantMap ImportProgressPanel::header() const {
  auto header = overlay::headerFor(model_.stage.value());
  return {{"colour", colourOf(header.colour)},
          {"symbol", QString::fromStdString(header.symbol)},
          {"title", QString::fromStdString(header.title)},
          {"pulses", header.pulses}};
}

QVariantList ImportProgressPanel::steps() const {
  QVariantList steps;
  for (const auto& step : overlay::stepIndicatorsFor(model_.stage.value()))
    steps.push_back(QVariantMap{{"name", QString::fromStdString(step.name)},
                                {"complete", step.complete},
                                {"current", step.current},
                                {"failed", step.failed}});
  return steps;
}

QVariantList ImportProgressPanel::logs() const {
  QVariantList rows;
  for (const auto& entry : model_.logs.value()) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(entry.timestamp.time_since_epoch()).count();
    rows.push_back(QVariantMap{{"id", QString::fromStdString(entry.id.string())},
                               {"time", QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("HH:mm:ss"))},
                               {"message", QString::fromStdString(entry.message)},
                               {"colour", logColour(entry.type)}});
  }
  return rows;
}

QVariantMap ImportProgressPanel::buildIndicator() const {
  auto indicator = overlay::buildIndicatorFor(model_.stage.value());
  if (!indicator) return {};
  return {{"symbol", QString::fromStdString(indicator->symbol)},
          {"colour", colourOf(indicator->colour)},
          {"label", QString::fromStdString(indicator->label)},
          {"pulses", indicator->pulses}};
}

QVariantMap ImportProgressPanel::button() const {
  auto button = overlay::buttonFor(model_.stage.value());
  if (!button) return {};
  return {{"title", QString::fromStdString(button->title)}, {"prominent", button->prominent}};
}

QString ImportProgressPanel::countdown() const {
  return QString::fromStdString(overlay::countdownPill(model_.autoDismissCountdown.value()).value_or(""));
}

void ImportProgressPanel::backdropClicked() { overlay::backdropClicked(model_); }

void ImportProgressPanel::buttonPressed() { overlay::buttonPressed(model_); }

}  // namespace quarnel::ui::qt
