// The folder picker's panel in the window: the `FolderPanel` the shared picker asks, drawn by
// FolderPanelDialog.qml over the window as a modal (QML `folderPanel`). choose() shows it and
// waits in a nested event loop until the user picks a folder or cancels, the way a system
// panel blocks its caller; present() shows it without waiting, for scenes and tests.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <optional>

#include "app/shell/components.hpp"
#include "app/shell/folder_browser.hpp"

namespace quarnel::ui::qt {

class QtFolderPanel : public QObject, public shell::FolderPanel {
  Q_OBJECT
  // What the caller asked (and whether the panel is up) rings `requestChanged`; where the user
  // has browsed to rings `browsingChanged`.
  Q_PROPERTY(bool presented READ presented NOTIFY requestChanged)
  Q_PROPERTY(QString title READ title NOTIFY requestChanged)
  Q_PROPERTY(QString message READ message NOTIFY requestChanged)
  Q_PROPERTY(QString prompt READ prompt NOTIFY requestChanged)
  Q_PROPERTY(bool canCreateDirectories READ canCreateDirectories NOTIFY requestChanged)
  Q_PROPERTY(QString path READ path NOTIFY browsingChanged)
  Q_PROPERTY(QStringList folders READ folders NOTIFY browsingChanged)
  Q_PROPERTY(bool canGoUp READ canGoUp NOTIFY browsingChanged)
  Q_PROPERTY(QString failure READ failure NOTIFY browsingChanged)

 public:
  // Browsing starts at `start` the first time, then where the last folder was chosen.
  explicit QtFolderPanel(std::filesystem::path start, QObject* parent = nullptr);

  std::optional<std::filesystem::path> choose(const shell::FolderPanelRequest& request) override;
  void present(const shell::FolderPanelRequest& request);

  bool presented() const { return presented_; }
  QString title() const;
  QString message() const;
  QString prompt() const;
  bool canCreateDirectories() const { return request_.canCreateDirectories; }
  QString path() const;
  QStringList folders() const;
  bool canGoUp() const { return browser_.canGoUp(); }
  QString failure() const { return failure_; }

  Q_INVOKABLE void open(const QString& name);
  Q_INVOKABLE void up();
  Q_INVOKABLE void createFolder(const QString& name);
  // The folder shown is the answer.
  Q_INVOKABLE void accept();
  Q_INVOKABLE void cancel();

 signals:
  void requestChanged();
  void browsingChanged();
  // The panel closed: with the chosen folder, or an empty path when cancelled.
  void closed(const QString& chosen);

 private:
  void close(std::optional<std::filesystem::path> answer);

  shell::FolderPanelRequest request_;
  shell::FolderBrowser browser_;
  bool presented_ = false;
  QString failure_;
  std::optional<std::filesystem::path> answer_;
};

}  // namespace quarnel::ui::qt
