#include "app/ui/qt/testing/authoring_fixture.hpp"

#include <map>
#include <stdexcept>

#include "app/exploration/round_support.hpp"
#include "base/error.hpp"
#include "base/uuid.hpp"

namespace quarnel::ui::qt::testing {

// Answers from its two public fields, which the fixture writes between requests. A failure text
// that is not empty wins over the answer, and distill has nothing to offer for any goal.
class AuthoringFixture::Planner final : public agent_bridge::ExplorePlanner {
 public:
  inference::GoalDecompositionResponse decompose(const std::string&, core::TargetPlatform,
                                                 const std::vector<inference::ExistingTestDTO>&) override {
    if (!failure.empty()) throw Error(failure);
    return answer;
  }
  std::optional<inference::DistillAuthoredTestResponse> distill(const exploration::ExplorationGoal&, core::TargetPlatform,
                                                                bool, const std::vector<inference::DistillStepDTO>&) override {
    return std::nullopt;
  }
  std::string failure;
  inference::GoalDecompositionResponse answer;
};

// Ends each goal at once with the stored outcome, whatever the goal, test or session passed in;
// until a test changes it, that is a completed goal.
class AuthoringFixture::Authoring final : public agent_bridge::GoalAuthoring {
 public:
  exploration::ExplorationGoalOutcome author(const std::string&, const exploration::ExplorationGoal&, const model::TestPtr&,
                                             const std::shared_ptr<exploration::AuthoringSessionState>&,
                                             std::vector<inference::CompletedGoalDTO>, bool) override {
    return outcome;
  }
  exploration::ExplorationGoalOutcome outcome = exploration::GoalComplete{};
};

// Holds the tests a session adds, on the main loop and the worker alike (the worker runs only
// when the test calls runWorker, on the main loop).
class AuthoringFixture::Editor final : public agent_bridge::ExploreEditor {
 public:
  std::vector<model::TestPtr> tests() const override { return tests_; }
  std::optional<base::Uuid> currentProjectId() const override { return std::nullopt; }
  std::optional<std::string> currentProjectName() const override { return std::nullopt; }
  void saveTest(const model::TestPtr&, std::size_t) override {}
  // Accepts any name, a repeated one included, since each test gets a fresh id. The test starts
  // without steps.
  bool addTest(const std::string& name) override {
    tests_.push_back(model::Test::make(base::Uuid::random(), name, {}, 0));
    return true;
  }
  // Compares pointers, so another object for the same test would not be removed.
  void deleteTest(const model::TestPtr& test) override { std::erase(tests_, test); }

