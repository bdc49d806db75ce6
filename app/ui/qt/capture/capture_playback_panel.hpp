// What the QML of a run's capture playback reads and calls: the header (test, status, length,
// frame count), the three tabs, the frames with their steps, statuses and touches, the selected
// frame, and what the video tab plays. Over the Qt-free playback and gallery models. Main
// thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/capture/capture_playback_model.hpp"
#include "app/capture/frame_gallery_model.hpp"
#include "app/capture/low_disk_banner_model.hpp"
#include "app/ui/qt/capture/capture_playback_looks.hpp"
#include "app/ui/qt/capture/capture_rows.hpp"

namespace quarnel::ui::qt {

class CapturePlaybackPanel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The editor's overlays make the playback.")
  Q_PROPERTY(QString testName READ testName CONSTANT)
  Q_PROPERTY(quarnel::ui::qt::PlaybackTextLooks texts READ texts CONSTANT)
  Q_PROPERTY(QString statusText READ statusText CONSTANT)
  Q_PROPERTY(QString statusColour READ statusColour CONSTANT)
  Q_PROPERTY(QString durationText READ durationText CONSTANT)
  Q_PROPERTY(QString framesText READ framesText CONSTANT)
  Q_PROPERTY(QString selectedTab READ selectedTab NOTIFY tabChanged)
  Q_PROPERTY(QVariantList frames READ frames CONSTANT)
  Q_PROPERTY(int selectedFrameIndex READ selectedFrameIndex NOTIFY frameChanged)
  Q_PROPERTY(QString frameBarTitle READ frameBarTitle NOTIFY frameChanged)
  Q_PROPERTY(QString positionText READ positionText NOTIFY frameChanged)
  Q_PROPERTY(QString videoState READ videoState NOTIFY videoChanged)
  Q_PROPERTY(double videoSeconds READ videoSeconds CONSTANT)
  Q_PROPERTY(QString noVideoTitle READ noVideoTitle CONSTANT)
  Q_PROPERTY(QString noVideoMessage READ noVideoMessage CONSTANT)
  Q_PROPERTY(QVariantList videoPieces READ videoPieces CONSTANT)
  Q_PROPERTY(QVariantList speeds READ speeds CONSTANT)
  Q_PROPERTY(double selectedSpeed READ selectedSpeed NOTIFY videoChanged)
  Q_PROPERTY(double selectedFrameVideoSeconds READ selectedFrameVideoSeconds NOTIFY frameChanged)

 public:
  CapturePlaybackPanel(capture::CaptureSession session, std::filesystem::path projectPath, std::function<void()> onClose,
                       QObject* parent = nullptr);
  ~CapturePlaybackPanel() override;

  QString testName() const;
  PlaybackTextLooks texts() const { return {}; }
  QString statusText() const;
  QString statusColour() const;
  QString durationText() const;
  QString framesText() const;
  // "video", "frames", "timeline".
  QString selectedTab() const;
  // The session's CapturedFrameRows, in its order.
  QVariantList frames() const;
  int selectedFrameIndex() const { return playback_.selectedFrameIndex; }
  QString frameBarTitle() const;
  QString positionText() const;
  // "noVideo", "preparing", "ready".
  QString videoState() const;
  // The length of what the video tab plays: the session's recording, end to end; 0 without.
  double videoSeconds() const;
  QString noVideoTitle() const { return QString::fromUtf8(capture::CapturePlaybackModel::kNoVideoTitle); }
  QString noVideoMessage() const { return QString::fromUtf8(capture::CapturePlaybackModel::kNoVideoMessage); }
  // What the player plays, back to back, as VideoPieceRows; empty without a video.
  QVariantList videoPieces() const;
  // [{value, label}] of the speed control.
  QVariantList speeds() const;
  double selectedSpeed() const { return playback_.selectedSpeed(); }
  // Where the selected frame shows in the video; -1 without a video.
  double selectedFrameVideoSeconds() const;

  Q_INVOKABLE void selectTab(const QString& tab);
  Q_INVOKABLE void selectFrame(int index);
  Q_INVOKABLE void previousFrame();
  Q_INVOKABLE void nextFrame();
  Q_INVOKABLE void viewFramesInstead();
  // A timeline row opens the gallery on its frame.
  Q_INVOKABLE void selectTimelineRow(int position);
  Q_INVOKABLE void close() { playback_.close(); }
  // The player's media status: ready once its first piece loaded, not when it failed.
  Q_INVOKABLE void playerStatusChanged(bool readyToPlay);
  Q_INVOKABLE void applySpeed(double speed);

 signals:
  // The open tab; the selected frame (and where it shows in the video); the player's state
  // and speed.
  void tabChanged();
  void frameChanged();
  void videoChanged();
  // A frame was chosen in the frames or timeline tab: the video goes to its time.
  void frameChosen(double videoSeconds);

 private:
  void announceFrame();
  capture::CapturePlaybackModel playback_;
  std::unique_ptr<capture::FrameGalleryModel> gallery_;
};

// The banner over the editor while capture is paused for lack of disk space.
class LowDiskBanner : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The editor's overlays make the low-disk banner.")
  Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString message READ message CONSTANT)
  Q_PROPERTY(QString symbol READ symbol CONSTANT)
  Q_PROPERTY(QString closeHelp READ closeHelp CONSTANT)
  Q_PROPERTY(double maxWidth READ maxWidth CONSTANT)

 public:
  explicit LowDiskBanner(base::Observable<bool>& lowDiskShedActive, QObject* parent = nullptr);
  bool shown() const { return model_.visible.value(); }
  QString title() const { return QString::fromUtf8(capture::LowDiskCaptureBannerModel::kTitle); }
  QString message() const { return QString::fromStdString(capture::LowDiskCaptureBannerModel::message()); }
  QString symbol() const { return QString::fromUtf8(capture::LowDiskCaptureBannerModel::kSymbol); }
  QString closeHelp() const { return QString::fromUtf8(capture::LowDiskCaptureBannerModel::kCloseHelp); }
  double maxWidth() const { return capture::LowDiskCaptureBannerModel::kMaxWidth; }
  Q_INVOKABLE void dismiss() { model_.dismiss(); }

 signals:
  void shownChanged();

 private:
  capture::LowDiskCaptureBannerModel model_;
  base::Subscription subscription_;
};

}  // namespace quarnel::ui::qt
