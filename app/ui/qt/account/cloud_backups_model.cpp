/*
 * Turns changes of the cloud sync view model into Qt signals, on which QML reads the getters
 * again. refreshRows() is the one place that derives the project list: it asks the current modal
 * for its entries and matches them by name with the row objects already made. Rows reach the modal
 * through their owner, because modalOpened() replaces it and each replacement has to be watched
 * anew. Reloads end in refreshLater()'s callback, which does nothing once the model is gone.
 */
#include "app/ui/qt/account/cloud_backups_model.hpp"

#include <QVariantMap>
#include <chrono>

#include "app/capture/low_disk_banner_model.hpp"
#include "app/history/relative_time_text.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

namespace quarnel::ui::qt {

namespace {



base::Date now() { return std::chrono::time_point_cast<base::Date::duration>(std::chrono::system_clock::now()); }

// The switch has no default, so a compiler that checks enum switches can point out a colour added
// later. Until it is handled, such a colour reads as "secondary".
const char* colorName(sync::RowStatusColor color) {
  switch (color) {
    case sync::RowStatusColor::blue: return "blue";
    case sync::RowStatusColor::red: return "red";
    case sync::RowStatusColor::orange: return "orange";
    case sync::RowStatusColor::green: return "green";
    case sync::RowStatusColor::secondary: break;
  }
  return "secondary";
}

}  // namespace

// The subscriptions capture `this` and watch observables inside row_. subscriptions_ is declared
// after row_, so it is destroyed first, while those observables still exist; keep that order.
BackupRowItem::BackupRowItem(sync::ProjectEntry entry, sync::CloudSyncViewModel& viewModel, CloudBackupsModel& owner)
    : viewModel_(viewModel), owner_(owner), row_(std::move(entry), viewModel) {
  // Taking the signal as a member pointer lets one helper serve observables of different types.
  // The published value is ignored because QML reads the getters again.
  auto watch = [this](auto& observable, void (BackupRowItem::*signal)()) {
    subscriptions_.push_back(observable.subscribe([this, signal](const auto&) { emit(this->*signal)(); }));
  };
  watch(row_.isExpanded, &BackupRowItem::listingChanged);
  watch(row_.backups, &BackupRowItem::listingChanged);
  watch(row_.isLoadingBackups, &BackupRowItem::listingChanged);
  // These two observables belong to the shared view model, not to this row, so a status change of
  // one project rings statusChanged on all the rows.
  watch(viewModel_.isSyncing, &BackupRowItem::statusChanged);
  watch(viewModel_.syncService().projectStatuses, &BackupRowItem::statusChanged);
}

BackupRowItem::~BackupRowItem() = default;

QString BackupRowItem::name() const { return qs(row_.project().name); }
QString BackupRowItem::iconSymbol() const { return qs(row_.iconSymbol()); }

// Worked out against the present moment at each read and never cached. Wording that depends on
// elapsed time therefore moves on only when statusChanged rings.
QString BackupRowItem::statusText() const {
  return qs(sync::rowStatus(row_.project(), viewModel_.syncService().status(row_.project().name), now()).text);
}

QString BackupRowItem::statusColor() const {
  return colorName(sync::rowStatus(row_.project(), viewModel_.syncService().status(row_.project().name), now()).color);
}

// Keeps the order of row_.backups, because QML passes a line's position back as the index for
// restoreBackup() and deleteBackup().
QVariantList BackupRowItem::backups() const {
  QVariantList list;
  for (const auto& backup : row_.backups.value())
    list.push_back(QVariantMap{{"id", qs(backup.id())},
                               {"dateText", qs(history::mediumDateShortTimeText(backup.timestamp))},
                               {"sizeText", qs(capture::fileStyleByteCount(backup.size))}});
  return list;
}

void BackupRowItem::restoreBackup(int index) {
  const auto& list = row_.backups.value();
  // The sign is tested before the cast to an unsigned type. With three backups, 0 to 2 pass while
  // -1 and 3 return, so a click on a line that has since left the list does nothing.
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return;
  // The modal is fetched at the moment of the call; a reference kept from construction would
  // dangle after modalOpened() puts a new modal in place.
  owner_.modal().onRestoreBackup(row_.project(), list[static_cast<std::size_t>(index)]);
}

void BackupRowItem::deleteBackup(int index) {
  const auto& list = row_.backups.value();
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return;
  row_.deleteBackup(list[static_cast<std::size_t>(index)]);
}

void BackupRowItem::restoreCloudProject() { owner_.modal().onRestoreCloudProject(row_.project()); }

CloudBackupsModel::CloudBackupsModel(sync::CloudSyncViewModel& viewModel, QObject* parent)
    : QObject(parent), viewModel_(viewModel), modal_(std::make_unique<sync::BackupModalModel>(viewModel)) {
  auto watch = [this](auto& observable, void (CloudBackupsModel::*signal)()) {
    subscriptions_.push_back(observable.subscribe([this, signal](const auto&) { emit(this->*signal)(); }));
  };
  watch(viewModel_.isLoadingProjects, &CloudBackupsModel::projectsChanged);
  watch(viewModel_.isSyncing, &CloudBackupsModel::projectsChanged);
  watch(viewModel_.errorMessage, &CloudBackupsModel::messagesChanged);
  watch(viewModel_.successMessage, &CloudBackupsModel::messagesChanged);
  // The rows are rebuilt before projectsChanged rings, so a handler of that signal already finds
  // the new list.
  subscriptions_.push_back(viewModel_.syncedProjects.subscribe([this](const auto&) {
    refreshRows();
    emit projectsChanged();
  }));
  watchModal();
}

CloudBackupsModel::~CloudBackupsModel() = default;

void CloudBackupsModel::emitAll() {
  emit projectsChanged();
  emit messagesChanged();
  emit confirmChanged();
}

// Has to run after each replacement of modal_: the flags belong to the modal object, and without
// new subscriptions confirmChanged would not follow the new modal's confirmations.
void CloudBackupsModel::watchModal() {
  modalSubscriptions_.clear();
  for (auto* flag : {&modal_->showingRestoreConfirm, &modal_->showingCloudRestoreConfirm})
    modalSubscriptions_.push_back(flag->subscribe([this](const bool&) { emit confirmChanged(); }));
}

// The card's figures come straight from the synced projects, not from entries_, so they do not
// depend on the modal having been opened.
int CloudBackupsModel::projectCount() const {
  return static_cast<int>(sync::CloudBackupsCard::of(viewModel_.syncedProjects.value()).projectCount);
}

qint64 CloudBackupsModel::backupCount() const {
  return sync::CloudBackupsCard::of(viewModel_.syncedProjects.value()).backupCount;
}

QVariant CloudBackupsModel::errorMessage() const { return optionalText(viewModel_.errorMessage.value()); }
QVariant CloudBackupsModel::successMessage() const { return optionalText(viewModel_.successMessage.value()); }
QString CloudBackupsModel::backedUpCountText() const { return qs(sync::backedUpCountText(entries_)); }
QString CloudBackupsModel::cloudRestoreMessage() const { return qs(modal_->cloudRestoreMessage()); }

// Moves rows that stay listed into a new map and makes the others. With rows A and B and entries B
// and C, B keeps its object and its expanded state, C is made, and A is left behind in rows_ for
// deletion.
void CloudBackupsModel::refreshRows() {
  entries_ = modal_->unifiedProjects();
  std::map<std::string, std::unique_ptr<BackupRowItem>> kept;
  QList<QObject*> list;
  for (const auto& entry : entries_) {
    auto found = rows_.find(entry.name);
    std::unique_ptr<BackupRowItem> row;
    if (found != rows_.end()) {
      row = std::move(found->second);
      row->row().setProject(entry);
    } else {
      row = std::make_unique<BackupRowItem>(entry, viewModel_, *this);
    }
    // The list holds plain pointers; ownership goes to `kept` on the next line.
    list.push_back(row.get());
    kept[entry.name] = std::move(row);
  }
  // Rows whose project left the list go once QML has let go of them.
  for (auto& [name, row] : rows_)
    if (row) row.release()->deleteLater();
  rows_ = std::move(kept);
  rowList_ = list;
  emit rowsChanged();
  // Kept rows were given their new project without any signal, and QML may already be bound to
  // them, so each row is told to have its values read again.
  for (auto* row : rowList_) {
    emit static_cast<BackupRowItem*>(row)->statusChanged();
    emit static_cast<BackupRowItem*>(row)->listingChanged();
  }
}

std::function<void()> CloudBackupsModel::refreshLater() {
  // The callback may run after this model is destroyed, so the watch is tested before `this` is
  // used.
  return [this, alive = lifetime_.watch()] {
    if (alive) refreshRows();
  };
}

void CloudBackupsModel::loadProjects() {
  // The local folders may have changed too: the list is derived afresh once the reload ends.
  viewModel_.loadProjects(refreshLater());
}

void CloudBackupsModel::modalOpened() {
  // The new modal comes first because refreshRows() asks modal_ for the entries.
  modal_ = std::make_unique<sync::BackupModalModel>(viewModel_);
  watchModal();
  // Each opening starts with fresh rows, collapsed and with no backups loaded; within one
  // opening a row keeps its state across the list's refreshes.
  for (auto& [name, row] : rows_)
    if (row) row.release()->deleteLater();
  // With the map empty, refreshRows() finds no row to keep and makes every one anew. It shows what
  // is known now; the reload that follows refreshes the list again when it ends.
  rows_.clear();
  refreshRows();
  viewModel_.loadProjects(refreshLater());
  emitAll();
}

void CloudBackupsModel::performRestore(bool merge) {
  modal_->performRestore(merge);
  emitAll();
}

void CloudBackupsModel::performCloudRestore() {
  modal_->performCloudRestore(refreshLater());
  emitAll();
}

// One cancel serves both confirmations, so both flags are lowered. confirmChanged rings through
// watchModal()'s subscriptions, which is why nothing is emitted here.
void CloudBackupsModel::cancelRestore() {
  modal_->showingRestoreConfirm.set(false);
  modal_->showingCloudRestoreConfirm.set(false);
}

}  // namespace quarnel::ui::qt
