/*
 * Carries reports of refused documents to the main executor and keeps one alert in step with the
 * pending incident. A posted report sets the observable, whose subscription reaches
 * incidentChanged, which shows or hides the presenter. Clearing the incident travels the same
 * path, so neither button handler hides the alert itself.
 */
#include "app/model/schema_compatibility.hpp"

namespace quarnel::model {

void SchemaCompatibilityCenter::report(TooNewSchemaError incident) {
  mainExecutor_.post([this, incident = std::move(incident)]() mutable { pendingIncident_.set(std::move(incident)); });
}

SchemaCompatibilityAlert::SchemaCompatibilityAlert(SchemaCompatibilityCenter& center, SchemaCompatibilityPresenter& presenter,
                                                   UpdateCheck& updates, base::Executor& mainExecutor)
    : center_(center), presenter_(presenter), updates_(updates), mainExecutor_(mainExecutor) {
  subscription_ = center_.pendingIncident().subscribe([this](const auto& incident) { incidentChanged(incident); });
  // Handles an incident that was already pending when the alert was built.
  incidentChanged(center_.pendingIncident().value());
}

void SchemaCompatibilityAlert::incidentChanged(const std::optional<TooNewSchemaError>& incident) {
  if (!incident) {
    // Hides only what was shown, so construction without an incident or a repeated clear does not
    // reach the presenter.
    if (shown_) presenter_.hide();
    shown_ = false;
    return;
  }
  shown_ = true;
  presenter_.show(SchemaCompatibilityAlertContent{
      .title = std::string(SchemaCompatibilityAlertContent::kTitle),
      .message = incident->description(),
      .buttons = {std::string(SchemaCompatibilityAlertContent::kCheckForUpdatesButton),
                  std::string(SchemaCompatibilityAlertContent::kOkButton)}});
}

void SchemaCompatibilityAlert::checkForUpdates() {
  center_.clear();
  // The tasks capture the update check and the executor, not `this`, so those two must outlive
  // them while the alert need not. The second post brings the re-evaluation back from whatever
  // thread finished the fetch.
  mainExecutor_.post([&updates = updates_, &mainExecutor = mainExecutor_] {
    updates.refetchRuntimeConfiguration([&updates, &mainExecutor] { mainExecutor.post([&updates] { updates.reevaluateUpdateState(); }); });
  });
}

void SchemaCompatibilityAlert::dismiss() { center_.clear(); }

}  // namespace quarnel::model
