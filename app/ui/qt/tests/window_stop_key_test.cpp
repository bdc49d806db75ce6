#include "app/ui/qt/window_stop_key.hpp"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

#include <memory>

#include <gtest/gtest.h>

#include "app/ui/qt/tests/test_application.hpp"

namespace quarnel::ui::qt {
namespace {

void send(QWindow& window, QEvent::Type type, int key, bool autoRepeat = false) {
  QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
  QCoreApplication::sendEvent(&window, &event);
}

// The window's own Escape, as a session without an X server tells it: down from its press, still
// down through the repeats of a key held, up at its real release or once the window lost the
// keyboard (whose release goes elsewhere). The events go on to the window unchanged.
TEST(WindowStopKey, FollowsEscapeInTheWindowAndForgetsItWhenTheKeyboardGoes) {
  testApplication();
  auto keys = std::make_shared<base::WindowKeyState>();
  WindowStopKey stopKey(keys);
  QWindow window;

  send(window, QEvent::KeyPress, Qt::Key_A);
  EXPECT_FALSE(keys->escapeHeld());
  send(window, QEvent::KeyPress, Qt::Key_Escape);
  EXPECT_TRUE(keys->escapeHeld());
  send(window, QEvent::KeyRelease, Qt::Key_Escape, true);
  send(window, QEvent::KeyPress, Qt::Key_Escape, true);
  EXPECT_TRUE(keys->escapeHeld()) << "a repeat let go of the key";
  send(window, QEvent::KeyRelease, Qt::Key_Escape);
  EXPECT_FALSE(keys->escapeHeld());

  send(window, QEvent::KeyPress, Qt::Key_Escape);
  QFocusEvent focusOut(QEvent::FocusOut);
  QCoreApplication::sendEvent(&window, &focusOut);
  EXPECT_FALSE(keys->escapeHeld());
}

}  // namespace
}  // namespace quarnel::ui::qt
