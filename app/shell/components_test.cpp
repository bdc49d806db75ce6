#include "app/shell/components.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "app/automation/engine_hooks.hpp"
#include "testing/manual_executor.hpp"

namespace quarnel::shell {
namespace {

using namespace std::chrono_literals;

TEST(ModalPanelSize, FollowsTheSizingRuleInEveryArea) {
  struct Case {
    ModalPanelSizing sizing;
    SizeF offered, content, panel;
  };
  const Case cases[] = {
      {ModalPanelSizing::expansive, {1200, 840}, {10, 10}, {864, 714}},
      {ModalPanelSizing::expansive, {1200, 1000}, {10, 10}, {864, 820}},
      {ModalPanelSizing::expansive, {1600, 1000}, {10, 10}, {980, 820}},
      {ModalPanelSizing::expansive, {700, 600}, {10, 10}, {560, 528}},
      {ModalPanelSizing::expansive, {400, 300}, {10, 10}, {328, 240}},
      {ModalPanelSizing::expansive, {300, 250}, {2000, 2000}, {280, 240}},
      {ModalPanelSizing::fitted, {1200, 840}, {10, 10}, {1128, 768}},
      {ModalPanelSizing::fitted, {400, 300}, {10, 10}, {328, 240}},
      {ModalPanelSizing::fitted, {300, 250}, {10, 10}, {280, 240}},
      // A content larger than the offer keeps its own size.
      {ModalPanelSizing::fitted, {400, 300}, {500, 100}, {500, 240}},
      {ModalPanelSizing::focused, {1200, 840}, {500, 400}, {500, 400}},
  };
  for (const auto& c : cases) {
    auto panel = modalPanelSize(c.sizing, c.offered, c.content);
    EXPECT_DOUBLE_EQ(panel.width, c.panel.width) << c.offered.width << "x" << c.offered.height;
    EXPECT_DOUBLE_EQ(panel.height, c.panel.height) << c.offered.width << "x" << c.offered.height;
  }
}

// A folder panel that answers from a script and records the access it is asked to give.
class ScriptedFolderPanel final : public FolderPanel {
 public:
  std::optional<std::filesystem::path> choose(const FolderPanelRequest& request) override {
    requests.push_back(request);
    auto next = answers.front();
    answers.erase(answers.begin());
    return next;
  }
  void startAccess(const std::filesystem::path& folder) override { log.push_back("start " + folder.string()); }
  void stopAccess(const std::filesystem::path& folder) override { log.push_back("stop " + folder.string()); }
  std::vector<std::optional<std::filesystem::path>> answers;
  std::vector<FolderPanelRequest> requests;
  std::vector<std::string> log;
};

TEST(DirectoryPicker, HoldsAccessToTheLastChosenFolderOnly) {
  auto panel = std::make_shared<ScriptedFolderPanel>();
  panel->answers = {"/work/ios", std::nullopt, "/work/android"};
  DirectoryPicker picker(panel);

  EXPECT_EQ(picker.chooseDirectory("Select iOS Project Directory", std::nullopt, false), "/work/ios");
  EXPECT_EQ(panel->requests[0].title, "Select iOS Project Directory");
  EXPECT_EQ(panel->requests[0].prompt, "Select");
  EXPECT_FALSE(panel->requests[0].canCreateDirectories);
  // A cancelled panel keeps the folder chosen before, and its access.
  EXPECT_EQ(picker.chooseDirectory("Select Android Project Directory", std::nullopt, false), std::nullopt);
  EXPECT_EQ(picker.selectedDirectory(), std::filesystem::path("/work/ios"));
  EXPECT_EQ(picker.chooseDirectory("Select Android Project Directory", "Pick one", true), "/work/android");
  EXPECT_EQ(panel->requests[2].message, "Pick one");
  EXPECT_EQ(panel->log, (std::vector<std::string>{"start /work/ios", "stop /work/ios", "start /work/android"}));
  EXPECT_EQ(picker.selectedDirectory(), std::filesystem::path("/work/android"));
}

TEST(HoverEffects, TheGlowIsStrongestAtTheCentreAndFlattensTowardsAnEdge) {
  // Before the first layout the pointer counts as centred.
  EXPECT_EQ(normalisedHover({40, 10}, {0, 0}), (PointF{0.5, 0.5}));
  EXPECT_EQ(normalisedHover({120, 30}, {480, 120}), (PointF{0.25, 0.25}));

  auto centre = logoGlow({0.5, 0.5});
  EXPECT_DOUBLE_EQ(centre.intensity, 1);
  EXPECT_DOUBLE_EQ(centre.squashX, 1);
  EXPECT_DOUBLE_EQ(centre.squashY, 1);
  EXPECT_EQ(centre.innerCentre, (PointF{0.5, 0.46}));
  // At a corner every measure stops at its floor, and the layers' centres stay in the view.
  auto corner = logoGlow({1, 1});
  EXPECT_DOUBLE_EQ(corner.intensity, 0.55);
  EXPECT_DOUBLE_EQ(corner.squashX, 0.35);
  EXPECT_DOUBLE_EQ(corner.squashY, 0.45);
  EXPECT_EQ(corner.outerCentre, (PointF{1, 1}));
  EXPECT_EQ(logoGlow({0, 0}).innerCentre, (PointF{0, 0}));
  // Halfway to the right edge: 1 - 0.35 * 0.5.
  EXPECT_NEAR(logoGlow({0.75, 0.5}).intensity, 0.825, 1e-12);
  EXPECT_NEAR(logoGlow({0.75, 0.5}).squashX, std::sqrt(0.75), 1e-12);
}

TEST(SpinnerMeasures, UsesTheMinimumWidthsOnSmallSpinners) {
  EXPECT_EQ(spinnerMeasures(10), (SpinnerMeasures{8.5, 0.8, 1.2}));
  auto large = spinnerMeasures(40);
  EXPECT_DOUBLE_EQ(large.ringDiameter, 34);
  EXPECT_DOUBLE_EQ(large.trackWidth, 1.8);
  EXPECT_DOUBLE_EQ(large.arcWidth, 2.6);
}

TEST(ScrollEdgeRamps, GrowWithTheHiddenAmountUpToTheLength) {
  struct Case {
    double offset, content, container;
    EdgeRamps ramps;
  };
  const Case cases[] = {
      {0, 300, 400, {0, 0}},      // not taller than its container
      {0, 1000, 400, {0, 12}},    // at the top
      {5, 1000, 400, {5, 12}},
      {300, 1000, 400, {12, 12}},
      {600, 1000, 400, {12, 0}},  // at the bottom
      {-30, 1000, 400, {0, 12}},  // overscroll above
      {640, 1000, 400, {12, 0}},  // overscroll below
  };
  for (const auto& c : cases) EXPECT_EQ(scrollEdgeRamps(c.offset, c.content, c.container, 12), c.ramps) << c.offset;
}

// The publisher's loop sleeps on the executor and reads dates from the clock: both move together.
class TouchIndicatorPublisherTest : public ::testing::Test {
 protected:
  void advance(std::chrono::milliseconds step) {
    for (auto done = 0ms; done < step; done += 10ms) {
      clock.advance(10ms);
      main.advance(10ms);
    }
  }
  std::size_t listed() const { return publisher.activeIndicators().value().size(); }

