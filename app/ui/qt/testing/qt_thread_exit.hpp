// Waiting out Qt's own threads after the application object is gone.
#pragma once

#include <chrono>

namespace quarnel::ui::qt::testing {

// Qt joins its pooled threads (the raster engine's parallel fills run on them) and the QML
// loader's thread as the application object is destroyed, but such a thread is released as soon
// as its work returns and may still be running its thread-exit cleanup, which frees Qt's
// per-thread data. A process that exits in that moment has the leak check at exit report the
// data as lost. Returns once no such thread is left, or after `limit`.
void awaitQtThreadsEnded(std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace quarnel::ui::qt::testing
