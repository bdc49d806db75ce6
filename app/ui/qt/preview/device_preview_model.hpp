// What the device preview pane's QML reads: the content the pane picks (live frame, last frame,
// status panel, quick-connect panel), the frame itself through an image provider, the panels'
// texts and button states, and the pointer and key input that goes to the device. Everything
// here lives on the main loop; frames are decoded and scaled on a worker of their own, which
// always takes the newest frame when it is free (frames that came meanwhile are skipped, so a
// slow decode never falls behind the device), and injections run on the queue the overlay is
// given.
#pragma once

#include <QImage>
#include <QObject>
#include <QQuickImageProvider>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <mutex>

#include "base/lifetime.hpp"
#include "base/serial_queue.hpp"

#include "app/injection/analysis_view_model.hpp"
#include "app/injection/event_injection_mode.hpp"
#include "app/injection/preview_connection_view_model.hpp"
#include "app/ui/preview/app_identifier_prompt.hpp"
#include "app/ui/preview/interactive_overlay.hpp"
#include "app/ui/preview/preview_pane.hpp"
#include "app/ui/qt/preview/preview_looks.hpp"
#include "app/ui/qt/preview/preview_rows.hpp"

namespace quarnel::automation {
class AutomationCommandCenter;
}
namespace quarnel::exploration {
class AuthoringSessionTracker;
}
namespace quarnel::platform {
class EmulatorLifecycleManager;
class PlatformConfigurationService;
class SimulatorDiscoveryService;
}  // namespace quarnel::platform
namespace quarnel::shell {
class MinimumRequirementsManager;
}

namespace quarnel::ui::qt {

// The newest frame as a QImage, shared between the model (main loop) and the image provider
// (which Qt may call from its loader threads).
class PreviewFrameStore {
 public:
  void set(QImage image);
  QImage image() const;

 private:
  mutable std::mutex mutex_;
  QImage image_;
};

// "image://devicepreview/<n>": the store's frame, whatever n is (n only makes QML reload).
class PreviewImageProvider : public QQuickImageProvider {
 public:
  explicit PreviewImageProvider(std::shared_ptr<PreviewFrameStore> store);
  QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

 private:
  std::shared_ptr<PreviewFrameStore> store_;
};

// A frame as Qt draws it: the stream's BGRA pixels, or the encoded screenshot decoded; scaled
// down to fit `fit` when given (never enlarged).
QImage previewFrameImage(const injection::PreviewFrame& frame, QSize fit = {});

// The frame's size in pixels, read from an encoded screenshot's header without decoding it;
// empty when it has none.
QSize previewFrameSize(const injection::PreviewFrame& frame);

class DevicePreviewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The program makes the device preview's model.")
  Q_PROPERTY(quarnel::ui::qt::PreviewLook looks READ looks CONSTANT)
  Q_PROPERTY(quarnel::ui::qt::PreviewTextLooks texts READ texts CONSTANT)
  // "live", "lastFrame", "status" or "quickConnect".
  Q_PROPERTY(QString content READ content NOTIFY contentChanged)
  Q_PROPERTY(QString frameSource READ frameSource NOTIFY frameChanged)
  Q_PROPERTY(int frameNumber READ frameNumber NOTIFY frameChanged)
  Q_PROPERTY(double displayWidth READ displayWidth NOTIFY frameChanged)
  Q_PROPERTY(double displayHeight READ displayHeight NOTIFY frameChanged)
  // The frame's own size in the device's pixels: the veil blurs it at a scale of that.
  Q_PROPERTY(double framePixelWidth READ framePixelWidth NOTIFY frameChanged)
  Q_PROPERTY(double framePixelHeight READ framePixelHeight NOTIFY frameChanged)
  Q_PROPERTY(QString platform READ platform NOTIFY panelsChanged)
  Q_PROPERTY(double cornerRadius READ cornerRadius NOTIFY panelsChanged)
  // Pointer input reaches the device only over the live frame and while neither a test runs
  // nor an authoring session drives the device.
  Q_PROPERTY(bool inputEnabled READ inputEnabled NOTIFY contentChanged)
  // A test runs or an authoring session is under way: the veil and the run's touches show.
  Q_PROPERTY(bool isTestRunning READ isTestRunning WRITE setTestRunning NOTIFY contentChanged)
  Q_PROPERTY(quarnel::ui::qt::ConnectionStatusRow status READ status NOTIFY panelsChanged)
  Q_PROPERTY(quarnel::ui::qt::QuickConnectRow quickConnect READ quickConnect NOTIFY panelsChanged)
  // The veil: whether it covers the frame ("active": a test runs or authoring drives the
  // device), the cutout in displayed points with its corner radius and arc tails, and whether
  // the targeting frame around a region shows ("shows").
  Q_PROPERTY(quarnel::ui::qt::VeilGeometryRow veil READ veil NOTIFY veilChanged)
  // The run's status line (the connection it waits for, the step it is on); empty for none.
  Q_PROPERTY(QString runAction READ runAction NOTIFY runActionChanged)
  // The "App Identifier" prompt before a run: its texts and whether it shows.
  Q_PROPERTY(quarnel::ui::qt::AppIdentifierPromptRow appIdentifierPrompt READ appIdentifierPrompt NOTIFY appIdentifierPromptChanged)
  // The window's overlay host draws the prompt from this list.
  Q_PROPERTY(QVariantList overlays READ overlays NOTIFY appIdentifierPromptChanged)

