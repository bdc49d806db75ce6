/*
 * Shows one folder request at a time and turns the user's choices into an answer. present() stores
 * the request and raises the panel; open(), up() and createFolder() then work on the browser
 * behind it, and accept() and cancel() both end in close(). choose() adds a nested event loop on
 * top of present(), which the closed signal quits, so close() has to store the answer before it
 * emits.
 */
#include "app/ui/qt/shell/folder_panel.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

#include <QEventLoop>

namespace quarnel::ui::qt {

namespace {
}  // namespace

QtFolderPanel::QtFolderPanel(std::filesystem::path start, QObject* parent)
    : QObject(parent), browser_(std::move(start)) {}

void QtFolderPanel::present(const shell::FolderPanelRequest& request) {
  request_ = request;
  browser_.reload();
  failure_.clear();
  answer_.reset();
  presented_ = true;
  emit requestChanged();
  emit browsingChanged();
}

std::optional<std::filesystem::path> QtFolderPanel::choose(const shell::FolderPanelRequest& request) {
  if (presented_) return std::nullopt;  // one panel at a time; a second ask is a cancel
  present(request);
  QEventLoop loop;
  connect(this, &QtFolderPanel::closed, &loop, &QEventLoop::quit);
  loop.exec();
  return answer_;
}

QString QtFolderPanel::title() const { return qs(request_.title); }
QString QtFolderPanel::message() const { return request_.message ? qs(*request_.message) : QString(); }
QString QtFolderPanel::prompt() const { return qs(request_.prompt); }
QString QtFolderPanel::path() const { return qs(browser_.current().string()); }

QStringList QtFolderPanel::folders() const {
  QStringList names;
  for (const auto& name : browser_.folders()) names.push_back(qs(name));
  return names;
}

void QtFolderPanel::open(const QString& name) {
  failure_.clear();
  browser_.open(name.toStdString());
  emit browsingChanged();
}

void QtFolderPanel::up() {
  failure_.clear();
  browser_.up();
  emit browsingChanged();
}

void QtFolderPanel::createFolder(const QString& name) {
  if (!request_.canCreateDirectories) return;
  auto problem = browser_.createFolder(name.toStdString());
  // A success also clears the message an earlier failed try left behind.
  failure_ = problem ? qs(*problem) : QString();
  emit browsingChanged();
}

void QtFolderPanel::accept() { close(browser_.current()); }

void QtFolderPanel::cancel() { close(std::nullopt); }

void QtFolderPanel::close(std::optional<std::filesystem::path> answer) {
  // An accept or cancel that arrives after the panel has closed stops here, so closed is emitted
  // once per presentation and the stored answer stays.
  if (!presented_) return;
  answer_ = std::move(answer);
  presented_ = false;
  emit requestChanged();
  emit closed(answer_ ? qs(answer_->string()) : QString());
}

}  // namespace quarnel::ui::qt
