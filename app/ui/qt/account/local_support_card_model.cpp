/*
 * Flattens the local-support manager's state into one map for QML and passes the card's actions
 * back. Each published state goes through show(), which builds a LocalSupportCard, turns it into
 * nested maps and rings cardChanged once. The switch and retry methods leave the map alone, so
 * what they bring about appears only when the manager publishes a new state. The map's keys are
 * the contract with QML: no compiler checks them, so a renamed key must be renamed in the QML too.
 */
#include "app/ui/qt/account/local_support_card_model.hpp"

#include <QDesktopServices>
#include <QUrl>
#include <QVariantList>

#include "app/inference/local/local_support_manager.hpp"
#include "app/inference/local/local_support_settings_card.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

namespace quarnel::ui::qt {

namespace {

using inference::CardColour;
using inference::LocalSupportCard;

// "secondary" is both the name of its own colour and the fallback for a value the switch does not
// list.
QString colourName(CardColour colour) {
  switch (colour) {
    case CardColour::accent: return QStringLiteral("accent");
    case CardColour::green: return QStringLiteral("green");
    case CardColour::orange: return QStringLiteral("orange");
    case CardColour::secondary: break;
  }
  return QStringLiteral("secondary");
}

// No badge gives an empty map rather than null. An empty object still counts as true in
// JavaScript, so QML has to test a member such as `text`, not the badge itself.
QVariantMap badgeOf(const std::optional<inference::StatusBadgeModel>& badge) {
  if (!badge) return {};
  return {{"text", qs(badge->text)}, {"colour", colourName(badge->colour)}};
}

QString kindName(inference::OnDeviceStatusModel::Kind kind) {
  using Kind = inference::OnDeviceStatusModel::Kind;
  switch (kind) {
    case Kind::downloading: return QStringLiteral("downloading");
    case Kind::failed: return QStringLiteral("failed");
    case Kind::working: return QStringLiteral("working");
    case Kind::noModels: return QStringLiteral("noModels");
    case Kind::models: break;
  }
  return QStringLiteral("models");
}

// An absent status is an empty map, as with badgeOf(). A present one carries all its keys whatever
// its kind, so `kind` tells QML which of them matter; `models` is then a list even when it has no
// lines.
QVariantMap onDeviceStatusOf(const std::optional<inference::OnDeviceStatusModel>& status) {
  if (!status) return {};
  QVariantList models;
  for (const auto& line : status->models)
    models.push_back(QVariantMap{{"id", qs(line.id)},
                                 {"displayName", qs(line.displayName)},
                                 {"isReady", line.isReady},
                                 {"symbol", qs(line.symbol)},
                                 {"statusText", qs(line.statusText)}});
  return {{"kind", kindName(status->kind)},
          {"text", qs(status->text)},
          {"fraction", status->fraction},
          {"showsTryAgain", status->showsTryAgain},
          {"models", models}};
}

// The badge is optional on its own account, so a present status can still hold an empty badge map.
QVariantMap claudeStatusOf(const std::optional<inference::ClaudeStatusModel>& status) {
  if (!status) return {};
  return {{"isProbing", status->isProbing},     {"symbol", qs(status->symbol)},
          {"badge", badgeOf(status->badge)},    {"text", qs(status->text)},
          {"showsInstallLink", status->showsInstallLink}, {"showsRecheck", status->showsRecheck}};
}

// Built whole for each state, so QML never sees old and new values mixed. A missing warning
// becomes an empty string, while a missing status becomes an empty map, and QML tests each
// accordingly.
QVariantMap cardOf(const LocalSupportCard& card) {
  return {
      {"title", QString::fromUtf8(LocalSupportCard::kTitle)},
      {"iconSymbol", QString::fromUtf8(LocalSupportCard::kIconSymbol)},
      {"iconTint", colourName(card.iconTint)},
      {"headerBadge", badgeOf(card.headerBadge)},
      {"description", qs(card.description)},
      {"masterLabel", QString::fromUtf8(LocalSupportCard::kMasterLabel)},
      {"masterOn", card.master.isOn},
      {"masterEnabled", card.master.isEnabled},
      {"warning", card.warning ? qs(*card.warning) : QString()},
      {"showsEngineRows", card.showsEngineRows},
      {"onDeviceTitle", QString::fromUtf8(LocalSupportCard::kOnDeviceTitle)},
      {"onDeviceCaption", qs(card.onDeviceCaption)},
      {"onDeviceOn", card.onDevice.isOn},
      {"onDeviceEnabled", card.onDevice.isEnabled},
      {"onDeviceStatus", onDeviceStatusOf(card.onDeviceStatus)},
      {"claudeTitle", QString::fromUtf8(LocalSupportCard::kClaudeTitle)},
      {"claudeCaption", QString::fromUtf8(LocalSupportCard::kClaudeCaption)},
      {"claudeOn", card.claude.isOn},
      {"claudeEnabled", card.claude.isEnabled},
      {"claudeStatus", claudeStatusOf(card.claudeStatus)},
      {"installLink", QString::fromUtf8(LocalSupportCard::kInstallLinkText)},
      {"tryAgain", QString::fromUtf8(LocalSupportCard::kTryAgain)},
      {"recheck", QString::fromUtf8(LocalSupportCard::kRecheck)},
  };
}

}  // namespace

// actions_ is made from the member manager_, as the parameter has already been moved from. That
// relies on manager_ being declared before actions_ in the class.
LocalSupportCardModel::LocalSupportCardModel(std::shared_ptr<inference::LocalSupportManager> manager, QObject* parent)
    : QObject(parent),
      manager_(std::move(manager)),
      actions_(std::make_unique<inference::LocalSupportCardActions>(manager_)) {
  subscription_ = manager_->state().subscribe([this](const inference::LocalSupportState& state) { show(state); });
  // Fills shows_ and card_ before the constructor returns, so QML's first read finds a complete
  // card without waiting for the manager to change.
  show(manager_->state().value());
}

// Defined here because the header only forward-declares LocalSupportCardActions, and unique_ptr
// needs the complete type to delete it.
LocalSupportCardModel::~LocalSupportCardModel() = default;

// Both members are set before the single signal, so a handler never reads a new `shows` beside an
// old `card`. The card is built even when it is not to be shown.
void LocalSupportCardModel::show(const inference::LocalSupportState& state) {
  // Left out, taking no space, unless the machine passed the capability check.
  shows_ = state.isEligible();
  card_ = cardOf(LocalSupportCard::from(state));
  emit cardChanged();
}

void LocalSupportCardModel::cardShown() { actions_->shown(); }
// `on` is what the user asked for. The position the card shows is `masterOn` of the next state
// that arrives through show(); the other two switches work alike.
void LocalSupportCardModel::setMaster(bool on) { actions_->masterSwitchChanged(on); }
void LocalSupportCardModel::setOnDevice(bool on) { actions_->onDeviceSwitchChanged(on); }
void LocalSupportCardModel::setClaude(bool on) { actions_->claudeSwitchChanged(on); }
void LocalSupportCardModel::tryAgain() { actions_->tryAgain(); }
void LocalSupportCardModel::recheck() { actions_->recheck(); }
void LocalSupportCardModel::openInstallPage() {
  QDesktopServices::openUrl(QUrl(QString::fromUtf8(inference::LocalSupportCard::kInstallPage)));
}

}  // namespace quarnel::ui::qt
