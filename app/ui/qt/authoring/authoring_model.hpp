// What the authoring popover, the heads-up display, the setup banner and the reasoning tile
// read: the authoring view model and its session state as QML properties, and their looks.
// Everything here lives on the main loop, where the session state publishes its values.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <string>

#include "app/exploration/authoring_session.hpp"
#include "app/injection/preview_connection_view_model.hpp"
#include "app/platform/android_build_pipeline_service.hpp"
#include "app/platform/build_pipeline_service.hpp"
#include "app/ui/authoring/author_tests_view_model.hpp"
#include "app/ui/authoring/authoring_looks.hpp"
#include "app/ui/qt/authoring/authoring_looks.hpp"
#include "app/ui/qt/editor/editor_sheet_rows.hpp"
#include "app/ui/qt/editor/editor_sheets_looks.hpp"
#include "base/executor.hpp"
#include "base/lifetime.hpp"
#include "base/observable.hpp"

namespace quarnel::ui::qt {

// One session's published values, and its two buttons.
class AuthoringSessionModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("An authoring model makes its sessions.")
  Q_PROPERTY(bool isRunning READ isRunning NOTIFY stateChanged)
  Q_PROPERTY(bool isPaused READ isPaused NOTIFY stateChanged)
  Q_PROPERTY(bool isStopRequested READ isStopRequested NOTIFY stateChanged)
  Q_PROPERTY(QString activityLabel READ activityLabel NOTIFY activityChanged)
  // "none", "setupBanner" or "hud".
  Q_PROPERTY(QString panel READ panel NOTIFY stateChanged)
  // The goal name, or empty; showsGoalLine tells a set, non-empty name.
  Q_PROPERTY(QString goalName READ goalName NOTIFY goalChanged)
  Q_PROPERTY(bool showsGoalLine READ showsGoalLine NOTIFY goalChanged)
  Q_PROPERTY(QString activityText READ activityText NOTIFY activityChanged)
  Q_PROPERTY(QString statusSymbol READ statusSymbol NOTIFY stateChanged)  // empty: the spinner
  Q_PROPERTY(QString pauseSymbol READ pauseSymbol NOTIFY stateChanged)
  Q_PROPERTY(QString pauseHelp READ pauseHelp NOTIFY stateChanged)
  Q_PROPERTY(QString bannerTitle READ bannerTitle NOTIFY activityChanged)
  // The build line; empty hides the row. Set by whoever follows the build pipelines.
  Q_PROPERTY(QString buildMessage READ buildMessage WRITE setBuildMessage NOTIFY buildMessageChanged)
  // The connection line, from the preview's connection phase; hidden while disconnected.
  Q_PROPERTY(bool showsConnection READ showsConnection NOTIFY connectionChanged)
  Q_PROPERTY(QString connectionSymbol READ connectionSymbol NOTIFY connectionChanged)
  Q_PROPERTY(QString connectionTint READ connectionTint NOTIFY connectionChanged)  // "accent", "green", "orange"
  Q_PROPERTY(double connectionSymbolOpacity READ connectionSymbolOpacity NOTIFY connectionChanged)
  Q_PROPERTY(QString connectionText READ connectionText NOTIFY connectionChanged)
  Q_PROPERTY(bool connectionSpinner READ connectionSpinner NOTIFY connectionChanged)

 public:
  explicit AuthoringSessionModel(std::shared_ptr<exploration::AuthoringSessionState> state, QObject* parent = nullptr);

  bool isRunning() const { return state_->isRunning.value(); }
  bool isPaused() const { return state_->isPaused.value(); }
  bool isStopRequested() const { return state_->isStopRequested.value(); }
  QString activityLabel() const { return QString::fromStdString(state_->activityLabel.value()); }
  QString panel() const;
  QString goalName() const { return QString::fromStdString(state_->currentGoalName.value().value_or("")); }
  bool showsGoalLine() const;
  QString activityText() const;
  QString statusSymbol() const;
  QString pauseSymbol() const;
  QString pauseHelp() const;
  QString bannerTitle() const;
  QString buildMessage() const { return buildMessage_; }
  void setBuildMessage(const QString& message);
  bool showsConnection() const { return connection_.has_value(); }
  QString connectionSymbol() const;
  QString connectionTint() const;
  double connectionSymbolOpacity() const { return connection_ ? connection_->symbolOpacity : 0; }
  QString connectionText() const { return connection_ ? QString::fromStdString(connection_->text) : QString(); }
  bool connectionSpinner() const { return connection_ && connection_->spinner; }
  void setConnectionPhase(const injection::ConnectionPhase& phase);
  const std::shared_ptr<exploration::AuthoringSessionState>& state() const { return state_; }

  Q_INVOKABLE void togglePause() { state_->togglePause(); }
  Q_INVOKABLE void requestStop() { state_->requestStop(); }

 signals:
  // Running, paused or stopping (and the panel, symbols and help that follow); the activity
  // line; the goal.
  void stateChanged();
  void activityChanged();
  void goalChanged();
  void buildMessageChanged();
  void connectionChanged();

 private:
  std::shared_ptr<exploration::AuthoringSessionState> state_;
  QString buildMessage_;
  std::optional<authoring::ConnectionRow> connection_;
  base::Subscription running_, paused_, stopRequested_, activity_, goal_;
};

// What the window's authoring panels follow besides the view model; each may be left unset.
struct AuthoringModelSeams {
  // The session whose test column shows the overlay (the window's own or an agent's); unset:
  // the view model's own session, in no column.
  exploration::AuthoringSessionTracker* tracker = nullptr;
  base::Observable<injection::ConnectionPhase>* connectionPhase = nullptr;  // main loop
  // The pipelines build on a worker and publish on the main loop, where the model reads them.
  platform::BuildPipelineService* iosBuilds = nullptr;
  platform::AndroidBuildPipelineService* androidBuilds = nullptr;
};