  quarnel::testing::ManualExecutor main;
  base::ManualClock clock{base::Date{} + 1000h};
  TouchIndicatorPublisher publisher{main, clock};
};

TEST_F(TouchIndicatorPublisherTest, DropsEachGestureAfterItsDisplayTime) {
  struct Case {
    void (*show)(TouchIndicatorPublisher&);
    std::chrono::milliseconds display;
  };
  const Case cases[] = {
      {[](TouchIndicatorPublisher& p) { p.showTap(0.5, 0.5); }, 1200ms},
      {[](TouchIndicatorPublisher& p) { p.showScroll(LiveScrollDirection::up, 0.5, 0.5); }, 1300ms},
      {[](TouchIndicatorPublisher& p) { p.showDrag(0.1, 0.2, 0.8, 0.9); }, 1500ms},
  };
  for (const auto& c : cases) {
    c.show(publisher);
    advance(c.display);
    EXPECT_EQ(listed(), 1u) << c.display.count();  // an age equal to the display time stays
    advance(110ms);
    EXPECT_EQ(listed(), 0u) << c.display.count();
    EXPECT_FALSE(publisher.loopRunning());
  }
}

TEST_F(TouchIndicatorPublisherTest, AReplacedLoopPrunesOnceAndEnds) {
  publisher.showTap(0.1, 0.1);
  advance(50ms);
  publisher.showTap(0.2, 0.2);
  main.runDue();
  EXPECT_EQ(publisher.prunePasses(), 1);  // the first loop's last pass, removing nothing
  EXPECT_EQ(listed(), 2u);

  advance(1200ms);  // the first tap is now 1.25 s old, the second 1.2 s
  ASSERT_EQ(listed(), 1u);
  EXPECT_EQ(publisher.activeIndicators().value()[0].location, (PointF{0.2, 0.2}));
  int passes = publisher.prunePasses();
  advance(100ms);
  EXPECT_EQ(listed(), 0u);
  advance(500ms);
  EXPECT_EQ(publisher.prunePasses(), passes + 1);  // the loop ended with the pass that emptied it
}

TEST_F(TouchIndicatorPublisherTest, ClearRemovesEverythingAndStopsTheLoop) {
  int changes = 0;
  auto subscription = publisher.activeIndicators().subscribe([&](const auto&) { ++changes; });
  publisher.clear();
  EXPECT_EQ(changes, 0);  // an empty publisher changes nothing

  publisher.showDrag(0.1, 0.2, 0.3, 0.4);
  publisher.showTap(0.5, 0.5);
  EXPECT_EQ(publisher.activeIndicators().value()[0].location, (PointF{0.1, 0.2}));  // a drag's start
  publisher.clear();
  EXPECT_EQ(listed(), 0u);
  EXPECT_FALSE(publisher.loopRunning());
  main.runDue();  // the loop the tap replaced may still make its last pass, over nothing
  int passes = publisher.prunePasses();
  advance(2s);
  EXPECT_EQ(publisher.prunePasses(), passes);
  EXPECT_EQ(listed(), 0u);
}

// The engine calls from its run's worker; what it shows reaches the list on the main loop, in
// order, and nothing reaches a publisher that is gone.
TEST_F(TouchIndicatorPublisherTest, TheEngineSideArrivesOnTheMainLoopInOrder) {
  auto engine = publisher.engineSide();
  std::thread run([engine] {
    engine->showDrag({0.1, 0.2}, {0.7, 0.8});
    engine->showScroll(core::ScrollDirection::left, 0.5, 0.4);
    engine->showScroll(core::ScrollDirection::auto_, 0.5, 0.6);
  });
  run.join();
  EXPECT_EQ(listed(), 0u);  // nothing touched the list off the main loop
  main.runDue();
  const auto& shown = publisher.activeIndicators().value();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].type, LiveTouchIndicatorType::drag({0.1, 0.2}, {0.7, 0.8}));
  EXPECT_EQ(shown[0].location, (PointF{0.1, 0.2}));
  EXPECT_EQ(shown[1].type, LiveTouchIndicatorType::scroll(LiveScrollDirection::left));
  EXPECT_EQ(shown[2].type, LiveTouchIndicatorType::scroll(LiveScrollDirection::down));  // auto reads as down
  engine->clear();
  main.runDue();
  EXPECT_EQ(listed(), 0u);

  std::shared_ptr<automation::TouchIndicators> orphan;
  {
    TouchIndicatorPublisher gone(main, clock);
    orphan = gone.engineSide();
  }
  orphan->showScroll(core::ScrollDirection::up, 0.5, 0.5);
  main.runDue();  // would touch the destroyed publisher
}

}  // namespace
}  // namespace quarnel::shell
