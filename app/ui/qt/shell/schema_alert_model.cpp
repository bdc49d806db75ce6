/*
 * Joins the alert's logic to QML. The alert object calls show and hide through the private
 * presenter interface; these store the content as Qt strings and emit one signal, on which QML
 * reads the stored values. Presses travel the other way: checkForUpdates and dismiss only forward
 * to the alert, which is given Updates as its way to the runtime configuration and the update
 * coordinator.
 */
#include "app/ui/qt/shell/schema_alert_model.hpp"

#include "app/shell/app_update.hpp"

namespace quarnel::ui::qt {

// "Check for updates" asks the runtime configuration anew, then lets the update coordinator
// judge it, so a newer build shows its notice at once.
class SchemaAlertModel::Updates final : public model::UpdateCheck {
 public:
  Updates(std::shared_ptr<shell::RuntimeConfigSource> runtimeConfig, shell::AppUpdateCoordinator& coordinator)
      : runtimeConfig_(std::move(runtimeConfig)), coordinator_(coordinator) {}
  void refetchRuntimeConfiguration(std::function<void()> done) override { runtimeConfig_->refresh(std::move(done)); }
  void reevaluateUpdateState() override { coordinator_.refresh(); }

 private:
  std::shared_ptr<shell::RuntimeConfigSource> runtimeConfig_;
  shell::AppUpdateCoordinator& coordinator_;
};

SchemaAlertModel::SchemaAlertModel(model::SchemaCompatibilityCenter& center,
                                   std::shared_ptr<shell::RuntimeConfigSource> runtimeConfig,
                                   shell::AppUpdateCoordinator& updates, base::Executor& mainExecutor, QObject* parent)
    : QObject(parent), updates_(std::make_unique<Updates>(std::move(runtimeConfig), updates)) {
  // The presenter is a private base, so the conversion has to happen here, inside a member;
  // make_unique could not convert a forwarded *this.
  model::SchemaCompatibilityPresenter& presenter = *this;
  alert_ = std::make_unique<model::SchemaCompatibilityAlert>(center, presenter, *updates_, mainExecutor);
}

SchemaAlertModel::~SchemaAlertModel() = default;

void SchemaAlertModel::checkForUpdates() { alert_->checkForUpdates(); }
void SchemaAlertModel::dismiss() { alert_->dismiss(); }

void SchemaAlertModel::show(const model::SchemaCompatibilityAlertContent& content) {
  shown_ = true;
  title_ = QString::fromStdString(content.title);
  message_ = QString::fromStdString(content.message);
  // A second show without a hide between them replaces the content. Without the clear, two buttons
  // shown twice would be listed as four.
  buttons_.clear();
  for (const auto& button : content.buttons) buttons_ << QString::fromStdString(button);
  emit alertChanged();
}

void SchemaAlertModel::hide() {
  shown_ = false;
  emit alertChanged();
}

}  // namespace quarnel::ui::qt
