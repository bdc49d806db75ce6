// What the QML of the project settings sheet and its deletion sheet reads and calls, over the
// Qt-free sheet model: one panel per presentation, made by the host when the sheet comes on
// screen. Every edit goes to the settings model, which writes the settings file at once.
// Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/projects/project_settings_sheet_model.hpp"
#include "app/ui/qt/projects/project_settings_looks.hpp"
#include "app/ui/qt/projects/project_settings_rows.hpp"

namespace quarnel::projects {
class ProjectManagerViewPresentation;
}

namespace quarnel::ui::qt {

class ProjectSettingsPanel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The settings' host makes a settings panel.")
  // Bumped at every change of the settings or the sections; the sheet's bindings read the
  // sections through it.
  Q_PROPERTY(int revision READ revision NOTIFY settingsChanged)
  Q_PROPERTY(quarnel::ui::qt::ProjectSettingsTextLooks texts READ texts CONSTANT)
  Q_PROPERTY(double sideBySideMinimumWidth READ sideBySideMinimumWidth CONSTANT)
  Q_PROPERTY(QString readinessLine READ readinessLine NOTIFY settingsChanged)
  Q_PROPERTY(QVariantList statusIcons READ statusIcons NOTIFY settingsChanged)
  Q_PROPERTY(bool deletionShown READ deletionShown NOTIFY deletionChanged)
  Q_PROPERTY(quarnel::ui::qt::ProjectDeletionRows deletion READ deletion NOTIFY deletionChanged)

 public:
  explicit ProjectSettingsPanel(projects::ProjectSettingsSheetContext context,
                                std::function<std::optional<std::string>(const std::string& title)> chooseDirectory,
                                QObject* parent = nullptr);
  ~ProjectSettingsPanel() override;

  int revision() const { return revision_; }
  ProjectSettingsTextLooks texts() const { return {}; }
  double sideBySideMinimumWidth() const { return projects::ProjectSettingsSheetModel::kSideBySideMinimumWidth; }
  QString readinessLine() const { return QString::fromStdString(sheet_.readinessLine()); }
  // A ProjectSettingsStatusRow per platform.
  QVariantList statusIcons() const;
  bool deletionShown() const { return sheet_.deletionSheet().isPresented; }
  ProjectDeletionRows deletion() const;

  // A section by its key, "iOS" or "android".
  Q_INVOKABLE quarnel::ui::qt::ProjectSettingsSectionRow section(const QString& key) const;

  Q_INVOKABLE void appear();
  Q_INVOKABLE void close();
  Q_INVOKABLE void toggleSection(const QString& key);
  // Asks the directory picker; a cancelled panel changes nothing.
  Q_INVOKABLE void browse(const QString& key);
  Q_INVOKABLE void editIdentifier(const QString& key, const QString& text);
  Q_INVOKABLE void choosePickerEntry(const QString& key, const QString& tag);
  Q_INVOKABLE void setToggle(const QString& key, bool isOn);
  Q_INVOKABLE void deleteProject();
  Q_INVOKABLE void setConfirmationText(const QString& text);
  Q_INVOKABLE void cancelDeletion();
  Q_INVOKABLE void confirmDeletion();

 signals:
  // The project's settings and the sections' state (the revision, readiness, status icons).
  void settingsChanged();
  // The deletion sheet: whether it shows, its typed phrase and its error.
  void deletionChanged();

 private:
  void bump();
  projects::ProjectSettingsSheetModel sheet_;
  std::function<std::optional<std::string>(const std::string&)> chooseDirectory_;
  std::vector<base::Subscription> subscriptions_;
  int revision_ = 0;
};

// Makes the sheet's panel for each presentation of the window's settings flag.
class ProjectSettingsHost : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The program makes the project settings' host.")
 public:
  struct Seams {
    projects::ProjectManagerViewPresentation* presentation = nullptr;  // required
    projects::ProjectEditor* editor = nullptr;                         // required
    projects::ProjectSettingsViewModelServices settingsServices;
    std::function<void(std::string_view)> trackView;
    // The shared directory picker: the chosen folder's path, none when cancelled.
    std::function<std::optional<std::string>(const std::string& title)> chooseDirectory;
  };
  explicit ProjectSettingsHost(Seams seams, QObject* parent = nullptr);
  ~ProjectSettingsHost() override;

  // A new panel over the loaded project; null without one.
  Q_INVOKABLE QObject* open();
  Q_INVOKABLE void release(QObject* panel);
  // The panel on screen; null while the sheet is closed.
  ProjectSettingsPanel* current() const { return current_.get(); }

 private:
  Seams seams_;
  std::unique_ptr<ProjectSettingsPanel> current_;
};

}  // namespace quarnel::ui::qt
