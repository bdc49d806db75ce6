/*
 * Drives the progress model by hand and compares its stage, detail text, log and countdown with
 * exact expected values, then checks what the overlay functions make of each stage. Nothing waits
 * for real time: the tests advance the executor themselves, so a three-second countdown runs
 * within one call. Pipeline states and build output go straight to the model's handlers, with no
 * pipeline or subscription involved. The overlay's mapping is checked on plain stage values until
 * the last test, which joins both halves by working the overlay's controls on a live model.
 */
#include "app/agent_bridge/import_progress_model.hpp"

#include <gtest/gtest.h>

#include "app/agent_bridge/import_progress_overlay.hpp"
#include "base/clock.hpp"
#include "testing/manual_executor.hpp"

namespace quarnel::agent_bridge {
namespace {

using Step = platform::BuildPipelineState::Step;
using AndroidKind = platform::AndroidBuildState::Kind;
using LogType = AgentImportProgressModel::LogType;
using Kind = AgentImportStage::Kind;

class ImportProgressTest : public ::testing::Test {
 protected:
  // The model keeps references to the executor and the clock, so both are declared before it:
  // members are destroyed in reverse order, and the model goes first.
  testing::ManualExecutor main;
  base::ManualClock clock{base::dateFromUnixSeconds(1'800'000'000)};
  int cancels = 0;
  AgentImportProgressModel model{main, clock, [this] { ++cancels; }};

  std::vector<std::string> messages() const {
    std::vector<std::string> lines;
    for (const auto& entry : model.logs.value()) lines.push_back(entry.message);
    return lines;
  }
  // Walks through the importer's calls up to a build and leaves the stage at building, the one in
  // which pipeline states count. The log already holds lines from these steps, so tests that start
  // here look at the newest entry or the log's size rather than at a full list.
  void toBuilding() {
    model.present();
    model.fileDetected("a.quarnel.json");
    model.parsingStarted("a.quarnel.json");
    model.importStarted("Shop");
    model.buildStarted("/src/Shop/Shop.xcodeproj", "com.shop");
  }
};

// The name shown is the last non-empty component: "/src/shop-android//" gives "shop-android",
// where std::filesystem::path::filename() alone would give an empty name because of the trailing
// separator.
TEST_F(ImportProgressTest, TheBuildStartNamesTheProjectByItsLastComponent) {
  struct Case {
    const char* path;
    const char* shown;
  };
  // A project folder given with a trailing separator is still named by its own last component.
  for (const auto& c : std::vector<Case>{{"/src/Shop/Shop.xcodeproj", "   iOS Project: Shop.xcodeproj"},
                                         {"/src/shop-android/", "   iOS Project: shop-android"},
                                         {"/src/shop-android//", "   iOS Project: shop-android"},
                                         {"Shop.xcodeproj", "   iOS Project: Shop.xcodeproj"}}) {
    SCOPED_TRACE(c.path);
    // Empties the log left by the previous path. The comparison below covers the complete log, so
    // without this the second case would find six lines instead of three.
    model.dismiss();
    model.buildStarted(c.path, "com.shop");
    EXPECT_EQ(messages(), (std::vector<std::string>{"🔨 Starting build pipeline...", c.shown, "   Bundle ID: com.shop"}));
    EXPECT_EQ(model.detailMessage.value(), "Preparing build...");
  }
}

// Takes the model to each stage kind except building and sends it one state from either pipeline;
// stage, detail and log must stay as they were. The rule keeps a late pipeline state from
// overwriting an import that has already completed or failed.
TEST_F(ImportProgressTest, PipelineStatesCountOnlyWhileBuilding) {
  struct Case {
    const char* name;
    std::function<void(AgentImportProgressModel&)> reach;
  };
  for (const auto& c : std::vector<Case>{
           {"idle", [](auto&) {}},
           {"detecting", [](auto& m) { m.fileDetected("a.json"); }},
           {"parsing", [](auto& m) { m.parsingStarted("a.json"); }},
           {"importing", [](auto& m) { m.importStarted("Shop"); }},
           {"completed", [](auto& m) { m.testsStarting(1, "Demo"); }},
           {"failed", [](auto& m) { m.fail(AgentImportError::importFailed("bad")); }},
       }) {
    SCOPED_TRACE(c.name);
    // Back to idle before each case; the idle case relies on this alone, since its `reach` does
    // nothing.
    model.dismiss();
    c.reach(model);
    // These are copies, not references, so a state that got through could not change the expected
    // values along with the actual ones.
    auto stage = model.stage.value();
    auto detail = model.detailMessage.value();
    auto logged = model.logs.value().size();
    model.iosPipelineStateChanged({Step::buildingApp, std::nullopt});
    model.androidPipelineStateChanged({AndroidKind::checkingEmulator, std::nullopt});
    EXPECT_EQ(model.stage.value(), stage);
    EXPECT_EQ(model.detailMessage.value(), detail);
    EXPECT_EQ(model.logs.value().size(), logged);
  }
}

// An Android state is stored as an iOS pipeline step, so the overlay has one set of steps to draw,
// while the log and the detail line keep Android's own wording.
TEST_F(ImportProgressTest, AndroidStatesShowAsTheirIOSCounterparts) {
  toBuilding();
  model.androidPipelineStateChanged({AndroidKind::checkingEmulator, std::nullopt});
  EXPECT_EQ(model.stage.value(), AgentImportStage::building({Step::detectingSimulator, std::nullopt}));
  EXPECT_EQ(messages().back(), "🔍 Checking Android emulator status...");
  platform::AndroidBuildState checking{AndroidKind::checkingEmulator, std::nullopt};
  EXPECT_EQ(model.detailMessage.value(), checking.progressText());

  // A failed pipeline state leaves the stage at building, with the failure held inside its
  // pipeline state. The move to the failed stage comes from reportBuildFailure() further down.
  platform::AndroidBuildError error(platform::AndroidBuildError::Kind::buildFailed, "gradle exited with 1");
  model.androidPipelineStateChanged({AndroidKind::failed, error});
  EXPECT_EQ(model.stage.value(), AgentImportStage::building(platform::BuildPipelineState::failedWith(
                                     platform::BuildPipelineError::buildFailed(error.errorDescription()))));
  EXPECT_EQ(messages().back(), "❌ Android build error: " + error.errorDescription());
  // The importer's report ends the build window; later states change nothing.
  model.reportBuildFailure(error.errorDescription());
  // If the failed stage still accepted pipeline states, this one would turn it back into a
  // building stage.
  model.iosPipelineStateChanged({Step::readyToRun, std::nullopt});
  EXPECT_EQ(model.stage.value().kind, Kind::failed);
}

// The stage is idle here, yet lines are logged: unlike the pipeline states, build output does not
// wait for the building stage. Of the two lines with both "warning:" and "deprecated", the one
// that starts with "warning:" is dropped and the one that mentions linking is kept.
TEST_F(ImportProgressTest, OnlyNewInformativeBuildLinesReachTheLog) {
  model.buildOutputChanged({"Compiling Main.swift", "warning: 'x' is deprecated", "deprecated warning: linking foo",
                            "main.c:3: error: missing ;", "Resolving packages", "Warning: low disk"});
  auto shown = [this] {
    std::vector<std::string> lines;
    for (const auto& entry : model.logs.value()) {
      // Error and warning lines from a build carry the buildOutput type too, not error or warning.
      EXPECT_EQ(entry.type, LogType::buildOutput);
      lines.push_back(entry.message);
    }
    return lines;
  };
  std::vector<std::string> expected{"Compiling Main.swift", "deprecated warning: linking foo", "main.c:3: error: missing ;",
                                    "Warning: low disk"};
  EXPECT_EQ(shown(), expected);
  model.buildOutputChanged({"Compiling again"});  // shorter: nothing
  model.buildOutputChanged({"a", "b", "c", "d", "e", "f"});  // the same length: nothing
  EXPECT_EQ(shown(), expected);
  // Six lines count as handled after the first call, so in this list of seven just the last, at
  // index 6, is looked at.
  model.buildOutputChanged({"a", "b", "c", "d", "e", "f", "Signing Shop.app"});
  expected.push_back("Signing Shop.app");
  EXPECT_EQ(shown(), expected);
}

TEST_F(ImportProgressTest, TheLogDropsItsOldestFiftyPastTwoHundredFifty) {
  for (int i = 0; i < 251; ++i) model.appendLog("line " + std::to_string(i), LogType::info);
  ASSERT_EQ(model.logs.value().size(), 201u);
  EXPECT_EQ(model.logs.value().front().message, "line 50");
  EXPECT_EQ(model.logs.value().back().message, "line 250");
}

TEST_F(ImportProgressTest, TestsStartingCountsDownAndThenResets) {
  toBuilding();
  model.testsStarting(2, "Demo");
  EXPECT_EQ(model.stage.value(), AgentImportStage::completed(true, "Running 2 test(s)"));
  EXPECT_EQ(model.detailMessage.value(), "App 'Demo' installed, tests starting...");
  EXPECT_EQ(model.logs.value().back().message, "🚀 Starting 2 test(s)...");
  EXPECT_EQ(model.logs.value().back().type, LogType::success);
  // Subscribing reports later changes and not the current value, so the starting 3 is read first;
  // otherwise the sequence would begin at 2.
  std::vector<int> seen{model.autoDismissCountdown.value()};
  auto watch = model.autoDismissCountdown.subscribe([&seen](int value) { seen.push_back(value); });
  // One tick a second takes the countdown from 3 to 2, 1 and 0. Reaching 0 does the full reset
  // checked below: overlay closed, stage idle, detail and log empty.
  main.advance(std::chrono::seconds(3));
  EXPECT_EQ(seen, (std::vector<int>{3, 2, 1, 0}));
  EXPECT_FALSE(model.isPresented.value());
  EXPECT_EQ(model.stage.value(), AgentImportStage::idle());
  EXPECT_EQ(model.detailMessage.value(), "");
  EXPECT_TRUE(model.logs.value().empty());
}

TEST_F(ImportProgressTest, PresentAndHideStopACountdownAndKeepTheLog) {
  toBuilding();
  model.testsStarting(1, "Demo");
  // One second in, the countdown stands at 2 with two ticks still to come.
  main.advance(std::chrono::seconds(1));
  model.present();  // the next import: the overlay stays, the countdown stops
  EXPECT_EQ(model.autoDismissCountdown.value(), 0);
  // Longer than the whole countdown, so a tick that outlived present() would have closed the
  // overlay by now.
  main.advance(std::chrono::seconds(5));
  EXPECT_TRUE(model.isPresented.value());
  auto logged = model.logs.value().size();
  model.hide();
  EXPECT_FALSE(model.isPresented.value());
  EXPECT_EQ(model.logs.value().size(), logged);
  // hide() closes just the overlay; stage and log survive, where dismiss() would have cleared
  // them.
  EXPECT_EQ(model.stage.value().kind, Kind::completed);
}

// The cut is made on the raw lines and blank ones are left out afterwards: the first five are
// "one", "", "three", "four" and "five", so four are listed. The closing note stands for "six" and
// "seven".
TEST_F(ImportProgressTest, ABuildFailureListsItsFirstFiveLines) {
  model.reportBuildFailure("one\n\nthree\nfour\nfive\nsix\nseven");
  EXPECT_EQ(messages(), (std::vector<std::string>{"❌ Build failed", "   one", "   three", "   four", "   five",
                                                  "   ... (see above for more details)"}));
  EXPECT_EQ(model.detailMessage.value(), "Build failed");
}

// Exactly ten lines pass uncut and without a note; twelve keep the first ten, and the note counts
// the rest, 12 - 10 = 2.
TEST_F(ImportProgressTest, ABuildErrorIsCutToTenLines) {
  std::string ten, twelve;
  for (int i = 1; i <= 12; ++i) {
    auto line = "line " + std::to_string(i);
    if (i <= 10) ten += (i > 1 ? "\n" : "") + line;
    twelve += (i > 1 ? "\n" : "") + line;
  }
  EXPECT_EQ(AgentImportError::buildFailed(ten).errorDescription(), "Build failed: " + ten);
  EXPECT_EQ(AgentImportError::buildFailed(twelve).errorDescription(), "Build failed: " + ten + "\n... (2 more lines)");
}

// cancel() runs the callback without asking whether a build is under way. The import then ends in
// the failed stage, though the log line is a warning and not an error.
TEST_F(ImportProgressTest, CancelStopsTheBuildsEvenWhenNoneRuns) {
  model.cancel();
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(model.stage.value(), AgentImportStage::failed(AgentImportError::cancelled()));
  EXPECT_EQ(model.detailMessage.value(), "Import cancelled by user");
  EXPECT_EQ(model.logs.value().back().message, "⏹️ Import cancelled");
  EXPECT_EQ(model.logs.value().back().type, LogType::warning);
}

// MARK: the overlay

TEST_F(ImportProgressTest, TheStepIndicatorsFollowTheStage) {
  // One letter a step: c complete, > current, x failed, . none.
  auto marks = [](const AgentImportStage& stage) {
    std::string row;
    for (const auto& step : import_overlay::stepIndicatorsFor(stage)) {
      // stepIndicatorsFor() sets at most one of the three flags on a step, so the order of these
      // checks hides no mark.
      row += step.failed ? 'x' : step.complete ? 'c' : step.current ? '>' : '.';
    }
    return row;
  };
  struct Case {
    AgentImportStage stage;
    std::string row;
  };
  for (const auto& c : std::vector<Case>{
           {AgentImportStage::idle(), "...."},
           {AgentImportStage::detectingFile(), ">..."},
           {AgentImportStage::parsingTest("a"), "c>.."},
           {AgentImportStage::importingProject("a"), "cc>."},
           {AgentImportStage::building({Step::installingApp, std::nullopt}), "ccc>"},
           {AgentImportStage::completed(true, "Running"), "cccc"},
           {AgentImportStage::failed(AgentImportError::parseError("x")), "cx.."},
           {AgentImportStage::failed(AgentImportError::importFailed("x")), "ccx."},
           {AgentImportStage::failed(AgentImportError::installFailed("x")), "cccx"},
           {AgentImportStage::failed(AgentImportError::cancelled()), "x..."},
           {AgentImportStage::failed(AgentImportError::fileNotFound()), "x..."},
       }) {
    EXPECT_EQ(marks(c.stage), c.row) << import_overlay::headerFor(c.stage).title;
  }
}

TEST_F(ImportProgressTest, TheFooterAndHeaderFollowTheStage) {
  auto building = [](Step step) { return AgentImportStage::building({step, std::nullopt}); };
  // Steps without an indicator still offer Cancel.
  for (auto step : {Step::readyToRun, Step::openingSimulator, Step::extractingAppName}) {
    EXPECT_FALSE(import_overlay::buildIndicatorFor(building(step)));
    EXPECT_EQ(import_overlay::buttonFor(building(step))->title, "Cancel");
  }
  auto compiling = building(Step::buildingApp);
  EXPECT_TRUE(import_overlay::buildIndicatorFor(compiling)->pulses);
  EXPECT_TRUE(import_overlay::headerFor(compiling).pulses);
  auto cancelled = AgentImportStage::failed(AgentImportError::cancelled());
  // A cancelled import has no header of its own; it looks like any other failure.
  EXPECT_EQ(import_overlay::headerFor(cancelled),
            (import_overlay::Header{import_overlay::Colour::red, "exclamationmark.triangle.fill", "Import Failed", false}));
  EXPECT_EQ(import_overlay::buttonFor(cancelled)->title, "Dismiss");
  auto idle = import_overlay::headerFor(AgentImportStage::idle());
  EXPECT_EQ(idle.colour, import_overlay::Colour::clear);
  EXPECT_EQ(idle.title, "");
  EXPECT_FALSE(import_overlay::buttonFor(AgentImportStage::idle()));
  // The countdown holds 0 when none is running, so 0 must give no pill, and 1 is the last value
  // shown.
  EXPECT_FALSE(import_overlay::countdownPill(0));
  EXPECT_EQ(import_overlay::countdownPill(1), "Closing in 1s");
}

// One model passes through building, failed and idle in turn, each part relying on the state the
// one before left behind.
TEST_F(ImportProgressTest, TheBackdropClosesOnlyAFinishedImport) {
  toBuilding();
  import_overlay::backdropClicked(model);
  EXPECT_TRUE(model.isPresented.value());
  import_overlay::buttonPressed(model);  // Cancel while building
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(model.stage.value().kind, Kind::failed);
  import_overlay::backdropClicked(model);
  EXPECT_FALSE(model.isPresented.value());
  EXPECT_TRUE(model.logs.value().empty());
  // present() leaves the stage as it is, here the idle one that dismiss() restored, and idle does
  // not count as in progress.
  model.present();  // idle: a click closes it too
  import_overlay::backdropClicked(model);
  EXPECT_FALSE(model.isPresented.value());
}

}  // namespace
}  // namespace quarnel::agent_bridge
