// The capture playback view's words as QML reads them (`playback.texts.videoTab`): a typed
// gadget, one line per text over the Qt-free constant.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/capture/frame_gallery_model.hpp"
#include "app/capture/playback_texts.hpp"
#include "app/ui/qt/internal/look_property.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

namespace quarnel::ui::qt {

// Carries the playback view's fixed words to QML by value: CapturePlaybackPanel::texts() makes a
// fresh one on each read, and its property can be CONSTANT because the words do not depend on the
// session. The last two lines take their words from the frame gallery's model instead of
// PlaybackTexts. QML reads each word by the name given here, so renaming one breaks its bindings.
struct PlaybackTextLooks {
  Q_GADGET
  QML_ANONYMOUS
  using T = capture::PlaybackTexts;
  QUARNEL_LOOK(QString, videoTab, qs(T::videoTab))
  QUARNEL_LOOK(QString, framesTab, qs(T::framesTab))
  QUARNEL_LOOK(QString, timelineTab, qs(T::timelineTab))
  QUARNEL_LOOK(QString, viewFramesInstead, qs(T::viewFramesInstead))
  QUARNEL_LOOK(QString, preparingVideo, qs(T::preparingVideo))
  QUARNEL_LOOK(QString, framePrefix, qs(T::framePrefix))
  QUARNEL_LOOK(QString, speedLabel, qs(T::speedLabel))
  QUARNEL_LOOK(QString, videoLabel, qs(T::videoLabel))
  QUARNEL_LOOK(QString, framesHeader, qs(T::framesHeader))
  QUARNEL_LOOK(QString, resetZoom, qs(T::resetZoom))
  QUARNEL_LOOK(QString, noFrameSelected, QString::fromUtf8(capture::FrameGalleryModel::kNoFrameSelected))
  QUARNEL_LOOK(QString, noFrames, QString::fromUtf8(capture::FrameGalleryModel::kNoFrames))
};

}  // namespace quarnel::ui::qt
