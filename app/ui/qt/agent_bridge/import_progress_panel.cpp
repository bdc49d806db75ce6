/*
 * Presents an agent import's progress to QML by running the model's observables through the
 * Qt-free overlay functions. Those functions decide what a stage looks like; the code here only
 * converts their answers to Qt types and colours. Getters compute afresh from the model at each
 * call and keep nothing, so a signal only has to say that a value should be read again. Clicks go
 * to the overlay with the model, and their effects return through the same subscriptions.
 */
#include "app/ui/qt/agent_bridge/import_progress_panel.hpp"

#include <QDateTime>

#include "app/agent_bridge/import_progress_overlay.hpp"
#include "app/ui/qt/history/history_looks.hpp"

namespace quarnel::ui::qt {

namespace {

namespace overlay = agent_bridge::import_overlay;

// `clear` has no system colour and becomes Qt's "transparent", which also serves as the fallback
// for an unlisted value.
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

// Plain information is a fixed white, while the other types use system colours. Build output
// shares the "secondary" fallback with any type not listed.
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
  // The header, the steps, the build indicator and the button are all derived from the stage, so
  // this one signal stands for all four.
  subscriptions_.push_back(model_.stage.subscribe([this](const auto&) { emit stageChanged(); }));
  subscriptions_.push_back(model_.detailMessage.subscribe([this](const auto&) { emit detailChanged(); }));
  subscriptions_.push_back(model_.isPresented.subscribe([this](const auto&) { emit presentedChanged(); }));
  subscriptions_.push_back(model_.autoDismissCountdown.subscribe([this](const auto&) { emit countdownChanged(); }));
  subscriptions_.push_back(model_.logs.subscribe([this](const auto&) { emit logsChanged(); }));
}

ImportProgressPanel::~ImportProgressPanel() = default;

ImportHeaderRow ImportProgressPanel::header() const {
  auto header = overlay::headerFor(model_.stage.value());
  ImportHeaderRow row;
  row.colour = colourOf(header.colour);
  row.symbol = QString::fromStdString(header.symbol);
  row.title = QString::fromStdString(header.title);
  row.pulses = header.pulses;
  return row;
}

// The whole row list is rebuilt from the current stage at each read, so no step's flags can lag
// behind the others.
QVariantList ImportProgressPanel::steps() const {
  std::vector<ImportStepRow> steps;
  for (const auto& step : overlay::stepIndicatorsFor(model_.stage.value())) {
    auto& row = steps.emplace_back();
    row.name = QString::fromStdString(step.name);
    row.complete = step.complete;
    row.current = step.current;
    row.failed = step.failed;
  }
  return rowList(steps);
}

QVariantList ImportProgressPanel::logs() const {
  std::vector<ImportLogRow> rows;
  for (const auto& entry : model_.logs.value()) {
    // QDateTime counts in milliseconds, so finer ticks are cut off. A timestamp 90,500 ms after
    // the epoch shows as 01:01:30 in a zone one hour ahead of UTC; the date is not shown.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(entry.timestamp.time_since_epoch()).count();
    auto& row = rows.emplace_back();
    row.id = QString::fromStdString(entry.id.string());
    row.time = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("HH:mm:ss"));
    row.message = QString::fromStdString(entry.message);
    row.colour = logColour(entry.type);
  }
  return rowList(rows);
}

// `shown` is set only when the stage has an indicator. Otherwise a default-made row is returned,
// so QML always gets an object to read.
ImportBuildIndicatorRow ImportProgressPanel::buildIndicator() const {
  auto indicator = overlay::buildIndicatorFor(model_.stage.value());
  if (!indicator) return {};
  return {.shown = true,
          .symbol = QString::fromStdString(indicator->symbol),
          .colour = colourOf(indicator->colour),
          .label = QString::fromStdString(indicator->label),
          .pulses = indicator->pulses};
}

// There is no `shown` flag among the fields set here: a stage without a button yields a row with
// its title and prominence left at their defaults.
ImportButtonRow ImportProgressPanel::button() const {
  auto button = overlay::buttonFor(model_.stage.value());
  if (!button) return {};
  return {.title = QString::fromStdString(button->title), .prominent = button->prominent};
}

// When the overlay gives no pill, value_or supplies the text instead, so QML receives a string and
// never null.
QString ImportProgressPanel::countdown() const {
  return QString::fromStdString(overlay::countdownPill(model_.autoDismissCountdown.value()).value_or(""));
}

// The overlay decides from the model what a backdrop click does, so that rule can change without
// touching this class.
void ImportProgressPanel::backdropClicked() { overlay::backdropClicked(model_); }

void ImportProgressPanel::buttonPressed() { overlay::buttonPressed(model_); }

}  // namespace quarnel::ui::qt