 public:
  struct Dependencies {
    base::Executor& main;
    injection::AnalysisViewModel& analysis;
    std::shared_ptr<injection::EventInjectionModeViewModel> injectionMode;
    injection::PreviewConnectionViewModel& connection;
    platform::EmulatorLifecycleManager& emulators;
    platform::SimulatorDiscoveryService& simulators;
    // Where the pane, once shown, installs the provider of its command center, which answers
    // `commandCenter` while the pane lives.
    platform::PlatformConfigurationService& configuration;
    std::function<automation::AutomationCommandCenter*()> commandCenter;
    // Both adb and the emulator tool were found.
    std::function<bool()> androidToolsFound;
    // The overlay's injections: the queue they run on, the engine's injector, the clock.
    base::Executor& injections;
    preview::InteractiveOverlay::InjectorSource injector;
    const base::Clock& clock;
    // The Xcode banner's checks and fixes; none draws no banner.
    shell::MinimumRequirementsManager* requirements = nullptr;
    // The authoring sessions under way (main loop); none: authoring never locks the pane.
    exploration::AuthoringSessionTracker* authoring = nullptr;
    // The app under test settled before a run; none: no prompt.
    preview::RunAppSettling* appSettling = nullptr;
  };

  DevicePreviewModel(Dependencies dependencies, QObject* parent = nullptr);
  ~DevicePreviewModel() override;

  // Owned by the engine it is added to.
  PreviewImageProvider* makeImageProvider() const { return new PreviewImageProvider(store_); }

  PreviewLook looks() const { return {}; }
  PreviewTextLooks texts() const { return {}; }
  QString content() const;
  QString frameSource() const;
  int frameNumber() const { return frameNumber_; }
  double displayWidth() const { return display_.width; }
  double displayHeight() const { return display_.height; }
  double framePixelWidth() const { return source_.width; }
  double framePixelHeight() const { return source_.height; }
  QString platform() const;
  double cornerRadius() const;
  bool inputEnabled() const;
  bool isTestRunning() const { return isTestRunning_ || isAuthoring_; }
  // Whether the editor runs a test now.
  void setTestRunning(bool running);
  ConnectionStatusRow status() const;
  QuickConnectRow quickConnect() const;
  VeilGeometryRow veil() const;

  QString runAction() const { return runAction_; }
  AppIdentifierPromptRow appIdentifierPrompt() const;
  QVariantList overlays() const;
  // The prompt's "Save & Continue" with the field's text, and its "Skip".
  Q_INVOKABLE void submitAppIdentifier(const QString& entry);
  Q_INVOKABLE void skipAppIdentifier();
  void setRunAction(const std::optional<std::string>& action);

  // The command center's focus region and list bounds while a step runs.
  void setFocus(std::optional<base::NormalizedRect> focusROI, std::optional<base::NormalizedRect> listBounds);