 private:
  std::vector<model::TestPtr> tests_;
};

AuthoringFixture::AuthoringFixture(QObject* parent)
    : QObject(parent),
      planner_(std::make_unique<Planner>()),
      authoring_(std::make_unique<Authoring>()),
      editor_(std::make_unique<Editor>()) {
  authoring::AuthorTestsServices services;
  services.main = &main_;
  services.worker = &worker_;
  services.tracker = &tracker_;
  services.planner = planner_.get();
  services.authoring = authoring_.get();
  // Reads the flag at each call, so setDeviceReady takes effect without building the view model
  // again.
  services.hasCommandCenter = [this] { return deviceReady_; };
  services.currentPlatform = [] { return core::TargetPlatform::android; };
  viewModel_ = authoring::AuthorTestsViewModel::create(std::move(services));
  model_ = std::make_unique<AuthoringModel>(viewModel_, *editor_,
                                            AuthoringModelSeams{.tracker = &tracker_, .connectionPhase = &connection_});
  // Uses the same tracker as the view model but is not its sessionState: starting this session
  // does not mark the view model's own as running.
  panelSession_ = exploration::AuthoringSessionState::make(tracker_, &main_);
  panelSessionModel_ = std::make_unique<AuthoringSessionModel>(panelSession_);
}

// Defined here because the unique_ptr members need the complete Planner, Authoring and Editor
// classes to delete them, and the header only declares those.
AuthoringFixture::~AuthoringFixture() = default;

void AuthoringFixture::runWorker() { worker_.runDue(); }
void AuthoringFixture::failRequestsWith(const QString& message) {
  planner_->failure = message.toStdString();
  // Dropping the answer makes an empty message mean a request that succeeds with no goals, even
  // after answerOneGoalEndingWith.
  planner_->answer = {};
}
// A fresh id makes every signal differ from the one before, so two in a row are two distinct
// values.
void AuthoringFixture::signalDismissal() { viewModel_->shouldDismissPopover.set(base::Uuid::random()); }
void AuthoringFixture::clearDismissal() { viewModel_->shouldDismissPopover.set(std::nullopt); }
void AuthoringFixture::setViewModelSessionRunning(bool running) {
  if (running) {
    viewModel_->sessionState->markStarted();
  } else {
    viewModel_->sessionState->markFinished();
  }
}

// Leaves the planner's failure text alone, and decompose checks that first, so a failure set
// earlier has to be cleared with an empty failRequestsWith before this call.
void AuthoringFixture::answerOneGoalEndingWith(const QString& end, double percent) {
  inference::TestGoalDTO goal;
  goal.name = "Sign in";
  goal.goalStatement = "Sign in and reach the orders";
  planner_->answer.testGoals = {goal};
  if (end == "complete") {
    authoring_->outcome = exploration::GoalComplete{nullptr, std::nullopt, 100};
  } else if (end == "budget") {
    // The engine's own end of a goal whose 200th round passed.
    exploration::ExplorationRoundRunner runner;
    // With percent 40 the runner has a committed step last judged at 40; with the default -1 it
    // has none. Zero still counts as a committed step.
    runner.hasCommittedStep = percent >= 0;
    runner.lastCompletionPercent = percent;
    authoring_->outcome = runner.stepBudgetEnd(std::nullopt);
  } else if (end == "missingAppIdentifier") {
    authoring_->outcome = exploration::AuthoringActionableFailure::missingAppIdentifier(core::TargetPlatform::android);
  } else if (end == "noActiveProject") {
    authoring_->outcome = exploration::AuthoringActionableFailure::noActiveProject();
  } else if (end == "planner") {
    authoring_->outcome = exploration::GoalPartial{nullptr, "Planner unavailable: the service answered 503", 0};
  } else {
    throw Error("no such end: " + end.toStdString());
  }
}

// Finishing drops the handler on the main loop, so each start installs it again there, after
// any finish still queued.
void AuthoringFixture::startPanelSession() {
  panelSession_->markStarted();
  main_.post([this] { panelSession_->stopHandler = [this] { ++stopCalls_; }; });
}
void AuthoringFixture::finishPanelSession() { panelSession_->markFinished(); }
void AuthoringFixture::showPanelGoal(const QVariant& name) {
  // A null or invalid value means no goal, while an empty string is still a goal, with an empty
  // name.
  panelSession_->showGoal(name.isNull() || !name.isValid() ? std::nullopt : std::optional(name.toString().toStdString()));
}
void AuthoringFixture::showPanelActivity(const QString& label) { panelSession_->showActivity(label.toStdString()); }

void AuthoringFixture::setConnectionPhase(const QString& kind, const QString& message) {
  using Kind = injection::ConnectionPhase::Kind;
  static const std::map<QString, Kind> kinds{{"disconnected", Kind::disconnected}, {"booting", Kind::booting},
                                             {"scanning", Kind::scanning},         {"connecting", Kind::connecting},
                                             {"connected", Kind::connected},       {"failed", Kind::failed}};
  // A kind outside the table makes at() throw, so a misspelt phase stops the test before anything
  // is published.
  injection::ConnectionPhase phase{kinds.at(kind), message.toStdString()};
  connection_.set(phase);
  // The panels' own session is not the tracker's, so it is told directly.
  panelSessionModel_->setConnectionPhase(phase);
}

void AuthoringFixture::showPanelSessionInColumn(const QString& testId) {
  if (testId.isEmpty()) return tracker_.clearActiveSession();
  auto id = base::Uuid::parse(testId.toStdString());
  if (!id) throw Error("not a test id: " + testId.toStdString());
  tracker_.setActiveSession(*id, panelSession_);
}

}  // namespace quarnel::ui::qt::testing
