#include "app/ui/preview/preview_pane.hpp"

#include <gtest/gtest.h>

#include "testing/manual_executor.hpp"

namespace quarnel::ui::preview {
namespace {

using namespace std::chrono_literals;
using Phase = injection::ConnectionPhase;
using Content = PaneContent;

struct Pane : ::testing::Test {
  injection::PreviewFrameRef frame() { return std::make_shared<const injection::PreviewFrame>(); }

  testing::ManualExecutor main;
  base::Observable<injection::PreviewFrameRef> image;
  base::Observable<bool> connected{false}, ready{false}, reconnecting{false};
  base::Observable<Phase> phase;
  DevicePreviewPane pane{main, {image, connected, ready, reconnecting, phase}};
};

TEST_F(Pane, NothingConnectedShowsQuickConnectAndAnyConnectionUnderWayTheStatusPanel) {
  for (auto kind : {Phase::Kind::disconnected, Phase::Kind::connected, Phase::Kind::failed}) {
    phase.set({kind, kind == Phase::Kind::failed ? "boom" : ""});
    EXPECT_EQ(pane.content.value(), Content::quickConnect);
  }
  for (auto kind : {Phase::Kind::booting, Phase::Kind::scanning, Phase::Kind::connecting}) {
    phase.set({kind, ""});
    EXPECT_EQ(pane.content.value(), Content::statusPanel);
  }
  phase.set({});
  reconnecting.set(true);
  EXPECT_EQ(pane.content.value(), Content::statusPanel);
  reconnecting.set(false);
  connected.set(true);
  EXPECT_EQ(pane.content.value(), Content::statusPanel);
  // A frame without a ready agent is still a connection under way, and no grace yet.
  connected.set(false);
  image.set(frame());
  EXPECT_EQ(pane.content.value(), Content::statusPanel);
  EXPECT_FALSE(pane.isGracePeriod());
  ready.set(true);
  EXPECT_EQ(pane.content.value(), Content::live);
  EXPECT_EQ(pane.shownFrame.value(), image.value());
  EXPECT_TRUE(pane.hasBeenFullyConnected());
}

// A drop shows the last good frame; recovery within 3 s brings the live frame back, and each
// new frame during the drop starts the 3 s again.
TEST_F(Pane, AShortDropKeepsTheLastFrameAndFramesDuringItExtendTheGrace) {
  auto first = frame();
  image.set(first);
  ready.set(true);
  ready.set(false);
  EXPECT_EQ(pane.content.value(), Content::lastFrame);
  EXPECT_EQ(pane.shownFrame.value(), first);
  main.advance(2s);
  ready.set(true);
  EXPECT_EQ(pane.content.value(), Content::live);
  main.advance(5s);
  EXPECT_EQ(pane.content.value(), Content::live);

  ready.set(false);
  main.advance(2s);
  auto second = frame();
  image.set(second);
  main.advance(2s);  // 4 s into the drop, 2 s after the newest frame
  EXPECT_EQ(pane.content.value(), Content::lastFrame);
  EXPECT_EQ(pane.shownFrame.value(), second);
  main.advance(1100ms);
  EXPECT_FALSE(pane.isGracePeriod());
  EXPECT_FALSE(pane.hasBeenFullyConnected());
  EXPECT_FALSE(pane.lastValidImage());
  // The frame itself is still there, so the status panel follows.
  EXPECT_EQ(pane.content.value(), Content::statusPanel);
  EXPECT_FALSE(pane.shownFrame.value());
}

TEST_F(Pane, ALostStreamAfterTheGraceFallsThroughToQuickConnect) {
  image.set(frame());
  ready.set(true);
  image.set(nullptr);
  EXPECT_EQ(pane.content.value(), Content::lastFrame);
  main.advance(3s);
  EXPECT_EQ(pane.content.value(), Content::quickConnect);
  // A later frame without the agent starts no grace: the view was never fully connected again.
  ready.set(false);
  image.set(frame());
  image.set(nullptr);
  EXPECT_EQ(pane.content.value(), Content::quickConnect);
}

TEST(StatusPanelTexts, FailureDecidesIconAndButtonsAndTheUnlockWaitTheTitle) {
  using I = StatusPanel::Indicator;
  using B = StatusPanel::Buttons;
  struct Case {
    std::string status;
    bool unlock;
    I indicator;
    std::string title;
    B buttons;
  } cases[] = {
      {"Stopped", false, I::failure, "Connection Interrupted", B::retryAndDisconnect},
      {"Failed: agent crashed", false, I::failure, "Connection Interrupted", B::retryAndDisconnect},
      {"Waiting for unlock", true, I::unlock, "Unlock Your iPhone", B::cancel},
      {"Failed: locked", true, I::failure, "Unlock Your iPhone", B::retryAndDisconnect},
      {"Installing agent\u2026", false, I::spinner, "Establishing Connection", B::none},
  };
  for (const auto& c : cases) {
    auto panel = connectionStatusPanel(c.status, c.unlock);
    EXPECT_EQ(panel.indicator, c.indicator) << c.status;
    EXPECT_EQ(panel.title, c.title) << c.status;
    EXPECT_EQ(panel.buttons, c.buttons) << c.status;
    EXPECT_EQ(panel.subtitle, c.status);
    EXPECT_EQ(panel.showsRetryLine, c.unlock);
  }
}

TEST(QuickConnectTexts, TheMainButtonFollowsThePhase) {
  EXPECT_EQ(mainButton({Phase::Kind::connecting, ""}, "Connect", false), (MainButton{true, "", false, false}));
  EXPECT_EQ(mainButton(Phase::failed("x"), "Connect", false), (MainButton{false, "Retry", true, true}));
  EXPECT_EQ(mainButton(Phase::failed("x"), "In use", true), (MainButton{false, "Retry", true, false}));
  EXPECT_EQ(mainButton({Phase::Kind::connected, ""}, "Start & Connect", false),
            (MainButton{false, "Start & Connect", false, true}));
  EXPECT_EQ(statusCircle(true, true), StatusCircle::orange);
  EXPECT_EQ(statusCircle(false, true), StatusCircle::green);
  EXPECT_EQ(statusCircle(false, false), StatusCircle::gray);
  EXPECT_EQ(quickConnectHeader(platform::TargetPlatform::android, true).title, "Android Emulator Not Connected");
  EXPECT_EQ(quickConnectHeader(platform::TargetPlatform::iOS, true).subtitle, "Select a paired device to connect");
  EXPECT_EQ(quickConnectHeader(platform::TargetPlatform::iOS, false).symbol, "iphone.gen3");
}

}  // namespace
}  // namespace quarnel::ui::preview
