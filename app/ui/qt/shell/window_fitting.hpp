// Prepares the main windows at launch: their minimum size, out of full screen, and fitted to
// at most 1200 x 1000 centred on their screen (after leaving full screen, once that is done).
#pragma once

#include <QList>

class QWindow;

namespace quarnel::ui::qt {

// Every window whose object name begins with "quarnel-main"; the others are left alone.
void configureMainWindows(const QList<QWindow*>& windows);

}  // namespace quarnel::ui::qt
