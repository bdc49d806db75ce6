// Where loaders send documents refused as too new, and the alert that offers the user an
// update. The centre keeps the last refused document until the user reacts; the alert's
// logic lives here, its drawing in the UI behind SchemaCompatibilityPresenter.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/versioned_document.hpp"
#include "base/executor.hpp"
#include "base/observable.hpp"

namespace quarnel::model {

class SchemaCompatibilityCenter {
 public:
  explicit SchemaCompatibilityCenter(base::Executor& mainExecutor) : mainExecutor_(mainExecutor) {}
  SchemaCompatibilityCenter(const SchemaCompatibilityCenter&) = delete;
  SchemaCompatibilityCenter& operator=(const SchemaCompatibilityCenter&) = delete;

  // From any thread: posts the incident to the main executor, where it replaces any incident
  // still pending. Does not wait.
  void report(TooNewSchemaError incident);

  // Main thread only.
  base::Observable<std::optional<TooNewSchemaError>>& pendingIncident() { return pendingIncident_; }
  void clear() { pendingIncident_.set(std::nullopt); }

 private:
  base::Executor& mainExecutor_;
  base::Observable<std::optional<TooNewSchemaError>> pendingIncident_;
};

// In place of the runtime-configuration client and the application-update coordinator: what
// "Check for updates" asks of them. Neither reports failure to the caller.
class UpdateCheck {
 public:
  virtual ~UpdateCheck() = default;
  // Fetches the runtime configuration afresh, then calls `done` (on any thread) once it
  // finished, whether the fetch succeeded or not.
  virtual void refetchRuntimeConfiguration(std::function<void()> done) = 0;
  // Evaluates the update state from the current configuration and shows or closes the update
  // notice. Called on the main thread.
  virtual void reevaluateUpdateState() = 0;
};

struct SchemaCompatibilityAlertContent {
  static constexpr std::string_view kTitle = "Update Quarnel to open this file";
  static constexpr std::string_view kCheckForUpdatesButton = "Check for updates";
  static constexpr std::string_view kOkButton = "OK";  // the cancel role

  std::string title;
  std::string message;                // the incident's description
  std::vector<std::string> buttons;  // in order: check for updates, OK
};

// Draws and removes the alert; the UI implements it.
class SchemaCompatibilityPresenter {
 public:
  virtual ~SchemaCompatibilityPresenter() = default;
  virtual void show(const SchemaCompatibilityAlertContent& content) = 0;
  virtual void hide() = 0;
};

// The alert bound to a centre: shown while an incident is pending, hidden when it clears.
// Lives on the main thread.
class SchemaCompatibilityAlert {
 public:
  SchemaCompatibilityAlert(SchemaCompatibilityCenter& center, SchemaCompatibilityPresenter& presenter, UpdateCheck& updates,
                           base::Executor& mainExecutor);

  // "Check for updates": clears the incident, then fetches the runtime configuration and,
  // once that finished, re-evaluates the update state. Waits for neither.
  void checkForUpdates();
  // "OK", or the alert dismissed any other way: clears the incident.
  void dismiss();

 private:
  void incidentChanged(const std::optional<TooNewSchemaError>& incident);

  SchemaCompatibilityCenter& center_;
  SchemaCompatibilityPresenter& presenter_;
  UpdateCheck& updates_;
  base::Executor& mainExecutor_;
  bool shown_ = false;
  base::Subscription subscription_;
};

}  // namespace quarnel::model
