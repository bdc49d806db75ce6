/*
 * Turns the preview pane's state and frames into what QML draws, and passes the tester's picks,
 * pointer moves and keys back to the connection, injection and overlay objects. A frame goes from
 * the pane's `shownFrame` to `showFrame`, is decoded and scaled on the decoder, returns through
 * the main executor to `frameDecoded`, and lands in the store that the image provider reads. The
 * panels go another way: a change raises `panelsChanged`, and the row functions build their row
 * again from current values when read. A generation counter keeps a decode begun before a clear
 * from refilling the display.
 */
#include "app/ui/qt/preview/device_preview_model.hpp"

#include "app/platform/platform_configuration_service.hpp"

#include <QBuffer>
#include <QColor>
#include <QImageReader>
#include <algorithm>

#include "app/exploration/authoring_session.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/platform/simulator_discovery_service.hpp"
#include "app/shell/minimum_requirements.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

namespace quarnel::ui::qt {

namespace {

// The names are plain strings QML receives, so a renamed one must change there too.
QString circleName(preview::StatusCircle circle) {
  switch (circle) {
    case preview::StatusCircle::orange: return QStringLiteral("orange");
    case preview::StatusCircle::green: return QStringLiteral("green");
    case preview::StatusCircle::gray: return QStringLiteral("gray");
  }
  // Reached just for a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new circle is left out.
  return {};
}

// `shows` is set here and not by the callers, so a row that came through this function is one to
// draw, and one left unfilled is not marked as shown.
PreviewButtonRow buttonRow(const preview::MainButton& button) {
  PreviewButtonRow row;
  row.shows = true;
  row.label = qs(button.label);
  row.spinner = button.showsSpinner;
  row.orange = button.orange;
  row.enabled = button.enabled;
  return row;
}

// An empty `inUse` text stands for "nobody holds it", since the optional does not cross into QML.
QVariantList pickerRows(const std::vector<preview::PickerRow>& rows) {
  std::vector<PickerRowView> views;
  for (const auto& row : rows) {
    // The reference holds until the next `emplace_back`, which may move the vector's items, so it
    // stays within one turn of the loop.
    PickerRowView& view = views.emplace_back();
    view.tag = qs(row.tag);
    view.text = qs(row.text);
    view.inUse = row.inUse ? qs(*row.inUse) : QString();
  }
  return rowList(views);
}

// The status row and button of a selected candidate; `hasStatus` false draws neither.
template <class Section>
void putStatus(Section& section, const std::optional<preview::CandidateStatus>& status) {
  section.hasStatus = status.has_value();
  // Without a status the circle, texts and button keep the values the section came with, so QML
  // must look at `hasStatus` before it reads them.
  if (!status) return;
  section.circle = circleName(status->circle);
  section.statusText = qs(status->text);
  section.statusInUse = status->inUse;
  section.button = buttonRow(status->button);
}

// The length comes from the view, so the text needs no terminating null.
QString sv(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

// Called on the main loop while Qt Quick may ask the provider for an image from another thread,
// hence the lock that `image` takes too.
void PreviewFrameStore::set(QImage image) {
  std::lock_guard lock(mutex_);
  image_ = std::move(image);
}

// Returns a copy that shares its pixels with the stored image, so the lock is held for a reference
// count and not for a copy of the frame. A later `set` leaves the returned image as it was.
QImage PreviewFrameStore::image() const {
  std::lock_guard lock(mutex_);
  return image_;
}

PreviewImageProvider::PreviewImageProvider(std::shared_ptr<PreviewFrameStore> store)
    : QQuickImageProvider(QQuickImageProvider::Image), store_(std::move(store)) {}

// The id is ignored: the store holds one image, and the number in the URL is there to make each
// URL differ.
QImage PreviewImageProvider::requestImage(const QString&, QSize* size, const QSize& requestedSize) {
  QImage image = store_->image();
  // Qt expects the image's own size here, so it is taken before any scaling.
  if (size) *size = image.size();
  // An invalid requested size means that QML set none. With one, the proportions are kept: a 400
  // by 800 image asked for at 200 by 200 comes back as 100 by 200.
  if (!image.isNull() && requestedSize.isValid() && requestedSize != image.size())
    return image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return image;
}

// Raw pixels win over encoded bytes when a frame has both. An invalid `fit`, as a default QSize
// is, asks for the frame at its own size; a valid one can shrink the image but does not enlarge
// it. The result is null when the frame has neither usable pixels nor bytes that decode.
QImage previewFrameImage(const injection::PreviewFrame& frame, QSize fit) {
  QImage image;
  const bool shrinks = fit.isValid();
  if (frame.pixels && frame.pixels->width > 0 && frame.pixels->height > 0) {
    const auto& pixels = *frame.pixels;
    // B, G, R, A bytes are Qt's 32-bit pixels on a little-endian machine, and a device's screen
    // is opaque: read as RGB32, the software renderer draws the image as it is instead of
    // converting it to a pixmap of its own (a second copy of every frame shown).
    // The buffer is shared read-only with the stream's other readers: a frame kept at its own
    // size is the stream's buffer itself, held for as long as Qt holds the image.
    if (shrinks && (pixels.width > fit.width() || pixels.height > fit.height())) {
      // This wrapper copies nothing and owns nothing, which is enough because `frame` keeps the
      // pixels alive for the call and `scaled` gives back an image with memory of its own.
      const QImage shared(pixels.bgra.data(), pixels.width, pixels.height,
                          static_cast<qsizetype>(pixels.bytesPerRow()), QImage::Format_RGB32);
      return shared.scaled(fit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    // A QImage over foreign memory does not own it. This heap copy of the reference goes along as
    // the cleanup argument, and Qt hands it to the lambda when the last image sharing the data is
    // gone. Without it the pixels could be freed while the image is still drawn.
    auto* held = new platform::direct_stream::PixelBufferRef(frame.pixels);
    return QImage(
        pixels.bgra.data(), pixels.width, pixels.height, static_cast<qsizetype>(pixels.bytesPerRow()),
        QImage::Format_RGB32, [](void* info) { delete static_cast<platform::direct_stream::PixelBufferRef*>(info); },
        held);
  } else if (!frame.encoded.empty()) {
    // Bytes in no format Qt can read give a null image, which the checks below pass through to the
    // caller.
    image = QImage::fromData(frame.encoded.data(), static_cast<int>(frame.encoded.size()));
  }
  // Either side being too long is enough to shrink. With a `fit` of 400 by 800, a 300 by 1000
  // image becomes 240 by 800.
  if (!image.isNull() && shrinks && (image.width() > fit.width() || image.height() > fit.height()))
    image = image.scaled(fit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  // The form the software renderer draws without a copy of its own.
  if (!image.isNull())
    image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  return image;
}

// The pixel test matches the one in `previewFrameImage`, so both functions choose the same source
// for a frame. An invalid size, for which `isEmpty` is true, means that there are no bytes or that
// the header could not be read.
QSize previewFrameSize(const injection::PreviewFrame& frame) {
  if (frame.pixels && frame.pixels->width > 0 && frame.pixels->height > 0)
    return QSize(frame.pixels->width, frame.pixels->height);
  if (frame.encoded.empty()) return {};
  // `fromRawData` does not copy: the array points into the frame, which therefore has to outlive
  // the buffer and the reader. Both end with this call.
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(frame.encoded.data()),
                                             static_cast<qsizetype>(frame.encoded.size()));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  // Reads the size from the header where the format allows it, without decoding the picture.
  return QImageReader(&buffer).size();
}

// `overlay_` is built from `deps_`, so `deps_` has to be declared before it in the class: members
// are initialised in the order of their declaration, not of this list.
DevicePreviewModel::DevicePreviewModel(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      deps_(std::move(dependencies)),
      overlay_(deps_.injections, deps_.injector, deps_.clock) {
  auto& mode = *deps_.injectionMode;
  pane_ = std::make_unique<preview::DevicePreviewPane>(
      deps_.main, preview::DevicePreviewPane::Sources{deps_.analysis.image, deps_.analysis.connected, mode.isAgentReady,
                                                      mode.isReconnecting, deps_.connection.connectionPhase});
  subscriptions_.push_back(pane_->shownFrame.subscribe([this](const injection::PreviewFrameRef& frame) { showFrame(frame); }));
  subscriptions_.push_back(pane_->content.subscribe([this](preview::PaneContent content) { contentMoved(content); }));
  // A live frame that changes while shown is drawn afresh.
  subscriptions_.push_back(deps_.analysis.image.subscribe([this](const injection::PreviewFrameRef& frame) {
    // The comparison skips live frames that the pane is not showing, for example while it holds on
    // to another frame.
    if (frame && pane_->shownFrame.value() == frame) showFrame(frame);
  }));
  // The injection mode follows the device: a connected preview brings the agent up.
  subscriptions_.push_back(deps_.analysis.connected.subscribe([this](bool connected) {
    // The agent is dropped as soon as the preview disconnects, the counterpart of bringing it up.
    if (connected) deps_.injectionMode->autoConnect();
    else deps_.injectionMode->disconnect();
  }));
  // One signal serves all these values because `status` and `quickConnect` read everything afresh;
  // the new value itself is not needed.
  auto panels = [this](const auto&) { emit panelsChanged(); };
  subscriptions_.push_back(mode.agentStatus.subscribe(panels));
  subscriptions_.push_back(mode.isWaitingForUnlock.subscribe(panels));
  auto& vm = deps_.connection;
  subscriptions_.push_back(vm.connectionPhase.subscribe(panels));
  subscriptions_.push_back(vm.selectedAVDName.subscribe(panels));
  subscriptions_.push_back(vm.selectedPlatform.subscribe(panels));
  subscriptions_.push_back(vm.runningAVDNames.subscribe(panels));
  subscriptions_.push_back(vm.emulatorHolders.subscribe(panels));
  // The emulator manager publishes from the device queue: redraw on the main loop.
  auto later = [this, alive = lifetime_.watch()](const auto&) {
    // `alive` is tested inside the posted task, on the main loop, because the model may be
    // destroyed between the post and the run.
    deps_.main.post([this, alive] {
      if (alive) emit panelsChanged();
    });
  };
  subscriptions_.push_back(deps_.emulators.availableAVDs.subscribe(later));
  subscriptions_.push_back(deps_.emulators.lastError.subscribe(later));
  // The iOS half: the simulator service publishes from the device queue too; the device
  // service's state reaches the panel through the connection model's mirrors.
  subscriptions_.push_back(deps_.simulators.availableSimulators.subscribe(later));
  subscriptions_.push_back(vm.isiPhoneMirroringEnabled.subscribe(panels));
  subscriptions_.push_back(vm.selectedSimulatorUDID.subscribe(panels));
  subscriptions_.push_back(vm.selectedDeviceUDID.subscribe(panels));
  subscriptions_.push_back(vm.simulatorHolders.subscribe(panels));
  subscriptions_.push_back(vm.deviceHolders.subscribe(panels));
  subscriptions_.push_back(vm.discoveredDevices.subscribe(panels));
  subscriptions_.push_back(vm.deviceError.subscribe(panels));
  // Requirements, authoring and app settling are optional parts: a null pointer leaves out the
  // subscriptions and whatever they would drive.
  if (auto* requirements = deps_.requirements) {
    subscriptions_.push_back(requirements->statuses().subscribe(panels));
    subscriptions_.push_back(requirements->isInstallingCommandLineTools().subscribe(panels));
  }
  // The panel stays on screen through a switch to iOS: its banner needs a check all the same.
  subscriptions_.push_back(vm.selectedPlatform.subscribe([this](platform::TargetPlatform platform) {
    if (platform == platform::TargetPlatform::iOS && pane_->content.value() == preview::PaneContent::quickConnect)
      refreshRequirements();
  }));
  // An authoring session drives the device as a run does: the tester's input must not cross it.
  if (auto* tracker = deps_.authoring) {
    // The count as it stands is read first, so a session already active when the model is made
    // blocks input from the start.
    isAuthoring_ = tracker->activeSessionCount.value() > 0;
    subscriptions_.push_back(tracker->activeSessionCount.subscribe([this](std::int64_t count) {
      // What matters is the step between none and some. A count going 0, 1, 2, 1, 0 calls
      // `runningMoved` twice: at the first 1 and at the last 0.
      if ((count > 0) == isAuthoring_) return;
      isAuthoring_ = count > 0;
      runningMoved();
    }));
  }
  if (auto* settling = deps_.appSettling)
    subscriptions_.push_back(settling->isPrompting.subscribe([this](bool) { emit appIdentifierPromptChanged(); }));
  // Shown: the window's authoring and agent exploration find the engine through the pane, and
  // find none once the pane is gone.
  deps_.configuration.currentCommandCenterProvider = [alive = lifetime_.watch(),
                                                      commandCenter = deps_.commandCenter]() -> automation::AutomationCommandCenter* {
    // The configuration can keep this function longer than the model lives, so it captures the
    // watch and the callback and not `this`.
    return alive && commandCenter ? commandCenter() : nullptr;
  };
  // Covers a preview that was connected before the subscriptions above were made.
  if (deps_.analysis.connected.value()) deps_.injectionMode->autoConnect();
  overlay_.enabled = inputEnabled();
  // A quick-connect panel that is already the content at this point needs its lists filled too, so
  // the handler is called by hand.
  if (pane_->content.value() == preview::PaneContent::quickConnect) contentMoved(preview::PaneContent::quickConnect);
}

// The decoder is ended in the body, before any member is destroyed, because its task reaches
// `decoding_` and `deps_` through `this`.
DevicePreviewModel::~DevicePreviewModel() {
  decoder_.reset();  // a decode in progress finishes; its answer finds the model gone
}

// Either clears the display, for a null frame or with no pane on screen, or leaves the frame in
// the single waiting slot for the decoder. A frame still waiting there is overwritten, so a slow
// decoder skips frames instead of falling behind.
void DevicePreviewModel::showFrame(const injection::PreviewFrameRef& frame) {
  // No pane on screen: nothing is decoded, and what was drawn goes.
  if (!frame || showingPanes_ == 0) {
    // Marks decodes in progress as outdated. One begun under generation 4 finds 5 in
    // `frameDecoded` and is dropped; without this it would bring the old picture back after the
    // clear.
    ++clearGeneration_;
    {
      std::lock_guard lock(decoding_->mutex);
      decoding_->waiting.reset();
    }
    // An empty image under the new generation passes the check in `frameDecoded` and clears the
    // store. With no pane on screen this happens once: `hasFrame_` is false afterwards, so further
    // frames raise no signals.
    if (!frame || hasFrame_) frameDecoded(clearGeneration_, {}, {});
    return;
  }
  std::lock_guard lock(decoding_->mutex);
  // Frame and generation are written under one lock, so the decoder cannot pair a frame with
  // another's generation. If B and then C arrive while A is being decoded, C replaces B and is
  // decoded next.
  decoding_->waiting = frame;
  decoding_->waitingGeneration = clearGeneration_;
  if (decoding_->busy) return;  // the running decode takes it next
  // Set before the post, so that at most one decode task exists at a time.
  decoding_->busy = true;
  decoder_->post([this, alive = lifetime_.watch()] {
    // Runs on the decoder: the newest waiting frame, until none waits.
    for (;;) {
      injection::PreviewFrameRef frame;
      unsigned generation = 0;
      {
        std::lock_guard lock(decoding_->mutex);
        frame = std::exchange(decoding_->waiting, nullptr);
        generation = decoding_->waitingGeneration;
        if (!frame) {
          // Cleared under the same lock that found the slot empty. Were the lock released in
          // between, `showFrame` could leave a frame, see `busy` still set and post nothing, and
          // that frame would wait until another came.
          decoding_->busy = false;
          return;
        }
      }
      // The size first, so that the frame is scaled straight from its pixels.
      QSize size = previewFrameSize(*frame);
      QImage image;
      if (size.isEmpty()) {
        // Decoded here without a `fit`, as the display size cannot be worked out before the
        // frame's size is known.
        image = previewFrameImage(*frame);  // a header that could not be read: decoded whole
        size = image.size();
      }
      // A frame that cannot be read is skipped, and the picture drawn before it stays.
      if (size.isEmpty()) continue;
      // The frame is never shown beyond this square, so the scaled image is enough for it.
      preview::PointSize source{static_cast<double>(size.width()), static_cast<double>(size.height())};
      // `source` is the frame's full size, not the scaled one, and travels with the image so that
      // `frameDecoded` can work out the same display size.
      auto display = preview::displayedSize(source, preview::PaneLooks::previewSize);
      // Drawn at twice the shown size, so a high-density screen stays sharp.
      QSize fit(static_cast<int>(display.width * 2 + 0.5), static_cast<int>(display.height * 2 + 0.5));
      // The image is null here unless the header could not be read, so the usual path decodes and
      // scales in one call. The other branches reuse the picture already decoded and shrink it if
      // it exceeds `fit`.
      image = image.isNull() ? previewFrameImage(*frame, fit)
                             : image.width() > fit.width() || image.height() > fit.height()
                                   ? image.scaled(fit, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                   : image;
      if (image.isNull()) continue;
      // The image is moved into the task and from there into `frameDecoded`, hence `mutable`: a
      // captured value is otherwise const and would be copied.
      deps_.main.post([this, alive, generation, image = std::move(image), source]() mutable {
        if (alive) frameDecoded(generation, std::move(image), source);
      });
    }
  });
}

// Runs on the main loop, either from the decoder's posted task or straight from `showFrame` with a
// null image, which clears the display.
void DevicePreviewModel::frameDecoded(unsigned generation, QImage image, preview::PointSize source) {
  if (generation != clearGeneration_) return;  // begun before the display was cleared
  hasFrame_ = !image.isNull();
  source_ = source;
  fitDisplay();
  // The new image is stored before the number moves and the signal goes out, since QML answers the
  // signal by asking for the new URL and must find this frame behind it.
  store_->set(std::move(image));
  ++frameNumber_;
  emit frameChanged();
  // The veil is laid out over `display_`, which may have changed with the frame's proportions.
  emit veilChanged();
}

void DevicePreviewModel::fitDisplay() { display_ = preview::displayedSize(source_, preview::PaneLooks::previewSize); }

// Panes are counted, so one may appear before another has gone without the frame being cleared.
// The count stops at zero, so an extra "hidden" does not swallow the next "shown".
void DevicePreviewModel::paneShowing(bool showing) {
  const int before = showingPanes_;
  showingPanes_ = std::max(0, showingPanes_ + (showing ? 1 : -1));
  // Goes on just when the count crosses zero: 0 to 1 and 1 to 0 pass, 1 to 2 returns here.
  if ((before == 0) == (showingPanes_ == 0)) return;
  // The first pane draws the frame the pane shows now; after the last, none is kept.
  showFrame(showingPanes_ > 0 ? pane_->shownFrame.value() : nullptr);
}

// Input is settled before the signal, so whatever QML does on `contentChanged` meets an overlay
// already in its new state. A press under way is cancelled once input is off.
void DevicePreviewModel::contentMoved(preview::PaneContent content) {
  overlay_.enabled = inputEnabled();
  if (!overlay_.enabled) overlay_.pointerCancelled();
  // The quick-connect panel fills its lists each time it comes on screen, and on iOS checks
  // the Xcode tools its banner tells of.
  if (content == preview::PaneContent::quickConnect) {
    refreshDeviceLists();
    if (deps_.connection.selectedPlatform.value() == platform::TargetPlatform::iOS) refreshRequirements();
  }
  emit contentChanged();
}

// The strings are what QML compares against; note that `statusPanel` goes out as "status".
QString DevicePreviewModel::content() const {
  switch (pane_->content.value()) {
    case preview::PaneContent::live: return QStringLiteral("live");
    case preview::PaneContent::lastFrame: return QStringLiteral("lastFrame");
    case preview::PaneContent::statusPanel: return QStringLiteral("status");
    case preview::PaneContent::quickConnect: return QStringLiteral("quickConnect");
  }
  return {};
}

QString DevicePreviewModel::frameSource() const {
  if (!hasFrame_) return {};
  // QML keys its images by URL, so an unchanged URL would not be loaded again. The number makes
  // each one new, and the provider has to be registered with the engine under the name
  // `devicepreview`.
  return QStringLiteral("image://devicepreview/%1").arg(frameNumber_);
}

QString DevicePreviewModel::platform() const {
  return deps_.connection.selectedPlatform.value() == platform::TargetPlatform::iOS ? QStringLiteral("iOS")
                                                                                   : QStringLiteral("android");
}

double DevicePreviewModel::cornerRadius() const {
  return preview::PaneLooks::cornerRadius(deps_.connection.selectedPlatform.value());
}

// The overlay keeps its own copy of this answer in `enabled`, so whatever changes one of the two
// conditions has to assign it again, as `contentMoved` and `runningMoved` do.
bool DevicePreviewModel::inputEnabled() const {
  return pane_->content.value() == preview::PaneContent::live && !isTestRunning();
}

void DevicePreviewModel::setTestRunning(bool running) {
  if (running == isTestRunning_) return;
  isTestRunning_ = running;
  runningMoved();
}

// Shared by test runs and authoring sessions. `veil` depends on the running state as well, so its
// signal goes out though the frame is the same.
void DevicePreviewModel::runningMoved() {
  overlay_.enabled = inputEnabled();
  if (!overlay_.enabled) overlay_.pointerCancelled();
  emit contentChanged();
  emit veilChanged();
}

void DevicePreviewModel::setRunAction(const std::optional<std::string>& action) {
  auto text = action ? qs(*action) : QString();
  // No action and an empty action both become an empty text, and Qt compares those as equal, so
  // going from one to the other raises no signal.
  if (text == runAction_) return;
  runAction_ = text;
  emit runActionChanged();
}

AppIdentifierPromptRow DevicePreviewModel::appIdentifierPrompt() const {
  using T = preview::AppIdentifierTexts;
  AppIdentifierPromptRow prompt;
  // False as well when there is no settling object; the texts are filled in either case.
  prompt.shown = deps_.appSettling && deps_.appSettling->isPrompting.value();
  prompt.title = qs(T::title);
  prompt.message = qs(T::message);
  prompt.placeholder = qs(T::placeholder);
  prompt.save = qs(T::save);
  prompt.skip = qs(T::skip);
  return prompt;
}

QVariantList DevicePreviewModel::overlays() const {
  // The entry is in the list whether or not the prompt is up; `shown` tells which.
  return {QVariantMap{{"kind", "appIdentifier"}, {"shown", deps_.appSettling && deps_.appSettling->isPrompting.value()}}};
}

void DevicePreviewModel::submitAppIdentifier(const QString& entry) {
  // Without a settling object the entry is dropped silently, and so is a skip.
  if (deps_.appSettling) deps_.appSettling->submit(entry.toStdString());
}

void DevicePreviewModel::skipAppIdentifier() {
  if (deps_.appSettling) deps_.appSettling->skip();
}

// Keeps both rectangles as given; which of them counts is decided in `veil` each time it is read.
// An empty optional takes the earlier rectangle away.
void DevicePreviewModel::setFocus(std::optional<base::NormalizedRect> focusROI,
                                  std::optional<base::NormalizedRect> listBounds) {
  focusROI_ = focusROI;
  listBounds_ = listBounds;
  emit veilChanged();
}

ConnectionStatusRow DevicePreviewModel::status() const {
  const auto& mode = *deps_.injectionMode;
  auto panel = preview::connectionStatusPanel(mode.agentStatus.value(), mode.isWaitingForUnlock.value());
  // Whatever is neither failure nor unlock is shown as a spinner, so a new indicator would appear
  // as one until it gets its own case here.
  QString indicator = panel.indicator == preview::StatusPanel::Indicator::failure ? QStringLiteral("failure")
                      : panel.indicator == preview::StatusPanel::Indicator::unlock ? QStringLiteral("unlock")
                                                                                    : QStringLiteral("spinner");
  QString buttons = panel.buttons == preview::StatusPanel::Buttons::retryAndDisconnect ? QStringLiteral("retry")
                    : panel.buttons == preview::StatusPanel::Buttons::cancel          ? QStringLiteral("cancel")
                                                                                      : QStringLiteral("none");
  ConnectionStatusRow status;
  status.indicator = indicator;
  status.symbol = qs(panel.symbol);
  status.title = qs(panel.title);
  status.subtitle = qs(panel.subtitle);
  status.retryLine = panel.showsRetryLine;
  status.buttons = buttons;
  return status;
}

QuickConnectRow DevicePreviewModel::quickConnect() const {
  const auto& vm = deps_.connection;
  auto platform = vm.selectedPlatform.value();
  auto header = preview::quickConnectHeader(platform, vm.isiPhoneMirroringEnabled.value());
  QuickConnectRow panel;
  panel.symbol = qs(header.symbol);
  panel.title = qs(header.title);
  panel.subtitle = qs(header.subtitle);
  // Not drawn (the panel shows "Retry"), but what a test or a log reports.
  panel.failure = qs(vm.connectionPhase.value().message);
  // On iOS the row ends here: the emulator fields keep their initial values, and QML has to read
  // `ios` instead.
  if (platform != platform::TargetPlatform::android) {
    panel.ios = iosSections();
    return panel;
  }
  // With no check for the Android tools supplied, they count as found.
  preview::EmulatorSectionInputs inputs{
      .toolsFound = deps_.androidToolsFound ? deps_.androidToolsFound() : true,
      .availableAVDs = deps_.emulators.availableAVDNames(),
      .managerHolders = deps_.emulators.claimHolders(),
      .lastError = deps_.emulators.currentError(),
  };
  auto section = preview::emulatorSection(vm, inputs);
  panel.sdkMissing = section.sdkMissing;
  panel.sdkMissingText = qs(std::string(preview::kSdkMissingText));
  panel.sectionTitle = sv(preview::EmulatorSectionTexts::title);
  panel.placeholder = sv(preview::EmulatorSectionTexts::placeholder);
  std::vector<AVDRowView> rows;
  for (const auto& row : section.rows) {
    AVDRowView& view = rows.emplace_back();
    view.name = qs(row.name);
    view.inUse = row.inUse ? qs(*row.inUse) : QString();
  }
  panel.rows = rowList(rows);
  // An empty text means that no emulator is selected; `selectAVD` turns an empty name back into no
  // selection, so the two must agree.
  panel.selected = section.selected ? qs(*section.selected) : QString();
  panel.circle = section.circle ? circleName(*section.circle) : QString();
  panel.statusText = qs(section.statusText);
  panel.statusInUse = section.statusInUse;
  // Without a button the row's `button` stays as it was made, so it is not marked as shown.
  if (section.button) panel.button = buttonRow(*section.button);
  panel.error = section.error ? qs(*section.error) : QString();
  return panel;
}

IOSSectionsRow DevicePreviewModel::iosSections() const {
  using T = preview::IOSSectionTexts;
  const auto& vm = deps_.connection;
  IOSSectionsRow ios;
  ios.mirroring = vm.isiPhoneMirroringEnabled.value();
  ios.mirroringLabel = sv(T::mirroringSwitch);

  if (auto* requirements = deps_.requirements) {
    // An issue is looked for just when requirements exist; with none found, the banner keeps its
    // initial state.
    if (auto issue = preview::xcodeIssue(requirements->statuses().value(), requirements->isInstallingCommandLineTools().value(),
                                         requirements->hostIsMacOS())) {
      ios.banner.shows = true;
      ios.banner.title = qs(issue->title);
      ios.banner.body = qs(issue->body);
      ios.banner.actionLabel = qs(issue->actionLabel);
      ios.banner.actionIcon = qs(issue->actionIcon);
      // An issue can have nothing to press: its title and body are then shown with `hasAction`
      // false.
      ios.banner.hasAction = issue->action != preview::XcodeIssue::Action::none;
    }
  }

  // The rows name holders from the mirrors of the services' maps, read here on the main loop.
  auto simulators = preview::simulatorSection(vm, {deps_.simulators.simulatorList(), vm.simulatorHolders.value()});
  // A reference, because the fields have to land in the returned `ios`; a copy would be filled and
  // lost. The device section below does the same.
  auto& simulator = ios.simulator;
  simulator.title = sv(T::simulatorTitle);
  simulator.placeholder = sv(T::simulatorPlaceholder);
  simulator.runningHeading = sv(T::runningHeading);
  simulator.availableHeading = sv(T::availableHeading);
  simulator.running = pickerRows(simulators.running);
  simulator.available = pickerRows(simulators.available);
  simulator.selected = simulators.selected ? qs(*simulators.selected) : QString();
  // The same helper serves the simulator and the device section, whose types share these field
  // names.
  putStatus(simulator, simulators.status);

  auto devices = preview::deviceSection(vm, {vm.discoveredDevices.value(), vm.deviceHolders.value(), vm.deviceError.value()});
  auto& device = ios.device;
  device.title = sv(T::deviceTitle);
  device.placeholder = sv(T::devicePlaceholder);
  device.rows = pickerRows(devices.rows);
  device.selected = devices.selected ? qs(*devices.selected) : QString();
  device.pairs = devices.pairs;
  device.error = devices.error ? qs(*devices.error) : QString();
  putStatus(device, devices.status);
  return ios;
}

VeilGeometryRow DevicePreviewModel::veil() const {
  // The quick-connect panel has no frame to cover, so the veil stays inactive there even during a
  // run.
  bool active = isTestRunning() && pane_->content.value() != preview::PaneContent::quickConnect;
  auto focus = preview::effectiveFocusRect(isTestRunning(), focusROI_, listBounds_);
  // Laid out in the units of the displayed size, not of the stored image, which may be drawn at
  // twice that size.
  auto geometry = preview::veilGeometry(display_, active, focus);
  VeilGeometryRow veil;
  veil.shows = geometry.showsTargeting;
  veil.active = active;
  veil.arm = geometry.armLength;
  veil.x = geometry.cutout.x;
  veil.y = geometry.cutout.y;
  veil.width = geometry.cutout.width;
  veil.height = geometry.cutout.height;
  veil.radius = geometry.cornerRadius;
  return veil;
}

void DevicePreviewModel::selectPlatform(const QString& platform) {
  // Any text but exactly "iOS" selects Android, matching the two names that `platform` hands out.
  auto chosen = platform == QStringLiteral("iOS") ? platform::TargetPlatform::iOS : platform::TargetPlatform::android;
  deps_.connection.selectPlatform(chosen);
}

void DevicePreviewModel::syncPickerPlatform() { deps_.connection.syncSelectedPlatform(); }

void DevicePreviewModel::selectAVD(const QString& name) {
  // An empty name clears the selection instead of selecting an emulator with an empty name.
  // Simulators and devices follow the same rule.
  deps_.connection.selectedAVDName.set(name.isEmpty() ? std::nullopt : std::optional(name.toStdString()));
}

void DevicePreviewModel::connectEmulator() { deps_.connection.connectEmulator(); }

void DevicePreviewModel::setMirroringEnabled(bool enabled) { deps_.connection.setMirroringEnabled(enabled); }

void DevicePreviewModel::selectSimulator(const QString& udid) {
  deps_.connection.selectedSimulatorUDID.set(udid.isEmpty() ? std::nullopt : std::optional(udid.toStdString()));
}

void DevicePreviewModel::selectDevice(const QString& udid) {
  deps_.connection.selectedDeviceUDID.set(udid.isEmpty() ? std::nullopt : std::optional(udid.toStdString()));
}

void DevicePreviewModel::connectSimulator() {
  // Does nothing while the selection names no simulator.
  if (auto simulator = deps_.connection.selectedSimulator()) deps_.connection.connectSimulator(*simulator);
}

// One button does two jobs: a paired device is connected, an unpaired one is sent to pairing. A
// selected device that has left the discovered list matches nothing, and the call ends without
// effect.
void DevicePreviewModel::connectDevice() {
  auto& vm = deps_.connection;
  const auto& udid = vm.selectedDeviceUDID.value();
  if (!udid) return;
  for (const auto& device : vm.discoveredDevices.value()) {
    if (device.udid != *udid) continue;
    if (device.isPaired) vm.connectPhysicalDevice(device);
    else vm.pairDevice(device.udid);
    // Leaving right after the call means that `device`, `udid` and the list are not touched again,
    // whatever the call changed in them.
    return;
  }
}

void DevicePreviewModel::refreshSimulators() {
  // The tools are checked once the simulator refresh reports back, which may be after the model is
  // gone, hence the watch.
  deps_.connection.refreshSimulators([this, alive = lifetime_.watch()] {
    if (alive) refreshRequirements();
  });
}

void DevicePreviewModel::refreshDevices() { deps_.connection.refreshPhysicalDevices(); }

void DevicePreviewModel::refreshRequirements() {
  if (deps_.requirements) deps_.requirements->refresh();
}

void DevicePreviewModel::fixXcodeIssue() {
  auto* requirements = deps_.requirements;
  if (!requirements) return;
  // The issue is worked out again at the press and not remembered from the banner, so one settled
  // in the meantime does nothing and a changed one gets its own action.
  auto issue = preview::xcodeIssue(requirements->statuses().value(), requirements->isInstallingCommandLineTools().value(),
                                   requirements->hostIsMacOS());
  if (!issue) return;
  using Action = preview::XcodeIssue::Action;
  switch (issue->action) {
    case Action::openXcodeInAppStore: requirements->openXcodeInAppStore(); break;
    case Action::installCommandLineTools: requirements->installCommandLineTools(); break;
    case Action::copyLicenseCommand: requirements->copyLicenseCommand(); break;
    case Action::none: break;
  }
}

void DevicePreviewModel::refreshDeviceLists() { deps_.connection.refreshDeviceLists(); }

void DevicePreviewModel::refreshEmulators() { deps_.connection.refreshEmulators(); }

// Asks for the agent again and leaves the device connection as it is, while `disconnect` goes to
// the connection itself.
void DevicePreviewModel::retry() { deps_.injectionMode->autoConnect(); }

void DevicePreviewModel::disconnect() { deps_.connection.disconnect(); }

void DevicePreviewModel::pointerChanged(double x, double y) { overlay_.pointerChanged({x, y}); }

void DevicePreviewModel::pointerEnded(double x, double y, double width, double height) {
  overlay_.pointerEnded({x, y}, {width, height});
}

void DevicePreviewModel::pointerCancelled() { overlay_.pointerCancelled(); }

bool DevicePreviewModel::keyPressed(int key, const QString& text, int modifiers, bool autoRepeat) {
  // A held key is sent once: its repeats are not passed on, but are reported as handled while
  // input is on, so that QML does not use them for something else.
  if (autoRepeat) return overlay_.enabled;
  preview::KeyPress press;
  // Both the main and the keypad Enter count as return. Keys not named here leave `press.key` at
  // its initial value and are told by their characters.
  if (key == Qt::Key_Return || key == Qt::Key_Enter) press.key = preview::KeyPress::Key::returnKey;
  else if (key == Qt::Key_Backspace) press.key = preview::KeyPress::Key::deleteKey;
  else if (key == Qt::Key_Delete) press.key = preview::KeyPress::Key::forwardDeleteKey;
  press.characters = text.toStdString();
  // Qt's Control is the platform's command key, as Meta is its control key.
  press.command = (modifiers & Qt::ControlModifier) != 0;
  press.control = (modifiers & Qt::MetaModifier) != 0;
  // The overlay's answer goes back to QML as whether the key was used.
  return overlay_.handleKeyPress(press);
}

}  // namespace quarnel::ui::qt
