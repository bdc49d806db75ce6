// What the QML of the main window reads and calls: the gates, the update notices, the window
// root's content and the Help menu, over the Qt-free view models. Each group of properties that
// one Qt-free part changes notifies its own signal; every call runs on the main thread.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QList>
#include <functional>
#include <memory>

#include "app/shell/update_launcher.hpp"
#include "app/ui/qt/shell/shell_looks.hpp"
#include "base/observable.hpp"

namespace quarnel::shell {
class AppUpdateCoordinator;
class MainWindowRoot;
class MinimumRequirementsManager;
class OutageCoordinator;
class PermissionsManager;
}  // namespace quarnel::shell

namespace quarnel::ui::qt {

struct ShellSeams {
  std::function<void(const QString& url)> openUrl;
  std::function<void(const QString& text)> copyText;
  QString helpUrl;
  QString versionText;
  QString environmentName;  // empty for production
  // Off in snapshots: transitions jump to their end, so a grabbed frame shows the settled look.
  bool animations = true;
  // What the update launcher reports; none: nothing is ever installed from the window.
  base::Observable<shell::UpdateProgress>* updateProgress = nullptr;
  // The required-update blocker's "Quit Quarnel". The program quits by ending the event loop,
  // none because an empty one ends the application's event loop.
  std::function<void()> quit;
};

// Each requirement's status: "satisfied", "missing" or "unknown".
struct RequirementStatusesValue {
  Q_GADGET
  QML_ANONYMOUS
  Q_PROPERTY(QString xcode MEMBER xcode CONSTANT FINAL)
  Q_PROPERTY(QString commandLineTools MEMBER commandLineTools CONSTANT FINAL)
  Q_PROPERTY(QString xcodeLicense MEMBER xcodeLicense CONSTANT FINAL)
  Q_PROPERTY(QString adb MEMBER adb CONSTANT FINAL)
  Q_PROPERTY(QString emulator MEMBER emulator CONSTANT FINAL)
 public:
  QString xcode, commandLineTools, xcodeLicense, adb, emulator;
};

// One entry of the permission gate's data-handling disclosure.
struct DataHandlingEntryValue {
  Q_GADGET
  QML_ANONYMOUS
  Q_PROPERTY(QString title MEMBER title CONSTANT FINAL)
  Q_PROPERTY(QString text MEMBER text CONSTANT FINAL)
 public:
  QString title, text;
};

// What the update blocker, button and sheet draw; `shown` is false (and every text empty) when
// nothing shows. `tint` is a colour name QML reads; `secondaryRole` is "primary", "secondary" or
// "destructive".
struct UpdateNoticeValue {
  Q_GADGET
  QML_ANONYMOUS
  Q_PROPERTY(bool shown MEMBER shown CONSTANT FINAL)
  Q_PROPERTY(bool blocker MEMBER blocker CONSTANT FINAL)
  Q_PROPERTY(QString title MEMBER title CONSTANT FINAL)
  Q_PROPERTY(QString iconName MEMBER iconName CONSTANT FINAL)
  Q_PROPERTY(QString tint MEMBER tint CONSTANT FINAL)
  Q_PROPERTY(QString primaryLabel MEMBER primaryLabel CONSTANT FINAL)
  Q_PROPERTY(QString secondaryLabel MEMBER secondaryLabel CONSTANT FINAL)
  Q_PROPERTY(QString secondaryRole MEMBER secondaryRole CONSTANT FINAL)
  Q_PROPERTY(QString currentVersion MEMBER currentVersion CONSTANT FINAL)
  Q_PROPERTY(QString newVersion MEMBER newVersion CONSTANT FINAL)
  Q_PROPERTY(QString releaseNotes MEMBER releaseNotes CONSTANT FINAL)
  // The notes as Qt rich text, read as inline Markdown only.
  Q_PROPERTY(QString releaseNotesRichText MEMBER releaseNotesRichText CONSTANT FINAL)
  Q_PROPERTY(QString releaseNotesUrl MEMBER releaseNotesUrl CONSTANT FINAL)
  Q_PROPERTY(QString buttonTitle MEMBER buttonTitle CONSTANT FINAL)
  Q_PROPERTY(QString buttonTooltip MEMBER buttonTooltip CONSTANT FINAL)
  Q_PROPERTY(bool urgentHalo MEMBER urgentHalo CONSTANT FINAL)
  Q_PROPERTY(QString whatsNew MEMBER whatsNew CONSTANT FINAL)
  Q_PROPERTY(QString viewReleaseNotes MEMBER viewReleaseNotes CONSTANT FINAL)
 public:
  bool shown = false;
  bool blocker = false;
  QString title;
  QString iconName;
  QString tint;
  QString primaryLabel;
  QString secondaryLabel;
  QString secondaryRole;
  QString currentVersion;
  QString newVersion;
  QString releaseNotes;
  QString releaseNotesRichText;
  QString releaseNotesUrl;
  QString buttonTitle;
  QString buttonTooltip;
  bool urgentHalo = false;
  QString whatsNew;
  QString viewReleaseNotes;
};

class ShellModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The program makes the shell model.")
  Q_PROPERTY(QString content READ content NOTIFY contentChanged)
  Q_PROPERTY(bool iosEnabled READ iosEnabled NOTIFY requirementsChanged)
  Q_PROPERTY(bool androidEnabled READ androidEnabled NOTIFY requirementsChanged)
  Q_PROPERTY(quarnel::ui::qt::RequirementStatusesValue statuses READ statuses NOTIFY requirementsChanged)
  Q_PROPERTY(bool installingCommandLineTools READ installingCommandLineTools NOTIFY requirementsChanged)
  Q_PROPERTY(QString adbInstallCommand READ adbInstallCommand CONSTANT)
  Q_PROPERTY(bool localNetworkGranted READ localNetworkGranted NOTIFY permissionsChanged)
  Q_PROPERTY(bool localNetworkPolicyDenied READ localNetworkPolicyDenied NOTIFY permissionsChanged)
  Q_PROPERTY(QString updateKind READ updateKind NOTIFY updateChanged)
  Q_PROPERTY(quarnel::ui::qt::UpdateNoticeValue updateNotice READ updateNotice NOTIFY updateChanged)
  // What the blocker animates its changes by ("required-<version>-<build>", or "absent").
  Q_PROPERTY(QString updateBlockerKey READ updateBlockerKey NOTIFY updateChanged)
  Q_PROPERTY(QString updateVersion READ updateVersion NOTIFY updateChanged)
  Q_PROPERTY(QString updateNotes READ updateNotes NOTIFY updateChanged)
  Q_PROPERTY(bool updateSheetPresented READ updateSheetPresented NOTIFY updateChanged)
  Q_PROPERTY(QString updateProgress READ updateProgress NOTIFY updateChanged)
  Q_PROPERTY(bool updateBusy READ updateBusy NOTIFY updateChanged)
  Q_PROPERTY(bool outageShown READ outageShown NOTIFY outageChanged)
  Q_PROPERTY(QString outageTitle READ outageTitle NOTIFY outageChanged)
  Q_PROPERTY(QString outageMessage READ outageMessage NOTIFY outageChanged)
  Q_PROPERTY(QString outageFooter READ outageFooter CONSTANT)
  Q_PROPERTY(QString versionText READ versionText CONSTANT)
  Q_PROPERTY(QString environmentName READ environmentName CONSTANT)
  Q_PROPERTY(quarnel::ui::qt::MainWindowLook looks READ looks CONSTANT)
  Q_PROPERTY(quarnel::ui::qt::RequirementsGateTextLooks requirementsTexts READ requirementsTexts CONSTANT)
  Q_PROPERTY(quarnel::ui::qt::PermissionsGateTextLooks permissionsTexts READ permissionsTexts CONSTANT)
  Q_PROPERTY(quarnel::ui::qt::UpdateNoticeTextLooks updateTexts READ updateTexts CONSTANT)
  Q_PROPERTY(QList<quarnel::ui::qt::DataHandlingEntryValue> dataHandling READ dataHandling CONSTANT)
  Q_PROPERTY(QString dataHandlingHeader READ dataHandlingHeader CONSTANT)

