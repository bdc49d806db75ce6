// The schema-compatibility alert of every main window: shown while the centre holds a document
// refused as too new for this build, with "Check for updates" (fetch the runtime configuration
// again, then re-evaluate the update notice) and "OK". The logic is the model's; this draws it.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include "app/model/schema_compatibility.hpp"

namespace quarnel::shell {
class AppUpdateCoordinator;
class RuntimeConfigSource;
}  // namespace quarnel::shell

namespace quarnel::ui::qt {

class SchemaAlertModel : public QObject, private model::SchemaCompatibilityPresenter {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The program makes the schema alert's model.")
  // One source: the alert shows or hides with its content, so every property rings `alertChanged`.
  Q_PROPERTY(bool shown READ shown NOTIFY alertChanged)
  Q_PROPERTY(QString title READ title NOTIFY alertChanged)
  Q_PROPERTY(QString message READ message NOTIFY alertChanged)
  // In order: check for updates, OK (the cancel role).
  Q_PROPERTY(QStringList buttons READ buttons NOTIFY alertChanged)

 public:
  SchemaAlertModel(model::SchemaCompatibilityCenter& center, std::shared_ptr<shell::RuntimeConfigSource> runtimeConfig,
                   shell::AppUpdateCoordinator& updates, base::Executor& mainExecutor, QObject* parent = nullptr);
  ~SchemaAlertModel() override;

  bool shown() const { return shown_; }
  QString title() const { return title_; }
  QString message() const { return message_; }
  QStringList buttons() const { return buttons_; }

  Q_INVOKABLE void checkForUpdates();
  // "OK", Escape, or the alert closed any other way.
  Q_INVOKABLE void dismiss();

 signals:
  void alertChanged();

 private:
  void show(const model::SchemaCompatibilityAlertContent& content) override;
  void hide() override;

  class Updates;
  std::unique_ptr<Updates> updates_;
  std::unique_ptr<model::SchemaCompatibilityAlert> alert_;
  bool shown_ = false;
  QString title_, message_;
  QStringList buttons_;
};

}  // namespace quarnel::ui::qt
