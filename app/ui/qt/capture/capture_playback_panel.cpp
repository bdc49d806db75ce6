/*
 * Turns the state of the playback and gallery models into strings, numbers and row lists for QML,
 * and QML's calls into model calls. Actions change a model first and emit the matching signal
 * after, so bindings that re-read at once get the new state. The playback model holds the session
 * and the open tab, while the gallery is replaced each time the frames tab is entered, which
 * tabMoved() decides. The low-disk banner at the end follows a flag set on another thread and
 * passes each change through the event queue.
 */
#include "app/ui/qt/capture/capture_playback_panel.hpp"

#include <QBuffer>
#include <QImage>
#include <QUrl>

#include "app/ui/qt/history/history_panels.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

namespace quarnel::ui::qt {

namespace {


// Gray leaves the switch by break; with no default label, a compiler can warn when a new colour is
// added without a case.
std::string_view colourName(capture::StatusColor colour) {
  switch (colour) {
    case capture::StatusColor::blue: return "blue";
    case capture::StatusColor::green: return "green";
    case capture::StatusColor::red: return "red";
    case capture::StatusColor::orange: return "orange";
    case capture::StatusColor::gray: break;
  }
  return "gray";
}

}  // namespace

// The gallery is made here, whatever tab is open, because the getters and the frame and zoom calls
// use gallery_ without a null check. playback_ is declared before gallery_, so it is built first
// and destroyed last.
CapturePlaybackPanel::CapturePlaybackPanel(capture::CaptureSession session, std::filesystem::path projectPath,
                                           std::function<void()> onClose, QObject* parent)
    : QObject(parent), playback_(std::move(session), std::move(projectPath), std::move(onClose)) {
  openGallery();
  playback_.setupPlayer();
}

void CapturePlaybackPanel::openGallery() {
  gallery_ = std::make_unique<capture::FrameGalleryModel>(playback_.session(), playback_.sessionFolder(),
                                                          playback_.selectedFrameIndex);
  gallery_->scrollToRow = [this](int index) { emit scrollToFrame(index); };
  // Keys are row numbers and the cached URLs belong to the replaced gallery, so thumbnails are
  // encoded again as rows ask.
  thumbnailUrls_.clear();
}

void CapturePlaybackPanel::tabMoved(capture::PlaybackTab previous) {
  // selectedTab already holds the new tab here, so callers save the old one before they touch the
  // model. Going from timeline to frames opens a new gallery at zoom 1; choosing frames while on
  // frames keeps the gallery, its zoom and its thumbnails.
  const bool entersGallery = playback_.selectedTab == capture::PlaybackTab::frames && previous != capture::PlaybackTab::frames;
  if (entersGallery) {
    openGallery();
    emit zoomChanged();
  }
  emit tabChanged();
  emit frameChanged();
}

CapturePlaybackPanel::~CapturePlaybackPanel() { playback_.teardownPlayer(); }

QString CapturePlaybackPanel::testName() const { return QString::fromStdString(playback_.session().testName); }
QString CapturePlaybackPanel::statusText() const {
  return QString::fromStdString(capture::sessionStatusText(playback_.session().finalStatus));
}
QString CapturePlaybackPanel::statusColour() const {
  return systemColour(colourName(capture::sessionStatusColor(playback_.session().finalStatus)));
}
QString CapturePlaybackPanel::durationText() const {
  return QString::fromStdString(capture::durationText(playback_.session(), base::Date::clock::now()));
}
QString CapturePlaybackPanel::framesText() const { return QString::fromStdString(capture::framesText(playback_.session())); }

QString CapturePlaybackPanel::selectedTab() const { return qs(capture::rawString(playback_.selectedTab)); }

QVariantList CapturePlaybackPanel::frames() const {
  std::vector<CapturedFrameRow> list;
  const auto folder = playback_.sessionFolder();
  for (const auto& frame : playback_.session().frames) {
    auto& row = list.emplace_back();
    row.image = QUrl::fromLocalFile(QString::fromStdString((folder / frame.imageFileName).string())).toString();
    // stepIndex counts from 0: index 0 with the title Tap reads "Step 1: Tap". The title goes in
    // last, so a %1 inside it is left as it is.
    row.title = QStringLiteral("Step %1: %2").arg(frame.stepIndex + 1).arg(QString::fromStdString(frame.stepTitle));
    row.stepTitle = QString::fromStdString(frame.stepTitle);
    row.stepNumber = QStringLiteral("Step %1").arg(frame.stepIndex + 1);
    row.description = QString::fromStdString(frame.stepDescription);
    row.status = qs(capture::rawString(frame.status));
    row.colour = systemColour(colourName(capture::frameStatusColor(frame.status)));
    row.time = QString::fromStdString(capture::wallClockTime(frame.timestamp));
  }
  return rowList(list);
}

QString CapturePlaybackPanel::frameBarTitle() const { return QString::fromStdString(gallery_->frameBarTitle()); }
QString CapturePlaybackPanel::positionText() const { return QString::fromStdString(gallery_->positionText()); }

QString CapturePlaybackPanel::videoState() const {
  switch (playback_.videoState()) {
    case capture::CapturePlaybackModel::VideoState::noVideo: return QStringLiteral("noVideo");
    case capture::CapturePlaybackModel::VideoState::preparing: return QStringLiteral("preparing");
    case capture::CapturePlaybackModel::VideoState::ready: break;
  }
  return QStringLiteral("ready");
}

double CapturePlaybackPanel::videoSeconds() const {
  const auto& plan = playback_.plan();
  return plan ? plan->durationSeconds() : 0;
}

QVariantList CapturePlaybackPanel::videoPieces() const {
  std::vector<VideoPieceRow> list;
  if (const auto& plan = playback_.plan())
    for (const auto& piece : plan->pieces) {
      auto& row = list.emplace_back();
      row.source = QUrl::fromLocalFile(QString::fromStdString(piece.file.string())).toString();
      row.start = piece.startSeconds;
      row.end = piece.endSeconds;
    }
  return rowList(list);
}

QVariantList CapturePlaybackPanel::speeds() const {
  QVariantList list;
  for (const auto& speed : capture::kPlaybackSpeeds)
    list.push_back(QVariantMap{{"value", QString::number(speed.rate)}, {"label", QString::fromUtf8(speed.label)}});
  return list;
}

double CapturePlaybackPanel::selectedFrameVideoSeconds() const {
  // 0 is a valid moment, the start of the video, so -1 stands for having none.
  return playback_.frameVideoSeconds(playback_.selectedFrameIndex).value_or(-1);
}

void CapturePlaybackPanel::playerStatusChanged(bool readyToPlay) {
  playback_.playerItemStatusChanged(readyToPlay);
  emit videoChanged();
}

void CapturePlaybackPanel::applySpeed(double speed) {
  playback_.applySpeed(static_cast<float>(speed));
  emit videoChanged();
}

void CapturePlaybackPanel::selectTab(const QString& tab) {
  // A name that matches none of the three tabs changes nothing and emits nothing; picking the open
  // tab again still reaches tabMoved(), which then only emits.
  for (auto candidate : {capture::PlaybackTab::video, capture::PlaybackTab::frames, capture::PlaybackTab::timeline})
    if (tab == qs(capture::rawString(candidate))) {
      const auto previous = playback_.selectedTab;
      playback_.selectedTab = candidate;
      tabMoved(previous);
    }
}

void CapturePlaybackPanel::selectFrame(int index) {
  gallery_->select(index);
  emit frameChanged();
}

void CapturePlaybackPanel::previousFrame() {
  gallery_->previous();
  emit frameChanged();
}

void CapturePlaybackPanel::nextFrame() {
  gallery_->next();
  emit frameChanged();
}

void CapturePlaybackPanel::selectTimelineRow(int position) {
  // The gallery opens on the row's frame, afresh as every visit of the tab does; the player
  // stays where it is.
  const auto previous = playback_.selectedTab;
  playback_.selectTimelineRow(position);
  tabMoved(previous);
}

void CapturePlaybackPanel::viewFramesInstead() {
  const auto previous = playback_.selectedTab;
  playback_.viewFramesInstead();
  tabMoved(previous);
  emit videoChanged();
}

QString CapturePlaybackPanel::thumbnail(int index) {
  // Must come before the cast below: -1 as a std::size_t would become the largest index.
  if (index < 0) return {};
  if (auto known = thumbnailUrls_.find(index); known != thumbnailUrls_.end()) return known->second;
  auto image = gallery_->thumbnail(static_cast<std::size_t>(index));
  if (!image || image->pixels.type() != CV_8UC4) return {};
  // The pixels are 8-bit BGRA, which is ARGB32 in memory on this byte order.
  const QImage wrapped(image->pixels.data, image->pixels.cols, image->pixels.rows,
                       static_cast<qsizetype>(image->pixels.step), QImage::Format_ARGB32);
  // wrapped borrows the pixels without copying them, so image must stay alive until save() is
  // done; the row step is passed along because rows may be padded.
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  // A failure returns before the cache is filled, so the next request for the row tries again.
  if (!wrapped.save(&buffer, "PNG")) return {};
  auto url = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
  thumbnailUrls_.emplace(index, url);
  return url;
}

void CapturePlaybackPanel::zoomIn() {
  gallery_->zoomIn();
  emit zoomChanged();
}

void CapturePlaybackPanel::zoomOut() {
  gallery_->zoomOut();
  emit zoomChanged();
}

void CapturePlaybackPanel::resetZoom() {
  gallery_->resetZoom();
  emit zoomChanged();
}

void CapturePlaybackPanel::pinch(double magnification) {
  gallery_->pinch(magnification);
  emit zoomChanged();
}

// model_ must be declared before shown_, whose first value is read from it. After that shown_
// changes only in the queued call, so right after a dismiss() shown() still gives the old value
// until the event loop runs.
LowDiskBanner::LowDiskBanner(base::Observable<bool>& lowDiskShedActive, QObject* parent)
    : QObject(parent), model_(lowDiskShedActive), shown_(model_.visible.value()) {
  // The capture loop sets the flag on its own thread; the view hears of it on the main loop.
  // Each change reaches the view with its own value, in order, so that a quick end and start of
  // an episode is seen as both.
  subscription_ = model_.visible.subscribe([this](bool shown) {
    // Passing this as the context runs the call on the banner's thread, and drops it if the banner
    // is destroyed while the call waits.
    QMetaObject::invokeMethod(
        this,
        [this, shown] {
          shown_ = shown;
          emit shownChanged();
        },
        Qt::QueuedConnection);
  });
}

}  // namespace quarnel::ui::qt