 public:
  ShellModel(shell::MinimumRequirementsManager& requirements, shell::PermissionsManager& permissions,
             shell::AppUpdateCoordinator& updates, shell::OutageCoordinator& outages, shell::MainWindowRoot& root,
             ShellSeams seams,
             QObject* parent = nullptr);
  ~ShellModel() override;

  QString content() const;
  bool iosEnabled() const;
  bool androidEnabled() const;
  RequirementStatusesValue statuses() const;
  bool installingCommandLineTools() const;
  // False where the Xcode tools cannot exist (QML reads it from `ShellConstants`).
  bool hostIsMacOS() const;
  QString adbInstallCommand() const;
  bool localNetworkGranted() const;
  bool localNetworkPolicyDenied() const;
  QString updateKind() const;
  UpdateNoticeValue updateNotice() const;
  QString updateBlockerKey() const;
  QString updateVersion() const;
  QString updateNotes() const;
  bool updateSheetPresented() const;
  QString updateProgress() const;
  // Checking, downloading or installing: the install buttons wait.
  bool updateBusy() const;
  bool outageShown() const;
  QString outageTitle() const;
  QString outageMessage() const;
  QString outageFooter() const;
  QString versionText() const { return seams_.versionText; }
  QString environmentName() const { return seams_.environmentName; }
  MainWindowLook looks() const { return {}; }
  RequirementsGateTextLooks requirementsTexts() const { return {}; }
  PermissionsGateTextLooks permissionsTexts() const { return {}; }
  UpdateNoticeTextLooks updateTexts() const { return {}; }
  bool animations() const { return seams_.animations; }
  // The permission gate's disclosure.
  QList<DataHandlingEntryValue> dataHandling() const;
  QString dataHandlingHeader() const;