// The popover's side of the authoring view model. `dismissCount` grows by one for every new
// non-empty dismissal value, so QML closes on each change and never at first appearance.
// `activeSession` is the session the tracker shows in the column of `activeTestId`.
class AuthoringModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The program makes the authoring model.")
  Q_PROPERTY(QString promptText READ promptText WRITE setPromptText NOTIFY promptChanged)
  Q_PROPERTY(bool isPreflightChecking READ isPreflightChecking NOTIFY preflightChanged)
  Q_PROPERTY(QString startupError READ startupError NOTIFY startupErrorChanged)
  Q_PROPERTY(bool hasStartupError READ hasStartupError NOTIFY startupErrorChanged)
  Q_PROPERTY(bool canStartAuthoring READ canStartAuthoring NOTIFY canStartChanged)
  Q_PROPERTY(int dismissCount READ dismissCount NOTIFY dismissRequested)
  Q_PROPERTY(quarnel::ui::qt::AuthoringSessionModel* session READ session CONSTANT)
  Q_PROPERTY(quarnel::ui::qt::AuthoringLook looks READ looks CONSTANT)
  Q_PROPERTY(quarnel::ui::qt::AuthoringSessionModel* activeSession READ activeSession NOTIFY activeChanged)
  Q_PROPERTY(QString activeTestId READ activeTestId NOTIFY activeChanged)
  Q_PROPERTY(int sessionsUnderWay READ sessionsUnderWay NOTIFY activeChanged)
  Q_PROPERTY(QString buttonHelp READ buttonHelp NOTIFY activeChanged)
  // The last session's goals that fell short, each {"goal", "reason"}; empty once dismissed
  // and while a session runs.
  Q_PROPERTY(QVariantList endNotes READ endNotes NOTIFY endNotesChanged)
  // The failure the tester must fix before authoring can work (no app identifier, no open
  // project), as the run-blocker sheet reads a reason: {"id", "iconName", "title", "message"};
  // empty while there is none.
  Q_PROPERTY(quarnel::ui::qt::BlockerReasonRow actionableFailure READ actionableFailure NOTIFY actionableFailureChanged)
  // The blocker sheet's buttons when it shows why authoring cannot start.
  Q_PROPERTY(quarnel::ui::qt::RunBlockerTextLooks blockerTexts READ blockerTexts CONSTANT)
  // The window's overlay host draws the blocker sheet from this list while a failure waits.
  Q_PROPERTY(QVariantList overlays READ overlays NOTIFY actionableFailureChanged)

 public:
  // `editor` is the editor on the main loop; it, the view model and the seams' objects must
  // outlive the model.
  AuthoringModel(std::shared_ptr<authoring::AuthorTestsViewModel> viewModel, agent_bridge::ExploreEditor& editor,
                 AuthoringModelSeams seams = {}, QObject* parent = nullptr);
  ~AuthoringModel() override;

  QString promptText() const { return QString::fromStdString(viewModel_->promptText.value()); }
  void setPromptText(const QString& text);
  bool isPreflightChecking() const { return viewModel_->isPreflightChecking.value(); }
  QString startupError() const { return QString::fromStdString(viewModel_->startupError.value().value_or("")); }
  bool hasStartupError() const { return viewModel_->startupError.value().has_value(); }
  bool canStartAuthoring() const { return viewModel_->canStartAuthoring(); }
  int dismissCount() const { return dismissCount_; }
  AuthoringSessionModel* session() { return &session_; }
  // The popover's, the panels' and the tile's measures, colours, texts and symbol names.
  AuthoringLook looks() const { return {}; }
  AuthoringSessionModel* activeSession() const { return active_.get(); }
  QString activeTestId() const;
  int sessionsUnderWay() const;
  QString buttonHelp() const;

  QVariantList endNotes() const { return endNotes_; }
  BlockerReasonRow actionableFailure() const;
  RunBlockerTextLooks blockerTexts() const { return {}; }
  QVariantList overlays() const;

  Q_INVOKABLE void startAuthoring() { viewModel_->startAuthoring(editor_); }
  Q_INVOKABLE void dismissEndNotes();
  // The sheet's close and "OK": the failure is cleared, as the next start would.
  Q_INVOKABLE void dismissActionableFailure();

 signals:
  void promptChanged();
  void preflightChanged();
  void startupErrorChanged();
  // Whether "Author" may start: the prompt, the preflight check and the running session tell.
  void canStartChanged();
  void dismissRequested();
  void activeChanged();
  void endNotesChanged();
  void actionableFailureChanged();

 private:
  void followActiveSession();
  void showConnection();
  void showBuild();
  void setEndNotes(QVariantList notes);

  std::shared_ptr<authoring::AuthorTestsViewModel> viewModel_;
  agent_bridge::ExploreEditor& editor_;
  AuthoringModelSeams seams_;
  AuthoringSessionModel session_;
  std::unique_ptr<AuthoringSessionModel> active_;
  int dismissCount_ = 0;
  QVariantList endNotes_;
  base::Subscription completion_, sessionActive_, failure_;
  base::Subscription prompt_, preflight_, error_, dismiss_, activeFlag_, running_;
  base::Subscription activeState_, activeTest_, count_, connection_;
  base::Subscription iosStateFeed_, iosMessageFeed_, androidStateFeed_, androidMessageFeed_;
  // The pipelines' last values as the main loop has them.
  platform::BuildPipelineState iosState_{};
  std::string iosMessage_;
  platform::AndroidBuildState androidState_{};
  std::string androidMessage_;
};

}  // namespace quarnel::ui::qt
