// What the QML of cloud backups reads and calls, over the window's cloud sync view model: the
// account panel card's two figures, and the manage-backups modal with its project rows (each
// with its own backup list), banners and the two restore confirmations. Main thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/sync/backup_management.hpp"
#include "app/ui/qt/account/cloud_backups_looks.hpp"
#include "base/lifetime.hpp"
#include "base/observable.hpp"

namespace quarnel::ui::qt {

class CloudBackupsModel;

// One row of the modal's project list, kept while a project of its name stays listed.
// Its own backup listing (expanded, loading, the backups) rings `listingChanged`; what the
// project's status and the sync in progress decide (icon, status line, buttons) rings
// `statusChanged`. A reload of the list rings both.
class BackupRowItem : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString name READ name CONSTANT)
  Q_PROPERTY(QString iconSymbol READ iconSymbol NOTIFY statusChanged)
  Q_PROPERTY(bool isCloudOnly READ isCloudOnly NOTIFY statusChanged)
  Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
  // "blue", "red", "orange", "secondary" or "green".
  Q_PROPERTY(QString statusColor READ statusColor NOTIFY statusChanged)
  Q_PROPERTY(bool showsCountButton READ showsCountButton NOTIFY statusChanged)
  Q_PROPERTY(int backupCount READ backupCount NOTIFY statusChanged)
  Q_PROPERTY(bool showsBackupButton READ showsBackupButton NOTIFY statusChanged)
  Q_PROPERTY(bool showsRestoreButton READ showsRestoreButton NOTIFY statusChanged)
  Q_PROPERTY(bool showsSyncDataOnly READ showsSyncDataOnly NOTIFY statusChanged)
  Q_PROPERTY(bool buttonsEnabled READ buttonsEnabled NOTIFY statusChanged)
  Q_PROPERTY(bool isExpanded READ isExpanded NOTIFY listingChanged)
  Q_PROPERTY(bool showsBackupsArea READ showsBackupsArea NOTIFY listingChanged)
  Q_PROPERTY(bool isLoadingBackups READ isLoadingBackups NOTIFY listingChanged)
  // {id, dateText, sizeText}, in the listing's order.
  Q_PROPERTY(QVariantList backups READ backups NOTIFY listingChanged)

 public:
  BackupRowItem(sync::ProjectEntry entry, sync::CloudSyncViewModel& viewModel, CloudBackupsModel& owner);
  ~BackupRowItem() override;

  sync::UnifiedProjectRowModel& row() { return row_; }
  QString name() const;
  QString iconSymbol() const;
  bool isCloudOnly() const { return row_.isCloudOnly(); }
  QString statusText() const;
  QString statusColor() const;
  bool showsCountButton() const { return row_.showsCountButton(); }
  int backupCount() const { return static_cast<int>(row_.backupCount()); }
  bool showsBackupButton() const { return row_.showsBackupButton(); }
  bool showsRestoreButton() const { return row_.showsRestoreButton(); }
  bool showsSyncDataOnly() const { return row_.showsSyncDataOnly(); }
  bool buttonsEnabled() const { return row_.buttonsEnabled(); }
  bool isExpanded() const { return row_.isExpanded.value(); }
  bool showsBackupsArea() const { return row_.showsBackupsArea(); }
  bool isLoadingBackups() const { return row_.isLoadingBackups.value(); }
  QVariantList backups() const;

  Q_INVOKABLE void toggleExpanded() { row_.toggleExpanded(); }
  Q_INVOKABLE void backUp() { row_.backUp(); }
  // The line's restore button: the modal asks "Restore Backup?".
  Q_INVOKABLE void restoreBackup(int index);
  // The line's delete button: no confirmation.
  Q_INVOKABLE void deleteBackup(int index);
  // A cloud-only row's Restore: the modal asks "Restore Project?".
  Q_INVOKABLE void restoreCloudProject();

 signals:
  void listingChanged();
  void statusChanged();

 private:
  sync::CloudSyncViewModel& viewModel_;
  CloudBackupsModel& owner_;
  sync::UnifiedProjectRowModel row_;
  std::vector<base::Subscription> subscriptions_;
};

class CloudBackupsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The program makes the cloud backups model.")
  // The card: projects the cloud holds and their backups in all.
  Q_PROPERTY(int projectCount READ projectCount NOTIFY projectsChanged)
  Q_PROPERTY(qint64 backupCount READ backupCount NOTIFY projectsChanged)
  // The modal.
  Q_PROPERTY(bool isLoadingProjects READ isLoadingProjects NOTIFY projectsChanged)
  Q_PROPERTY(QVariant errorMessage READ errorMessage NOTIFY messagesChanged)
  Q_PROPERTY(QVariant successMessage READ successMessage NOTIFY messagesChanged)
  Q_PROPERTY(QList<QObject*> rows READ rows NOTIFY rowsChanged)
  Q_PROPERTY(QString backedUpCountText READ backedUpCountText NOTIFY rowsChanged)
  Q_PROPERTY(bool showingRestoreConfirm READ showingRestoreConfirm NOTIFY confirmChanged)
  Q_PROPERTY(bool showingCloudRestoreConfirm READ showingCloudRestoreConfirm NOTIFY confirmChanged)
  Q_PROPERTY(QString cloudRestoreMessage READ cloudRestoreMessage NOTIFY confirmChanged)
  Q_PROPERTY(quarnel::ui::qt::CloudBackupsTextLooks texts READ texts CONSTANT)

 public:
  explicit CloudBackupsModel(sync::CloudSyncViewModel& viewModel, QObject* parent = nullptr);
  ~CloudBackupsModel() override;

  int projectCount() const;
  qint64 backupCount() const;
  bool isLoadingProjects() const { return viewModel_.isLoadingProjects.value(); }
  QVariant errorMessage() const;
  QVariant successMessage() const;
  QList<QObject*> rows() const { return rowList_; }
  QString backedUpCountText() const;
  bool showingRestoreConfirm() const { return modal_->showingRestoreConfirm.value(); }
  bool showingCloudRestoreConfirm() const { return modal_->showingCloudRestoreConfirm.value(); }
  QString cloudRestoreMessage() const;
  CloudBackupsTextLooks texts() const { return {}; }

  // The card or the modal came on screen, or the refresh button: reload the cloud's projects.
  Q_INVOKABLE void loadProjects();
  // The modal came on screen: its own states start afresh and the list reloads.
  Q_INVOKABLE void modalOpened();
  Q_INVOKABLE void clearMessages() { viewModel_.clearMessages(); }
  // "Merge with existing" (true) or "Replace all data" (false).
  Q_INVOKABLE void performRestore(bool merge);
  Q_INVOKABLE void performCloudRestore();
  // "Cancel" of either confirmation.
  Q_INVOKABLE void cancelRestore();

  sync::BackupModalModel& modal() { return *modal_; }
  void refreshRows();

 signals:
  // The cloud's projects and their loading.
  void projectsChanged();
  void messagesChanged();
  // The modal's restore confirmations.
  void confirmChanged();
  void rowsChanged();

 private:
  // A fresh modal or a restore: every group may read differently.
  void emitAll();
  void watchModal();
  // Runs refreshRows() later unless this model is gone by then.
  std::function<void()> refreshLater();

  sync::CloudSyncViewModel& viewModel_;
  std::unique_ptr<sync::BackupModalModel> modal_;
  std::map<std::string, std::unique_ptr<BackupRowItem>> rows_;
  QList<QObject*> rowList_;
  std::vector<sync::ProjectEntry> entries_;
  std::vector<base::Subscription> subscriptions_, modalSubscriptions_;
  base::Lifetime lifetime_;
};

}  // namespace quarnel::ui::qt