  Q_INVOKABLE void setIOSEnabled(bool enabled);
  Q_INVOKABLE void setAndroidEnabled(bool enabled);
  Q_INVOKABLE void startRequirementsPolling();
  Q_INVOKABLE void stopRequirementsPolling();
  Q_INVOKABLE void requirementAction(const QString& action);
  Q_INVOKABLE void startPermissionPolling();
  Q_INVOKABLE void stopPermissionPolling();
  Q_INVOKABLE void requestLocalNetworkPermission();
  Q_INVOKABLE void startCoordinators();
  Q_INVOKABLE void presentUpdateSheet();
  Q_INVOKABLE void installUpdate();
  Q_INVOKABLE void dismissUpdate();
  // The blocker's way out when the user will not install now.
  Q_INVOKABLE void quitApplication();
  Q_INVOKABLE void openNewInstance();
  // "requirementsGate", "permissionsGate" or "updateBlocker" came on screen.
  Q_INVOKABLE void viewShown(const QString& view);
  Q_INVOKABLE void openHelp();
  Q_INVOKABLE void copyVersionInfo();
  Q_INVOKABLE void contactSupport();

 signals:
  void contentChanged();
  // The rows of the requirements gate and the platforms it checks.
  void requirementsChanged();
  void permissionsChanged();
  // The update's state, the user's dismissal, its sheet and the launcher's progress.
  void updateChanged();
  void outageChanged();

 private:
  shell::MinimumRequirementsManager& requirements_;
  shell::PermissionsManager& permissions_;
  shell::AppUpdateCoordinator& updates_;
  shell::OutageCoordinator& outages_;
  shell::MainWindowRoot& root_;
  ShellSeams seams_;
  std::vector<base::Subscription> subscriptions_;
};

}  // namespace quarnel::ui::qt
