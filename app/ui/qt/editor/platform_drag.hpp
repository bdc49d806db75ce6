// The editor's drags as other windows and programs see them. Inside the window a step or a test
// header moves on the editor's own drag (its ghost, its live preview); once the pointer leaves
// the window that drag ends and the platform's drag and drop carries the payload on. A step
// travels as its stored JSON under "public.json" (with the platform's "application/json"
// beside it); a test header as its drag payload under "public.plain-text" and "text/plain".
// Main thread only.
#pragma once

#include <QString>

class QMimeData;
class QQuickItem;

namespace quarnel::ui::qt {

inline constexpr char kStepDragFormat[] = "public.json";
inline constexpr char kStepDragPlatformFormat[] = "application/json";
inline constexpr char kTestDragFormat[] = "public.plain-text";

// The data a dragged step offers, and a dragged test header.
QMimeData* stepDragMimeData(const QString& payload);
QMimeData* testDragMimeData(const QString& payload);

// Whether (x, y) of `item` lies outside the window that shows it.
bool outsideWindow(const QQuickItem* item, double x, double y);

// Starts the platform's drag of `data` from the window of `item` on the next turn of the loop,
// while the button is still held; the drag owns the data. Nothing without a window.
void startPlatformDrag(QQuickItem* item, QMimeData* data);

}  // namespace quarnel::ui::qt
