// The authoring view model over stand-ins, for the interaction tests and the snapshot
// program: the goal request runs only when the test says so (runWorker), and answers with
// the failure the test set; no session reaches a device.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "app/exploration/authoring_session.hpp"
#include "app/injection/preview_connection_view_model.hpp"
#include "base/observable.hpp"
#include "app/ui/authoring/author_tests_view_model.hpp"
#include "app/ui/qt/authoring/authoring_model.hpp"
#include "app/ui/qt/main_executor.hpp"
#include "testing/manual_executor.hpp"

namespace quarnel::ui::qt::testing {

class AuthoringFixture : public QObject {
  Q_OBJECT
 public:
  explicit AuthoringFixture(QObject* parent = nullptr);
  ~AuthoringFixture() override;

  AuthoringModel& model() { return *model_; }
  // A session state of its own for the panels, with a stop handler that counts its calls.
  AuthoringSessionModel& panelSession() { return *panelSessionModel_; }

  // Runs the goal requests posted so far.
  Q_INVOKABLE void runWorker();
  // The goal request's answer: a failure with this text (empty: an answer without goals),
  // in place of any goal answerOneGoalEndingWith set.
  Q_INVOKABLE void failRequestsWith(const QString& message);
  Q_INVOKABLE void setDeviceReady(bool ready) { deviceReady_ = ready; }
  // Publishes a new dismissal value, or none.
  Q_INVOKABLE void signalDismissal();
  Q_INVOKABLE void clearDismissal();
  // Starts or ends the view model's own session (what a running session does to Start).
  Q_INVOKABLE void setViewModelSessionRunning(bool running);
  // The goal request answers one goal, "Sign in", whose exploration ends as the engine ends a
  // goal: "budget" (its step budget spent, with `percent` the evaluator's last assessment, or
  // before any step when `percent` is negative), "planner" (the planner unavailable) or
  // "complete", or as the launcher refuses one: "missingAppIdentifier" (Android's) or
  // "noActiveProject". Until called the request answers no goal.
  Q_INVOKABLE void answerOneGoalEndingWith(const QString& end, double percent = -1);

  // The panels' session: started, its goal (null: none), its activity, paused, ended.
  Q_INVOKABLE void startPanelSession();
  Q_INVOKABLE void finishPanelSession();
  Q_INVOKABLE void showPanelGoal(const QVariant& name);
  Q_INVOKABLE void showPanelActivity(const QString& label);
  Q_INVOKABLE int stopCalls() const { return stopCalls_; }
  // The preview's connection phase ("disconnected", "booting", "scanning", "connecting",
  // "connected" or "failed" with its message), as the window's panels follow it.
  Q_INVOKABLE void setConnectionPhase(const QString& kind, const QString& message = {});
  // The tracker shows the panels' session in the column of a test with this id (empty: none).
  Q_INVOKABLE void showPanelSessionInColumn(const QString& testId);

 private:
  class Planner;
  class Authoring;
  class Editor;
  QtMainExecutor main_;
  quarnel::testing::ManualExecutor worker_;
  exploration::AuthoringSessionTracker tracker_;
  std::unique_ptr<Planner> planner_;
  std::unique_ptr<Authoring> authoring_;
  std::unique_ptr<Editor> editor_;
  bool deviceReady_ = true;
  base::Observable<injection::ConnectionPhase> connection_;
  std::shared_ptr<authoring::AuthorTestsViewModel> viewModel_;
  std::unique_ptr<AuthoringModel> model_;
  std::shared_ptr<exploration::AuthoringSessionState> panelSession_;
  std::unique_ptr<AuthoringSessionModel> panelSessionModel_;
  int stopCalls_ = 0;
};

}  // namespace quarnel::ui::qt::testing
