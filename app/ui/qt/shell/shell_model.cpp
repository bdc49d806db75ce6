/*
 * Puts the start-up gates, the update notice, the outage notice and the menu actions within reach
 * of QML. The constructor ties the managers' observables to a few grouped signals. The getters
 * keep no copy of that state: on a signal QML reads again, and the getter asks the manager,
 * turning enums into names and absent values into empty strings. Calls from QML go the other way,
 * to the managers or the window root, and a change they make to a followed observable comes back
 * as a signal. Opening links, copying the version text and quitting use optional seams.
 */
#include "app/ui/qt/shell/shell_model.hpp"

#include <QColor>
#include <QCoreApplication>
#include <utility>

#include "app/shell/app_update.hpp"
#include "app/shell/inline_markdown.hpp"
#include "app/shell/main_window.hpp"
#include "app/shell/minimum_requirements.hpp"
#include "app/shell/outage.hpp"
#include "app/shell/permissions.hpp"
#include "app/shell/theme.hpp"
#include "app/shell/update_launcher.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

namespace quarnel::ui::qt {

namespace {

QString statusName(shell::RequirementStatus status) {
  switch (status) {
    case shell::RequirementStatus::satisfied: return QStringLiteral("satisfied");
    case shell::RequirementStatus::missing: return QStringLiteral("missing");
    // Unknown shares the final return, so a value outside the enum also reads "unknown". With no
    // default case, the compiler can warn when a status is added but not named here.
    case shell::RequirementStatus::unknown: break;
  }
  return QStringLiteral("unknown");
}


}  // namespace

// The managers and the root are held by reference and read on later calls, so they must outlive
// the model.
ShellModel::ShellModel(shell::MinimumRequirementsManager& requirements, shell::PermissionsManager& permissions,
                       shell::AppUpdateCoordinator& updates, shell::OutageCoordinator& outages,
                       shell::MainWindowRoot& root, ShellSeams seams, QObject* parent)
    : QObject(parent),
      requirements_(requirements),
      permissions_(permissions),
      updates_(updates),
      outages_(outages),
      root_(root),
      seams_(std::move(seams)) {
  // Generic over the observable, since the followed ones carry different value types. The new
  // value is ignored: the signal only tells QML to read the getters again.
  auto follow = [this](auto& observable, void (ShellModel::*signal)()) {
    // The callback captures this, so the subscription must not outlast the model; keeping it in
    // the model's own list ties the two together.
    subscriptions_.push_back(observable.subscribe([this, signal](const auto&) { emit(this->*signal)(); }));
  };
  follow(root_.content(), &ShellModel::contentChanged);
  follow(requirements_.statuses(), &ShellModel::requirementsChanged);
  follow(requirements_.iosEnabled(), &ShellModel::requirementsChanged);
  follow(requirements_.androidEnabled(), &ShellModel::requirementsChanged);
  follow(requirements_.isInstallingCommandLineTools(), &ShellModel::requirementsChanged);
  follow(permissions_.localNetworkGranted(), &ShellModel::permissionsChanged);
  follow(permissions_.localNetworkPolicyDenied(), &ShellModel::permissionsChanged);
  follow(updates_.state(), &ShellModel::updateChanged);
  follow(updates_.isDismissed(), &ShellModel::updateChanged);
  follow(updates_.isSheetPresented(), &ShellModel::updateChanged);
  follow(outages_.outage(), &ShellModel::outageChanged);
  // Reads the member, because the constructor's parameter has already been moved from. Without a
  // progress source nothing is followed, and updateProgress and updateBusy fall back to an empty
  // text and false.
  if (seams_.updateProgress) follow(*seams_.updateProgress, &ShellModel::updateChanged);
}

QString ShellModel::updateProgress() const {
  return seams_.updateProgress ? QString::fromStdString(shell::updateProgressText(seams_.updateProgress->value())) : QString();
}

bool ShellModel::updateBusy() const {
  if (!seams_.updateProgress) return false;
  using Phase = shell::UpdateProgress::Phase;
  auto phase = seams_.updateProgress->value().phase;
  // Installed still counts as busy, so the flag stays true from checking through to the end of a
  // successful install. A phase not listed here gives false.
  return phase == Phase::checking || phase == Phase::downloading || phase == Phase::installing || phase == Phase::installed;
}

bool ShellModel::outageShown() const { return outages_.outage().value().has_value(); }

QString ShellModel::outageTitle() const {
  const auto& outage = outages_.outage().value();
  return outage ? QString::fromStdString(shell::outageTitle(*outage)) : QString();
}

QString ShellModel::outageMessage() const {
  const auto& outage = outages_.outage().value();
  // Empty both when there is no outage and when an outage carries an empty message, so outageShown
  // is what tells the two apart.
  return outage ? QString::fromStdString(outage->message) : QString();
}

QString ShellModel::outageFooter() const { return qs(shell::kOutageFooter); }

ShellModel::~ShellModel() = default;

QString ShellModel::content() const {
  switch (root_.content().value()) {
    case shell::MainWindowContent::requirementsGate: return QStringLiteral("requirementsGate");
    case shell::MainWindowContent::permissionsGate: return QStringLiteral("permissionsGate");
    case shell::MainWindowContent::projects: break;
  }
  return QStringLiteral("projects");
}

bool ShellModel::iosEnabled() const { return requirements_.iosEnabled().value(); }
bool ShellModel::androidEnabled() const { return requirements_.androidEnabled().value(); }

RequirementStatusesValue ShellModel::statuses() const {
  const auto& s = requirements_.statuses().value();
  // The initialisers name their fields, and C++ requires them in the order
  // RequirementStatusesValue declares them.
  return {.xcode = statusName(s.xcode),
          .commandLineTools = statusName(s.commandLineTools),
          .xcodeLicense = statusName(s.xcodeLicense),
          .adb = statusName(s.adb),
          .emulator = statusName(s.emulator)};
}

bool ShellModel::installingCommandLineTools() const { return requirements_.isInstallingCommandLineTools().value(); }
bool ShellModel::hostIsMacOS() const { return requirements_.hostIsMacOS(); }
QString ShellModel::adbInstallCommand() const {
  auto command = requirements_.adbInstallCommand();
  // The length is passed along, so the conversion does not depend on a terminating null.
  return QString::fromUtf8(command.data(), static_cast<qsizetype>(command.size()));
}
bool ShellModel::localNetworkGranted() const { return permissions_.localNetworkGranted().value(); }
bool ShellModel::localNetworkPolicyDenied() const { return permissions_.localNetworkPolicyDenied().value(); }

QString ShellModel::updateKind() const {
  // Goes by the visible state, as updateNotice and updateBlockerKey do. updateVersion and
  // updateNotes read the coordinator's state directly, so the kind and those two come from
  // different sources.
  switch (updates_.visibleState().kind) {
    case shell::AppUpdateState::Kind::optional: return QStringLiteral("optional");
    case shell::AppUpdateState::Kind::required: return QStringLiteral("required");
    case shell::AppUpdateState::Kind::upToDate: return QStringLiteral("upToDate");
    case shell::AppUpdateState::Kind::unknown: break;
  }
  return QStringLiteral("unknown");
}

QString ShellModel::updateVersion() const {
  const auto& info = updates_.state().value().info;
  return info ? qs(info->latestVersion) : QString();
}

QString ShellModel::updateNotes() const {
  const auto& info = updates_.state().value().info;
  // Two things may be absent, the update's information and the notes within it. The first test
  // guards the second, and either absence gives an empty string.
  return info && info->releaseNotes ? qs(*info->releaseNotes) : QString();
}

bool ShellModel::updateSheetPresented() const { return updates_.isSheetPresented().value(); }

QList<DataHandlingEntryValue> ShellModel::dataHandling() const {
  QList<DataHandlingEntryValue> entries;
  for (const auto& entry : shell::kDataHandlingEntries) entries.push_back({.title = qs(entry.title), .text = qs(entry.text)});
  return entries;
}

QString ShellModel::dataHandlingHeader() const { return qs(shell::kDataHandlingHeader); }

void ShellModel::setIOSEnabled(bool enabled) { requirements_.setIOSEnabled(enabled); }
void ShellModel::setAndroidEnabled(bool enabled) { requirements_.setAndroidEnabled(enabled); }
void ShellModel::startRequirementsPolling() { requirements_.startPolling(); }
void ShellModel::stopRequirementsPolling() { requirements_.stopPolling(); }

void ShellModel::requirementAction(const QString& action) {
  // The keys are an agreement with QML and must match exactly, case included: "copyAdb" copies the
  // adb command, while an unknown key does nothing and gives no error.
  if (action == QLatin1String("openAppStore")) requirements_.openXcodeInAppStore();
  else if (action == QLatin1String("install")) requirements_.installCommandLineTools();
  else if (action == QLatin1String("copyLicense")) requirements_.copyLicenseCommand();
  else if (action == QLatin1String("copyAdb")) requirements_.copyAdbInstallCommand();
  else if (action == QLatin1String("openDownload")) requirements_.openAndroidStudioDownload();
}

void ShellModel::startPermissionPolling() { permissions_.startPolling(); }
void ShellModel::stopPermissionPolling() { permissions_.stopPolling(); }
void ShellModel::requestLocalNetworkPermission() { permissions_.requestLocalNetworkPermission(); }

// The update coordinator first, then the outage coordinator; each starts only once.
void ShellModel::startCoordinators() {
  updates_.start();
  outages_.start();
}
void ShellModel::presentUpdateSheet() { updates_.presentSheet(); }
void ShellModel::installUpdate() { updates_.installUpdate(); }
void ShellModel::dismissUpdate() { updates_.dismiss(); }
void ShellModel::quitApplication() {
  // A quit seam replaces Qt's own quit entirely; the return keeps both from running.
  if (seams_.quit) return seams_.quit();
  QCoreApplication::quit();
}

namespace {

// name() writes "#rrggbb" and drops the alpha: red 1, green 0, blue 0 at alpha 0.5 becomes
// "#ff0000".
QString colourName(const shell::Rgba& c) { return QColor::fromRgbF(c.red, c.green, c.blue, c.alpha).name(); }

// The update notices' three tints, the Theme's system colours; white for any other name.
QString noticeTint(const std::string& name) {
  using Looks = shell::ThemeLooks;
  if (name == "red") return colourName(Looks::red);
  if (name == "orange") return colourName(Looks::orange);
  if (name == "indigo") return colourName(Looks::indigo);
  return colourName(Looks::label);
}

}  // namespace

QString ShellModel::updateBlockerKey() const { return qs(updates_.visibleState().blockerAnimationKey()); }

UpdateNoticeValue ShellModel::updateNotice() const {
  const auto notice = shell::AppUpdateNotice::of(updates_.visibleState());
  // A visible state without a notice yields a default value. This must come first, as everything
  // below reads through the optional.
  if (!notice) return {};
  // Turns the role into the name QML compares. Primary shares the final return, so it is also the
  // fallback. Only the second button's role is passed on.
  const auto role = [](shell::AppUpdateNotice::Role r) {
    switch (r) {
      case shell::AppUpdateNotice::Role::secondary: return QStringLiteral("secondary");
      case shell::AppUpdateNotice::Role::destructive: return QStringLiteral("destructive");
      case shell::AppUpdateNotice::Role::primary: break;
    }
    return QStringLiteral("primary");
  };
  // The release notes go out twice, as written and as rich text made from their inline markdown;
  // both are empty when there are none. A missing link likewise becomes an empty string. The
  // fields must stay in the order UpdateNoticeValue declares them.
  return {.shown = true,
          .blocker = notice->blocker,
          .title = qs(notice->title),
          .iconName = qs(notice->iconName),
          .tint = noticeTint(notice->tint),
          .primaryLabel = qs(notice->primaryAction.label),
          .secondaryLabel = qs(notice->secondaryAction.label),
          .secondaryRole = role(notice->secondaryAction.role),
          .currentVersion = qs(notice->currentVersion),
          .newVersion = qs(notice->newVersion),
          .releaseNotes = notice->releaseNotes ? qs(*notice->releaseNotes) : QString(),
          .releaseNotesRichText =
              notice->releaseNotes ? qs(shell::inlineMarkdownRichText(*notice->releaseNotes)) : QString(),
          .releaseNotesUrl = notice->releaseNotesUrl ? qs(*notice->releaseNotesUrl) : QString(),
          .buttonTitle = QString::fromUtf8(shell::AppUpdateNotice::kButtonTitle),
          .buttonTooltip = qs(notice->buttonTooltip),
          .urgentHalo = notice->urgentHalo,
          .whatsNew = QString::fromUtf8(shell::AppUpdateNotice::kWhatsNew),
          .viewReleaseNotes = QString::fromUtf8(shell::AppUpdateNotice::kViewReleaseNotes)};
}
void ShellModel::viewShown(const QString& view) {
  // The names compared here are the ones that count as views; any other name is ignored without a
  // report. The first two are also names content() returns.
  if (view == QLatin1String("requirementsGate")) root_.viewShown(shell::TrackedView::requirementsGate);
  if (view == QLatin1String("permissionsGate")) root_.viewShown(shell::TrackedView::permissionsGate);
  if (view == QLatin1String("updateBlocker")) root_.viewShown(shell::TrackedView::updateBlocker);
}

void ShellModel::openNewInstance() { root_.openNewInstance(); }

void ShellModel::openHelp() {
  // Needs both a way to open links and a help address; if either is missing, the menu entry does
  // nothing.
  if (seams_.openUrl && !seams_.helpUrl.isEmpty()) seams_.openUrl(seams_.helpUrl);
}

void ShellModel::copyVersionInfo() {
  if (seams_.copyText) seams_.copyText(seams_.versionText);
}

void ShellModel::contactSupport() {
  // The mailto: prefix turns the bare address into a link, so mail goes through the same seam as
  // web pages.
  if (seams_.openUrl) seams_.openUrl(QStringLiteral("mailto:") + qs(shell::MainWindowLooks::supportAddress));
}

}  // namespace quarnel::ui::qt
