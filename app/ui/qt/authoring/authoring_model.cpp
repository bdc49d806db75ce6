/*
 * Turns the observable state of an authoring session, its view model and the build pipelines into
 * properties and signals for QML. One class wraps a single session state; the other owns a wrapper
 * for the view model's session and a second, replaceable one for whichever session the tracker
 * reports as active. Changes arrive through subscriptions made in the constructors, and most
 * getters compute their answer from the current value when asked. Connection and build news is
 * pushed into both wrappers, so a wrapper made later has to be filled before the views hear of it.
 */
#include "app/ui/qt/authoring/authoring_model.hpp"

#include <QColor>
#include <utility>

#include "app/ui/authoring/authoring_looks.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

namespace quarnel::ui::qt {

namespace {

using namespace quarnel::ui::authoring;

}  // namespace

// The three flags share one signal because panel, statusSymbol and pauseSymbol are worked out from
// them together.
AuthoringSessionModel::AuthoringSessionModel(std::shared_ptr<exploration::AuthoringSessionState> state, QObject* parent)
    : QObject(parent), state_(std::move(state)) {
  auto stateMoved = [this](const auto&) { emit stateChanged(); };
  running_ = state_->isRunning.subscribe(stateMoved);
  paused_ = state_->isPaused.subscribe(stateMoved);
  stopRequested_ = state_->isStopRequested.subscribe(stateMoved);
  activity_ = state_->activityLabel.subscribe([this](const auto&) { emit activityChanged(); });
  // The panel (banner or heads-up display) follows the goal as well as the running flag.
  goal_ = state_->currentGoalName.subscribe([this](const auto&) {
    emit goalChanged();
    emit stateChanged();
  });
}

// QML gets the panel as a word, so these strings are a contract with the QML that compares them.
// The switch has no default, which lets the compiler warn when a new OverlayPanel value is not
// handled.
QString AuthoringSessionModel::panel() const {
  switch (overlayPanel(isRunning(), state_->currentGoalName.value())) {
    case OverlayPanel::none:
      return QStringLiteral("none");
    case OverlayPanel::setupBanner:
      return QStringLiteral("setupBanner");
    case OverlayPanel::hud:
      return QStringLiteral("hud");
  }
  return QStringLiteral("none");
}

bool AuthoringSessionModel::showsGoalLine() const { return hudShowsGoalLine(state_->currentGoalName.value()); }
QString AuthoringSessionModel::activityText() const {
  return QString::fromStdString(hudActivityText(state_->activityLabel.value()));
}
// The symbol depends on both flags, first reduced to one status, whereas the pause button's symbol
// and help look at the paused flag alone.
QString AuthoringSessionModel::statusSymbol() const { return qs(hudStatusSymbol(hudStatus(isRunning(), isPaused()))); }
QString AuthoringSessionModel::pauseSymbol() const { return qs(hudPauseSymbol(isPaused())); }
QString AuthoringSessionModel::pauseHelp() const { return qs(hudPauseHelp(isPaused())); }
// Reads the same label as activityText, so one activityChanged covers both.
QString AuthoringSessionModel::bannerTitle() const {
  return QString::fromStdString(setupBannerTitle(state_->activityLabel.value()));
}

void AuthoringSessionModel::setBuildMessage(const QString& message) {
  // showBuild runs on every pipeline change, many of which leave the text as it was; those stop
  // here without a signal.
  if (message == buildMessage_) return;
  buildMessage_ = message;
  emit buildMessageChanged();
}

QString AuthoringSessionModel::connectionSymbol() const { return connection_ ? qs(connection_->symbol) : QString(); }

QString AuthoringSessionModel::connectionTint() const {
  // No row means an empty tint, matching the empty symbol above.
  if (!connection_) return {};
  switch (connection_->tint) {
    case ConnectionRowTint::accent:
      return QStringLiteral("accent");
    case ConnectionRowTint::green:
      return QStringLiteral("green");
    case ConnectionRowTint::orange:
      return QStringLiteral("orange");
  }
  return {};
}

void AuthoringSessionModel::setConnectionPhase(const injection::ConnectionPhase& phase) {
  auto row = setupBannerConnectionRow(phase);
  // The rows are compared, not the phases, so two phases that lead to the same row cause no
  // redraw.
  if (row == connection_) return;
  connection_ = std::move(row);
  emit connectionChanged();
}

// session_ is built from viewModel_, so viewModel_ must be declared first in the class. The
// tracker and the pipelines are plain pointers that may be null; the tracker is also read after
// construction, so it has to outlive this model.
AuthoringModel::AuthoringModel(std::shared_ptr<authoring::AuthorTestsViewModel> viewModel,
                               agent_bridge::ExploreEditor& editor, AuthoringModelSeams seams, QObject* parent)
    : QObject(parent),
      viewModel_(std::move(viewModel)),
      editor_(editor),
      seams_(seams),
      session_(viewModel_->sessionState) {
  // Whether a start is allowed can shift with the prompt, the preflight check, the active flag or
  // the running flag, so all four subscriptions send canStartChanged.
  auto canStartMoved = [this](const auto&) { emit canStartChanged(); };
  prompt_ = viewModel_->promptText.subscribe([this](const auto&) {
    emit promptChanged();
    emit canStartChanged();
  });
  preflight_ = viewModel_->isPreflightChecking.subscribe([this](const auto&) {
    emit preflightChanged();
    emit canStartChanged();
  });
  error_ = viewModel_->startupError.subscribe([this](const auto&) { emit startupErrorChanged(); });
  activeFlag_ = viewModel_->isSessionActive.subscribe(canStartMoved);
  running_ = viewModel_->sessionState->isRunning.subscribe(canStartMoved);
  dismiss_ = viewModel_->shouldDismissPopover.subscribe([this](const std::optional<base::Uuid>& next) {
    if (!next) return;
    // The count rises before the signal, so a slot that reads it already sees the new number.
    ++dismissCount_;
    emit dismissRequested();
  });
  // Each finished session tells what fell short; the next one starts without the old notes.
  completion_ = viewModel_->sessionCompletionMarker.subscribe([this](const std::optional<base::Uuid>& marker) {
    if (!marker) return;
    // The outcomes are read at this moment, so they must be published before the marker is set.
    const auto& list = viewModel_->goalOutcomes.value();
    QVariantList notes;
    for (const auto& note : sessionEndNotes(list.goalNames, list.outcomes))
      notes.push_back(QVariantMap{{"goal", QString::fromStdString(note.goalName)},
                                  {"reason", QString::fromStdString(note.reason)}});
    setEndNotes(std::move(notes));
  });
  failure_ = viewModel_->actionableFailure.subscribe([this](const auto&) { emit actionableFailureChanged(); });
  sessionActive_ = viewModel_->isSessionActive.subscribe([this](bool active) {
    // Only the start clears the notes. Going inactive leaves them, or the notes of the session
    // that just ended could vanish.
    if (active) setEndNotes({});
  });
  if (auto* tracker = seams_.tracker) {
    activeState_ = tracker->activeSessionState.subscribe([this](const auto&) { followActiveSession(); });
    activeTest_ = tracker->activeAuthoringTestId.subscribe([this](const auto&) { emit activeChanged(); });
    count_ = tracker->activeSessionCount.subscribe([this](const auto&) { emit activeChanged(); });
  }
  if (seams_.connectionPhase) connection_ = seams_.connectionPhase->subscribe([this](const auto&) { showConnection(); });
  if (seams_.iosBuilds || seams_.androidBuilds) {
    // The pipelines publish on the main loop (their runs post each change there), so a change
    // is stored and shown as it arrives.
    auto feed = [this](auto member) {
      // Given a field, feed returns a handler that stores each value there and then rebuilds the
      // line: with &AuthoringModel::iosState_, a new iOS state is kept and merged with the three
      // other stored values. The handler copies this and the member pointer, so it does not depend
      // on the local feed.
      return [this, member](const auto& value) {
        this->*member = value;
        showBuild();
      };
    };
    if (auto* ios = seams_.iosBuilds) {
      iosStateFeed_ = ios->state.subscribe(feed(&AuthoringModel::iosState_));
      iosMessageFeed_ = ios->progressMessage.subscribe(feed(&AuthoringModel::iosMessage_));
    }
    if (auto* android = seams_.androidBuilds) {
      androidStateFeed_ = android->state.subscribe(feed(&AuthoringModel::androidState_));
      androidMessageFeed_ = android->progressMessage.subscribe(feed(&AuthoringModel::androidMessage_));
    }
  }
  // These two fill session_; followActiveSession then creates and fills active_ itself.
  showConnection();
  showBuild();
  followActiveSession();
}

AuthoringModel::~AuthoringModel() = default;

QString AuthoringModel::activeTestId() const {
  if (!seams_.tracker || !active_) return {};
  const auto& id = seams_.tracker->activeAuthoringTestId.value();
  return id ? QString::fromStdString(id->string()) : QString();
}

int AuthoringModel::sessionsUnderWay() const {
  return seams_.tracker ? static_cast<int>(seams_.tracker->activeSessionCount.value()) : 0;
}

QString AuthoringModel::buttonHelp() const { return qs(authorButtonHelp(sessionsUnderWay())); }

// A new session state gets a model of its own; the same state keeps its model, so the panel
// the column shows is not rebuilt between goals.
void AuthoringModel::followActiveSession() {
  std::shared_ptr<exploration::AuthoringSessionState> state;
  if (seams_.tracker) state = seams_.tracker->activeSessionState.value();
  // Example: state A followed by A keeps the model, A then B replaces it, and B then null leaves
  // none. activeChanged goes out in each case.
  if (state && active_ && active_->state() == state) return emit activeChanged();
  // The old model goes after the views let go of it.
  if (active_) active_.release()->deleteLater();
  if (state) {
    active_ = std::make_unique<AuthoringSessionModel>(state);
    showConnection();
    showBuild();
  }
  emit activeChanged();
}

// With no phase to follow, a default ConnectionPhase decides the row.
void AuthoringModel::showConnection() {
  const auto phase = seams_.connectionPhase ? seams_.connectionPhase->value() : injection::ConnectionPhase{};
  session_.setConnectionPhase(phase);
  if (active_) active_->setConnectionPhase(phase);
}

void AuthoringModel::showBuild() {
  // Without pipelines to follow, whoever set the line keeps it.
  if (!seams_.iosBuilds && !seams_.androidBuilds) return;
  const auto message =
      QString::fromStdString(buildProgressMessage(iosState_, iosMessage_, androidState_, androidMessage_));
  session_.setBuildMessage(message);
  if (active_) active_->setBuildMessage(message);
}

void AuthoringModel::dismissEndNotes() { setEndNotes({}); }

BlockerReasonRow AuthoringModel::actionableFailure() const {
  const auto& failure = viewModel_->actionableFailure.value();
  if (!failure) return {};
  return {.id = qs(std::string(failure->id())),
          .iconName = qs(std::string(failure->iconName())),
          .title = qs(failure->title()),
          .message = qs(failure->message())};
}

// The list has one entry at all times; its shown flag says whether the blocker is up.
QVariantList AuthoringModel::overlays() const {
  return {QVariantMap{{"kind", "authoringBlocker"}, {"shown", viewModel_->actionableFailure.value().has_value()}}};
}

// Clears the view model's value rather than a copy here, and the subscription passes the change on
// to QML.
void AuthoringModel::dismissActionableFailure() { viewModel_->actionableFailure.set(std::nullopt); }

void AuthoringModel::setEndNotes(QVariantList notes) {
  if (notes == endNotes_) return;
  endNotes_ = std::move(notes);
  emit endNotesChanged();
}

// Emits nothing itself: promptChanged follows from the subscription on promptText.
void AuthoringModel::setPromptText(const QString& text) { viewModel_->promptText.set(text.toStdString()); }

}  // namespace quarnel::ui::qt
