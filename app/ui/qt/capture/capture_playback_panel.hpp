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
#include <map>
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
  Q_PROPERTY(bool hasVideo READ hasVideo CONSTANT)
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
  // The frames tab's gallery: its count, stepping, slider, the selected image and its zoom.
  Q_PROPERTY(QString frameCountText READ frameCountText CONSTANT)
  Q_PROPERTY(bool showsNoFramesText READ showsNoFramesText CONSTANT)
  Q_PROPERTY(bool showsSlider READ showsSlider CONSTANT)
  Q_PROPERTY(int sliderMaximum READ sliderMaximum CONSTANT)
  Q_PROPERTY(bool canGoPrevious READ canGoPrevious NOTIFY frameChanged)
  Q_PROPERTY(bool canGoNext READ canGoNext NOTIFY frameChanged)
  Q_PROPERTY(bool hasSelectedFrame READ hasSelectedFrame NOTIFY frameChanged)
  Q_PROPERTY(bool hasImage READ hasImage NOTIFY frameChanged)
  Q_PROPERTY(QString sizeText READ sizeText NOTIFY frameChanged)
  Q_PROPERTY(double zoomScale READ zoomScale NOTIFY zoomChanged)
  Q_PROPERTY(QString zoomText READ zoomText NOTIFY zoomChanged)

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
  // The record names a video (never asks the disk).
  bool hasVideo() const { return capture::hasVideo(playback_.session()); }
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
  // Where the selected frame shows in the video; -1 without a video. Choosing a frame never
  // moves the player: it plays from its own controls.
  double selectedFrameVideoSeconds() const;
  QString frameCountText() const { return QString::fromStdString(gallery_->countText()); }
  bool showsNoFramesText() const { return gallery_->showsNoFramesText(); }
  bool showsSlider() const { return gallery_->showsSlider(); }
  int sliderMaximum() const { return gallery_->sliderMaximum(); }
  bool canGoPrevious() const { return gallery_->canGoPrevious(); }
  bool canGoNext() const { return gallery_->canGoNext(); }
  bool hasSelectedFrame() const { return gallery_->selectedFrame() != nullptr; }
  // The selected frame's file read as an image: false when it is missing or unreadable.
  bool hasImage() const { return gallery_->currentImage().has_value(); }
  QString sizeText() const { return QString::fromStdString(gallery_->sizeText()); }
  double zoomScale() const { return gallery_->zoomScale(); }
  QString zoomText() const { return QString::fromStdString(gallery_->zoomText()); }

  // A gallery row's thumbnail as an image URL, made from its file the first time the row asks
  // and kept for the gallery's life; "" when the file gives none (the row draws its placeholder).
  Q_INVOKABLE QString thumbnail(int index);
  Q_INVOKABLE void zoomIn();
  Q_INVOKABLE void zoomOut();
  Q_INVOKABLE void resetZoom();
  // A pinch's magnification as it is, not times the zoom it began at.
  Q_INVOKABLE void pinch(double magnification);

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
  // The gallery's zoom.
  void zoomChanged();
  // The gallery's selection moved after it came on screen: the list centres the row.
  void scrollToFrame(int index);

 private:
  // The frames tab's gallery lives while the tab shows: each visit starts with an empty
  // thumbnail cache and zoom 1.
  void openGallery();
  // The tab changed from `previous`: a gallery opened when the frames tab comes.
  void tabMoved(capture::PlaybackTab previous);
  capture::CapturePlaybackModel playback_;
  std::unique_ptr<capture::FrameGalleryModel> gallery_;
  // The gallery's thumbnails as the rows read them, encoded once per gallery.
  std::map<int, QString> thumbnailUrls_;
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
  Q_PROPERTY(double topPadding READ topPadding CONSTANT)
  Q_PROPERTY(double shadowOpacity READ shadowOpacity CONSTANT)
  Q_PROPERTY(double shadowRadius READ shadowRadius CONSTANT)
  Q_PROPERTY(double shadowOffsetY READ shadowOffsetY CONSTANT)
  Q_PROPERTY(double closePressedOpacity READ closePressedOpacity CONSTANT)

 public:
  explicit LowDiskBanner(base::Observable<bool>& lowDiskShedActive, QObject* parent = nullptr);
  bool shown() const { return shown_; }
  QString title() const { return QString::fromUtf8(capture::LowDiskCaptureBannerModel::kTitle); }
  QString message() const { return QString::fromStdString(capture::LowDiskCaptureBannerModel::message()); }
  QString symbol() const { return QString::fromUtf8(capture::LowDiskCaptureBannerModel::kSymbol); }
  QString closeHelp() const { return QString::fromUtf8(capture::LowDiskCaptureBannerModel::kCloseHelp); }
  double maxWidth() const { return capture::LowDiskCaptureBannerModel::kMaxWidth; }
  double topPadding() const { return capture::LowDiskCaptureBannerModel::kTopPadding; }
  double shadowOpacity() const { return capture::LowDiskCaptureBannerModel::kShadowOpacity; }
  double shadowRadius() const { return capture::LowDiskCaptureBannerModel::kShadowRadius; }
  double shadowOffsetY() const { return capture::LowDiskCaptureBannerModel::kShadowOffsetY; }
  double closePressedOpacity() const { return capture::LowDiskCaptureBannerModel::kClosePressedOpacity; }
  Q_INVOKABLE void dismiss() { model_.dismiss(); }

 signals:
  void shownChanged();

 private:
  capture::LowDiskCaptureBannerModel model_;
  // What the view was last told; it follows the model on the main loop.
  bool shown_ = false;
  base::Subscription subscription_;
};

}  // namespace quarnel::ui::qt
