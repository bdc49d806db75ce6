#include "app/ui/qt/first_frame_start.hpp"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>

#include <chrono>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/ui/qt/tests/test_application.hpp"
#include "testing/manual_executor.hpp"

namespace quarnel::ui::qt {
namespace {

using namespace std::chrono_literals;

// The start's second half runs once: after the first frame when one comes (and not again on
// the frames after it, nor when the wait for a frame runs out later), else once the wait for
// a frame ran out.
TEST(StartAfterFirstFrame, RunsOnceAfterTheFirstFrameOrOnceItsWaitRanOut) {
  testApplication();
  struct Case {
    const char* name;
    bool showWindow;
    std::chrono::milliseconds wait;
    bool expectShown;
  };
  for (const auto& c : std::vector<Case>{{"drawn window", true, 2000ms, true}, {"window never drawn", false, 50ms, false}}) {
    SCOPED_TRACE(c.name);
    QQuickWindow window;
    window.resize(64, 64);
    window.setColor(Qt::white);
    std::vector<bool> calls;
    startAfterFirstFrame(window, c.wait, [&](bool shown) { calls.push_back(shown); });
    EXPECT_TRUE(calls.empty()) << "ran inside the call that asked for it";
    if (c.showWindow) window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !calls.empty(); }, 10000));
    if (c.showWindow) {
      window.update();  // a second frame
      QTest::qWait(static_cast<int>(c.wait.count()) + 100);  // and the wait runs out as well
    }
    EXPECT_EQ(calls, std::vector<bool>{c.expectShown});
  }
}

// The first frame's swap is told once, as it happens on the window's own thread: not before the
// window is drawn, not again for the frames after it.
TEST(OnFirstFrameSwapped, TellsTheFirstSwapOnce) {
  testApplication();
  QQuickWindow window;
  window.resize(64, 64);
  window.setColor(Qt::white);
  int swaps = 0;
  int told = 0;
  QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { ++swaps; });
  onFirstFrameSwapped(window, [&] { told += 1; });
  QTest::qWait(20);
  EXPECT_EQ(told, 0) << "told before the window was drawn";
  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return told > 0; }, 10000));
  window.update();  // a second frame
  ASSERT_TRUE(QTest::qWaitFor([&] { return swaps >= 2; }, 10000));
  EXPECT_EQ(told, 1);
}

// The launch tasks wait for the first frame: none runs before release, the held ones then go
// to the main loop in the order they came, a later one goes at once, and a second release
// posts nothing again.
TEST(FirstFrameTasks, HoldsTasksUntilReleasedThenPostsThemInOrder) {
  auto main = std::make_shared<testing::ManualExecutor>();
  FirstFrameTasks tasks(main);
  std::vector<int> ran;
  tasks.add([&] { ran.push_back(1); });
  tasks.add([&] { ran.push_back(2); });
  main->runDue();
  EXPECT_TRUE(ran.empty());
  tasks.release();
  EXPECT_TRUE(ran.empty()) << "ran inside release instead of on the main loop";
  tasks.add([&] { ran.push_back(3); });
  tasks.release();
  main->runDue();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace quarnel::ui::qt