  // A pane on screen draws the frame (true) or no longer does (false), once each way. Frames
  // are decoded and kept only while one does: a window that shows no preview (a run without
  // one) holds none of them.
  Q_INVOKABLE void paneShowing(bool showing);
  Q_INVOKABLE void selectPlatform(const QString& platform);
  // As the picker appears: it takes the window's platform when it shows another.
  Q_INVOKABLE void syncPickerPlatform();
  Q_INVOKABLE void selectAVD(const QString& name);
  Q_INVOKABLE void connectEmulator();
  // The iOS half: the "Physical Device" switch, the two pickers, their main buttons (the
  // device's pairs an unpaired device), the refresh buttons and the Xcode banner's fix.
  Q_INVOKABLE void setMirroringEnabled(bool enabled);
  Q_INVOKABLE void selectSimulator(const QString& udid);
  Q_INVOKABLE void selectDevice(const QString& udid);
  Q_INVOKABLE void connectSimulator();
  Q_INVOKABLE void connectDevice();
  Q_INVOKABLE void refreshSimulators();
  Q_INVOKABLE void refreshDevices();
  Q_INVOKABLE void fixXcodeIssue();
  Q_INVOKABLE void refreshDeviceLists();
  // The emulator section's refresh: the lists only, no AVD chosen on its own.
  Q_INVOKABLE void refreshEmulators();
  Q_INVOKABLE void retry();
  Q_INVOKABLE void disconnect();
  // Overlay input, in the overlay's points.
  Q_INVOKABLE void pointerChanged(double x, double y);
  Q_INVOKABLE void pointerEnded(double x, double y, double width, double height);
  Q_INVOKABLE void pointerCancelled();
  // Qt's key code, the text it typed, its modifiers and whether the window system repeats a
  // held key; true when the device took it. A held key reaches the device once: its repeats
  // are swallowed while the pane takes input, so holding Backspace deletes one character.
  Q_INVOKABLE bool keyPressed(int key, const QString& text, int modifiers, bool autoRepeat = false);

 signals:
  void contentChanged();
  void frameChanged();
  void panelsChanged();
  void veilChanged();
  void runActionChanged();
  void appIdentifierPromptChanged();

 private:
  void showFrame(const injection::PreviewFrameRef& frame);
  void frameDecoded(unsigned generation, QImage image, preview::PointSize source);
  void fitDisplay();
  void contentMoved(preview::PaneContent content);
  void runningMoved();
  IOSSectionsRow iosSections() const;
  void refreshRequirements();

  Dependencies deps_;
  std::shared_ptr<PreviewFrameStore> store_ = std::make_shared<PreviewFrameStore>();
  std::unique_ptr<preview::DevicePreviewPane> pane_;
  preview::InteractiveOverlay overlay_;
  base::Lifetime lifetime_;
  int frameNumber_ = 0;
  // The frame waiting for the decoder, and whether a decode task is queued or running.
  struct Decoding {
    std::mutex mutex;
    injection::PreviewFrameRef waiting;
    // The display's generation when `waiting` was handed in: a decode that runs on through a
    // clear (frames keep coming while the pane hides and shows again) draws its later frames
    // under the generation each came with, not the one it began under.
    unsigned waitingGeneration = 0;
    bool busy = false;
  };
  std::shared_ptr<Decoding> decoding_ = std::make_shared<Decoding>();
  // Grows with every cleared display; a decode begun before the newest clear is dropped.
  // Main loop only.
  unsigned clearGeneration_ = 0;
  bool hasFrame_ = false;
  // The panes on screen now (paneShowing).
  int showingPanes_ = 0;
  // The frame's own size, and the size it is shown at: fitted into the preview's square, a
  // landscape frame up to the square's whole width (the pane grows with it).
  preview::PointSize source_;
  preview::PointSize display_;
  bool isTestRunning_ = false;
  bool isAuthoring_ = false;
  QString runAction_;
  std::optional<base::NormalizedRect> focusROI_, listBounds_;
  std::vector<base::Subscription> subscriptions_;
  // Declared last: joined before what its tasks use goes.
  std::unique_ptr<base::SerialQueue> decoder_ = std::make_unique<base::SerialQueue>("preview-decode");
};

}  // namespace quarnel::ui::qt
