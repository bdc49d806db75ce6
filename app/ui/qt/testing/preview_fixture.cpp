#include "app/ui/qt/testing/preview_fixture.hpp"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "app/agent_device/agent_lifecycle_service.hpp"
#include "app/exploration/authoring_session.hpp"
#include "app/injection/adb_event_injector.hpp"
#include "app/injection/automation_error.hpp"
#include "app/injection/testing/emulator_claims.hpp"
#include "app/platform/adb_locator.hpp"
#include "app/platform/delay_configuration.hpp"
#include "app/platform/direct_stream/screen_capture_service.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/platform/platform_command_router.hpp"
#include "app/platform/platform_configuration_service.hpp"
#include "app/platform/process_runner.hpp"
#include "app/platform/simulator_discovery_service.hpp"
#include "app/ui/qt/main_executor.hpp"
#include "base/serial_queue.hpp"
#include "app/shell/minimum_requirements.hpp"
#include "testing/android/android_standin.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/temporary_home.hpp"
#include "testing/xcrun/xcrun_standin.hpp"

namespace quarnel::ui::qt::testing {

namespace {

using platform::ActiveTarget;
using Kind = ActiveTarget::Kind;
using nlohmann::json;

using injection::rig::EmulatorClaims;

constexpr const char* kBootedSimulator = "5A1B0000-0000-4000-8000-000000000001";
constexpr const char* kStoppedSimulator = "5A1B0000-0000-4000-8000-000000000002";
constexpr const char* kHeldSimulator = "5A1B0000-0000-4000-8000-000000000003";

// The binding as the engine's coordinator does it for an emulator: claim it, point the adb
// injector at its serial, and show its screen in the preview.
class EmulatorBinding final : public injection::ActiveTargetCoordination {
 public:
  // Apart from the injector, which is shared, everything is held by reference. The binding must
  // therefore be deactivated while those services still exist, as the rig's destructor does.
  EmulatorBinding(injection::TargetClaimBroking& claims, platform::EmulatorLifecycleManager& emulators,
                  platform::SimulatorDiscoveryService& simulators, const platform::ProcessRunner& runner,
                  injection::AnalysisViewModel& preview, std::shared_ptr<injection::ADBEventInjector> injector)
      : claims_(claims),
        emulators_(emulators),
        simulators_(simulators),
        runner_(runner),
        preview_(preview),
        injector_(std::move(injector)) {}
  std::optional<ActiveTarget> current() const override { return current_; }
  bool isActivating() const override { return false; }
  std::optional<ActiveTarget> defaultTarget() override { return current_; }
  // Activating the bound target again does nothing, so no second claim is made. Failure is
  // reported by throwing.
  void activate(const ActiveTarget& target, double claimTimeout) override {
    if (current_ && current_->key == target.key) return;
    if (target.kind == Kind::simulator) return activateSimulator(target, claimTimeout);
    // The serial is looked up before the claim, so an emulator that is not running fails with
    // nothing claimed.
    auto serial = emulators_.serialForAVD(target.key);
    if (!serial) throw injection::AutomationError::targetNotReady("The emulator is not running");
    if (!claims_.claim(target.kind, target.key, claimTimeout))
      throw injection::AutomationError::targetNotReady(claims_.claimFailureReason(target.kind));
    // The injector learns which emulator it serves and under which serial before it is told to
    // bind.
    injector_->setIdentity(injection::InjectorIdentity::emulator(target.key));
    injector_->setBoundSerial(*serial);
    injector_->bind();
    // Recorded only after the claim has succeeded; a refused target never shows up in current().
    current_ = target;
    preview_.startPolling(injection::AnalysisViewModel::screencap(runner_, *serial));
    preview_.setSimulatorConnected(true);
  }
  // With nothing bound this still blanks the display and releases nothing, so it can be called at
  // any time, also during teardown.
  void deactivate() override {
    // As the capture service clears the display when its source goes.
    preview_.cancelScreenshotPolling();
    // The null frame takes the last picture away. Polling is cancelled first so that it does not
    // go on supplying pictures for a source that is gone.
    preview_.frameProcessed(nullptr);
    preview_.setSimulatorConnected(false);
    // Each kind is given back where it was claimed: simulators to the discovery service, emulators
    // to the claim broker.
    if (current_ && current_->kind == Kind::simulator) simulators_.release(current_->key);
    else if (current_) claims_.release(current_->kind, current_->key);
    current_.reset();
  }
  void validateActiveInjector(injection::EventInjector&, bool) override {}

 private:
  // A simulator is claimed and booted through the stand-in simctl, as the coordinator claims
  // it; it has no screen to show here, so the pane waits for its agent.
  void activateSimulator(const ActiveTarget& target, double claimTimeout) {
    // A refused claim leaves current_ as it was. The service's own error is preferred, with a
    // general text when it has none.
    if (!simulators_.claim(target.key, claimTimeout))
      throw injection::AutomationError::targetNotReady(simulators_.currentError().value_or("The simulator is in use"));
    current_ = target;
    preview_.setSimulatorConnected(true);
  }

  injection::TargetClaimBroking& claims_;
  platform::EmulatorLifecycleManager& emulators_;
  platform::SimulatorDiscoveryService& simulators_;
  const platform::ProcessRunner& runner_;
  injection::AnalysisViewModel& preview_;
  std::shared_ptr<injection::ADBEventInjector> injector_;
  std::optional<ActiveTarget> current_;
};

// 1080 × 2400, as a phone's screen: a header band, two fields and the accent button that
// leads to the welcome screen.
json signInScenario() {
  // A rect is x, y, width, height in device pixels. The Continue button at {100, 1800, 880, 160}
  // covers x from 100 to 980 and y from 1800 to 1960, so a tap at 540, 1880 lands in its middle.
  auto element = [](std::string id, std::string text, std::array<int, 4> rect, std::string shape, std::array<int, 3> fill,
                    std::array<int, 3> textColor, int fontSize) {
    return json{{"id", id},       {"text", text},           {"rect", rect},         {"shape", shape},
                {"fill", fill},   {"textColor", textColor}, {"fontSize", fontSize}, {"bold", false},
                {"alignment", "center"}, {"padding", 0}};
  };
  json signIn{{"background", {246, 247, 250}},
              {"elements",
               {element("title", "Sign in", {0, 0, 1080, 360}, "filledRectangle", {37, 99, 235}, {255, 255, 255}, 72),
                element("email", "Email", {100, 700, 880, 140}, "outlinedRectangle", {160, 160, 170}, {110, 110, 120}, 48),
                element("password", "Password", {100, 900, 880, 140}, "outlinedRectangle", {160, 160, 170}, {110, 110, 120}, 48),
                element("go", "Continue", {100, 1800, 880, 160}, "roundedRectangle", {16, 185, 129}, {255, 255, 255}, 56)}}};
  // Elements are picked by position, here 1 for the Email box and 3 for the Continue button.
  // Inserting or reordering elements above means adjusting these indexes.
  signIn["elements"][1]["field"] = true;
  signIn["elements"][3]["tap"] = {{"goTo", "welcome"}};
  json welcome{{"background", {17, 24, 39}},
               {"elements", {element("hello", "Welcome back", {0, 900, 1080, 200}, "none", {17, 24, 39}, {255, 255, 255}, 80),
                             element("search", "Search", {100, 1300, 880, 140}, "outlinedRectangle", {120, 120, 130},
                                     {160, 160, 170}, 48)}}};
  welcome["elements"][1]["field"] = true;
  // Tapping the greeting leads back to the first screen, so a test can go round both without
  // restarting the device.
  welcome["elements"][0]["tap"] = {{"goTo", "signIn"}};
  // The names in "start" and "goTo" have to match the keys under "screens", and deviceScreen()
  // returns the name the device reports.
  return {{"width", 1080}, {"height", 2400}, {"start", "signIn"}, {"screens", {{"signIn", signIn}, {"welcome", welcome}}}};
}

// 2400 × 1080, as a tablet held sideways: a header band over a light page.
json landscapeScenario() {
  // The braces around the single element are deliberate: json turns a list of string-and-value
  // pairs into an object, and the extra pair makes "elements" an array holding that one object. No
  // element has a tap action here.
  json board{{"background", {246, 247, 250}},
             {"elements",
              {{{"id", "title"}, {"text", "Board"}, {"rect", {0, 0, 2400, 200}}, {"shape", "filledRectangle"},
                {"fill", {37, 99, 235}}, {"textColor", {255, 255, 255}}, {"fontSize", 72}, {"bold", false},
                {"alignment", "center"}, {"padding", 0}}}}};
  return {{"width", 2400}, {"height", 1080}, {"start", "board"}, {"screens", {{"board", board}}}};
}

}  // namespace

// Members are built from top to bottom before the constructor's body runs and destroyed in
// reverse. Many initialisers take references to members above them, so a member may only be moved
// if it stays below everything it uses.
struct PreviewFixture::Rig {
  Rig()
      : phoneAVD(quarnel::testing::AndroidStandIn::uniqueAVDName("Pixel_8")),
        stoppedAVD(quarnel::testing::AndroidStandIn::uniqueAVDName("Pixel_Tablet")),
        heldAVD(quarnel::testing::AndroidStandIn::uniqueAVDName("Pixel_Fold")) {
    android.defineAVD(phoneAVD, {{"scenario", android.writeScenario("sign-in.json", signInScenario())}});
    android.defineAVD(stoppedAVD, {{"scenario", android.writeScenario("landscape.json", landscapeScenario())}});
    android.defineAVD(heldAVD);
    router.currentPlatform = platform::TargetPlatform::android;
    configuration.setCurrentPlatform(platform::TargetPlatform::android);
    // Another window holds the fold: its claim is what the panel names.
    otherEmulators.claim(heldAVD);
    // Three simulators, one booted and one that Window B holds.
    xcrun.setSimulators(
        {{"devices",
          {{"com.apple.CoreSimulator.SimRuntime.iOS-18-2",
            {{{"udid", kBootedSimulator}, {"name", "iPhone 16"}, {"state", "Booted"}, {"isAvailable", true}},
             {{"udid", kStoppedSimulator}, {"name", "iPhone SE"}, {"state", "Shutdown"}, {"isAvailable", true}},
             {{"udid", kHeldSimulator}, {"name", "iPhone 15"}, {"state", "Shutdown"}, {"isAvailable", true}}}}}}});
    // Window B reads the device list after it has been set and before it claims from it.
    otherSimulators.refresh();
    otherSimulators.acquireClaim(kHeldSimulator);
    // Built in the body, once the devices and the other window's claims are in place. The
    // callbacks capture the rig itself, so the connection must not outlive it.
    connection = std::make_unique<injection::PreviewConnectionViewModel>(injection::PreviewConnectionViewModel::Dependencies{
        .main = main,
        .onDeviceQueue = [this](std::function<void()> task) {
          // reset() clears the pointer before it destroys the queue, so a task posted while the
          // last one finishes in the destructor is dropped here instead of going through a null
          // pointer.
          if (deviceQueue) deviceQueue->post(std::move(task));
        },
        .runner = runner,
        .configuration = configuration,
        .simulators = simulators,
        .emulators = emulators,
        .devices = devices,
        .capture = capture,
        .claims = claims,
        .instanceId = instance.registry.identity().id,
        .coordinator = [this]() -> injection::ActiveTargetCoordination* { return binding.get(); },
        // The command center's device agent, as an iOS activation leaves it: never started here,
        // so its stop is all the fixture sees of it.
        .agentLifecycle = [this] { return agent; },
        .preview = [this]() -> injection::DevicePreview* { return &analysis; },
    });
    // The picker is left on its first platform: the pane's own sync brings it to the
    // configured one, as for a window opening an Android project.
    injectionMode->attach(binding);
    // The model comes last because it refers to the connection made above, and it is the first to
    // go in the destructor.
    model = std::make_unique<DevicePreviewModel>(DevicePreviewModel::Dependencies{
        .main = main,
        .analysis = analysis,
        .injectionMode = injectionMode,
        .connection = *connection,
        .emulators = emulators,
        .simulators = simulators,
        .configuration = configuration,
        // The pane's own tests drive no engine: the binding stands in for it.
        .commandCenter = []() -> automation::AutomationCommandCenter* { return nullptr; },
        .androidToolsFound = [] { return platform::ADBLocator::adbPath() && platform::ADBLocator::emulatorPath(); },
        .injections = injections,
        .injector = [this]() -> std::shared_ptr<injection::EventInjector> { return injector; },
        .clock = clock,
        .requirements = &requirements,
        .authoring = &tracker,
        .appSettling = &settling,
    });
  }
  // The serial of the device the pane is bound to, else the phone's once it has booted; empty
  // before.
  std::string deviceSerial();
  // Takes the rig down from the top: the pane's model, then the queue whose tasks may use the
  // connection, then the connection itself. The member order alone would not stop the polling,
  // release the claim or end the emulators.
  ~Rig() {
    model.reset();
    deviceQueue.reset();  // a boot or refresh in progress finishes first
    connection.reset();
    analysis.cancelScreenshotPolling();
    // The emulator the connection booted ends with the test.
    binding->deactivate();
    emulators.killEmulator(phoneAVD, 10);
    // Stopping goes by name, and the tablet is included because a test may have started it
    // although it begins stopped.
    emulators.killEmulator(stoppedAVD, 10);
  }

  // Declared first and so destroyed last: the instances' folder, the defaults file and the agent's
  // temporary folder all lie under its root.
  quarnel::testing::TemporaryHome home;
  quarnel::testing::AndroidStandIn android;
  std::string phoneAVD, stoppedAVD, heldAVD, serial;
  QtMainExecutor main;
  base::SystemClock clock;
  platform::ProcessRunner runner;
  platform::DelayConfiguration delays;
  // Both instances use the same folder but are registered as different windows, which is how a
  // claim by Window B counts as someone else's for Window A.
  quarnel::testing::TestInstance instance{home.root() / "Quarnel", clock, "Window A"};
  quarnel::testing::TestInstance other{home.root() / "Quarnel", clock, "Window B"};
  quarnel::testing::XcrunStandIn xcrun;
  platform::SimulatorDiscoveryService simulators{runner, instance.registry, clock, main};
  platform::SimulatorDiscoveryService otherSimulators{runner, other.registry, clock, main};
  platform::EmulatorLifecycleManager emulators{runner, instance.registry, clock, main};
  // No device tool on this machine: the device service finds no phone.
  agent_device::PhysicalDeviceService devices{runner, instance.registry, clock, main};
  std::shared_ptr<agent_device::AgentLifecycleService> agent =
      std::make_shared<agent_device::AgentLifecycleService>(agent_device::AgentLifecycleService::Dependencies{
          .runner = &runner, .simulators = &simulators, .devices = &devices, .clock = &clock,
          .temporaryDirectory = home.root() / "tmp"});
  // This machine's own answers: no Xcode, so the iOS half shows its banner.
  shell::MinimumRequirementsManager requirements{main, base::UserDefaults(home.root() / "defaults.json"),
                                                     shell::RequirementProbes::system(), {}};
  // Window B's view of the emulators; the fold is claimed through it, while the pane works with
  // `emulators` above.
  platform::EmulatorLifecycleManager otherEmulators{runner, other.registry, clock, main};
  platform::PlatformCommandRouter router{runner, delays, clock};
  platform::PlatformConfigurationService configuration{runner, router, simulators, emulators, instance.registry};
  platform::direct_stream::ScreenCaptureService capture{
      {main, clock, [] { return platform::TargetPlatform::android; }, {}, [](const std::string&, std::function<void()> done) { done(); }}};
  EmulatorClaims claims{emulators};
  injection::AnalysisViewModel analysis{main, clock};
  // The binding and the pane's model share this one injector, so input from the pane goes to the
  // serial the binding has set.
  std::shared_ptr<injection::ADBEventInjector> injector =
      std::make_shared<injection::ADBEventInjector>(runner, delays, clock, router);
  std::shared_ptr<EmulatorBinding> binding =
      std::make_shared<EmulatorBinding>(claims, emulators, simulators, runner, analysis, injector);
  std::shared_ptr<injection::EventInjectionModeViewModel> injectionMode = injection::EventInjectionModeViewModel::create(
      {.mainExecutor = main, .currentPlatform = [] { return platform::TargetPlatform::android; }});
  base::SerialQueue injections{"preview-input"};
  // The model and the authoring session both use this tracker, which is how starting a session in
  // the fixture becomes known to the pane.
  exploration::AuthoringSessionTracker tracker;
  // The engine's strand is the main loop here: nothing the settling asks of it blocks.
  int runsStarted = 0;
  QStringList pushedApps;
  // The target app cannot be resolved here, so a run starts with its app unknown. An app chosen
  // for it is noted in pushedApps and sent nowhere.
  ui::preview::RunAppSettling settling{{
      .main = main,
      .activeMode = [this] { return injectionMode->activeMode.value(); },
      .onEngine = [this](std::function<void()> work) { main.post(std::move(work)); },
      .resolveTargetBundleID = [] { return std::optional<std::string>(); },
      .setTarget = {},
      .pushConfiguredApp = [this](const std::string& entry) { pushedApps << QString::fromStdString(entry); },
      .isScheduledExecution = [] { return false; },
  }};
  std::shared_ptr<exploration::AuthoringSessionState> session =
      exploration::AuthoringSessionState::make(tracker, &main);
  // Held by pointer so that the destructor can end it ahead of the connection, which is declared
  // below and would otherwise go first.
  std::unique_ptr<base::SerialQueue> deviceQueue = std::make_unique<base::SerialQueue>("preview-device");
  std::unique_ptr<injection::PreviewConnectionViewModel> connection;
  std::unique_ptr<DevicePreviewModel> model;
};

PreviewFixture::PreviewFixture(QObject* parent) : QObject(parent), rig_(std::make_unique<Rig>()) {}

// Defined here because destroying the pointer needs the complete Rig, which the header cannot see.
PreviewFixture::~PreviewFixture() = default;

DevicePreviewModel& PreviewFixture::model() { return *rig_->model; }
QString PreviewFixture::phoneAVD() const { return QString::fromStdString(rig_->phoneAVD); }
QString PreviewFixture::stoppedAVD() const { return QString::fromStdString(rig_->stoppedAVD); }
QString PreviewFixture::heldAVD() const { return QString::fromStdString(rig_->heldAVD); }
QString PreviewFixture::bootedSimulator() const { return kBootedSimulator; }
QString PreviewFixture::stoppedSimulator() const { return kStoppedSimulator; }
QString PreviewFixture::heldSimulator() const { return kHeldSimulator; }
QString PreviewFixture::simulatorState(const QString& udid) const {
  return QString::fromStdString(rig_->xcrun.stateOf(udid.toStdString()));
}

// A bound target other than the phone wins if it has an emulator serial. With the tablet bound the
// tablet's serial is returned; with the phone, a target without a serial or nothing bound, the
// phone's.
std::string PreviewFixture::Rig::deviceSerial() {
  if (auto bound = binding->current(); bound && bound->key != phoneAVD)
    if (auto boundSerial = emulators.serialForAVD(bound->key)) return *boundSerial;
  // Only a serial that was found is kept. While the phone is still down the string stays empty and
  // the next call asks again.
  if (serial.empty()) serial = emulators.serialForAVD(phoneAVD).value_or("");
  return serial;
}

// Gives the shell commands that start with the word "input", one line each with the words joined
// by spaces, such as "input tap 540 1880". The list is empty both when there is no device yet and
// when it has received no input, so a test should make sure the device is up before relying on an
// empty answer.
QStringList PreviewFixture::deviceInput() const {
  QStringList lines;
  auto serial = rig_->deviceSerial();
  if (serial.empty()) return lines;
  for (const auto& command : rig_->android.shellCommands(serial)) {
    if (command.empty() || command[0] != "input") continue;
    QStringList words;
    for (const auto& word : command) words << QString::fromStdString(word);
    lines << words.join(' ');
  }
  return lines;
}

void PreviewFixture::clearDeviceInput() {
  if (auto serial = rig_->deviceSerial(); !serial.empty()) rig_->android.clearLog(serial);
}

QString PreviewFixture::deviceScreen() const {
  auto serial = rig_->deviceSerial();
  if (serial.empty()) return {};
  auto state = rig_->android.deviceState(serial);
  // A state that names no screen gives an empty string, the same answer as for no device.
  return QString::fromStdString(state.value("screen", std::string()));
}

void PreviewFixture::showAgentStatus(const QString& status, bool waitingForUnlock, bool reconnecting) {
  auto& mode = *rig_->injectionMode;
  mode.isReconnecting.set(reconnecting);
  mode.isWaitingForUnlock.set(waitingForUnlock);
  // The text is set last, so an observer of the status finds both flags already up to date.
  mode.agentStatus.set(status.toStdString());
}

// The rectangle is in fractions of the screen, not pixels: x 0.25 with width 0.5 marks the middle
// half. The running flag stays on afterwards, as nothing here takes it back.
void PreviewFixture::runStep(double x, double y, double width, double height) {
  rig_->model->setTestRunning(true);
  rig_->model->setFocus(base::NormalizedRect{x, y, width, height}, std::nullopt);
}

void PreviewFixture::startRunWithUnknownApp() {
  // The count rises only when the settling calls this continuation, so an unchanged runsStarted()
  // means the run is still being held back.
  rig_->settling.settle(model::Test::make(base::Uuid::random(), "Checkout", {}, 0), [this] { ++rig_->runsStarted; });
}

int PreviewFixture::runsStarted() const { return rig_->runsStarted; }

bool PreviewFixture::deviceAgentStopped() const { return rig_->agent->isStopping(); }

QStringList PreviewFixture::pushedApps() const { return rig_->pushedApps; }

void PreviewFixture::startAuthoringSession() { rig_->session->markStarted(); }

void PreviewFixture::endAuthoringSession() { rig_->session->markFinished(); }

// Imitates a key held down. The item serves only to find its window; the events go to the window,
// which passes them to whatever has the focus. An object that is not a visual item, or is in no
// window, is ignored.
void PreviewFixture::holdKey(QObject* item, int key, const QString& text, int repeats) {
  auto* quickItem = qobject_cast<QQuickItem*>(item);
  if (!quickItem || !quickItem->window()) return;
  auto* window = quickItem->window();
  auto send = [&](QEvent::Type type, bool autoRepeat) {
    QKeyEvent event(type, key, Qt::NoModifier, text, autoRepeat);
    // sendEvent delivers before it returns, so the event can live on the stack.
    QCoreApplication::sendEvent(window, &event);
  };
  send(QEvent::KeyPress, false);
  // Each repeat is a release and a press, both marked as automatic. Two repeats give six events:
  // the real press, release, press, release, press and the real release, and only the first and
  // last count as the person's own.
  for (int i = 0; i < repeats; ++i) {
    send(QEvent::KeyRelease, true);
    send(QEvent::KeyPress, true);
  }
  send(QEvent::KeyRelease, false);
}

void PreviewFixture::showRunAction(const QString& text) {
  // Empty text takes the action away instead of showing a blank one.
  rig_->model->setRunAction(text.isEmpty() ? std::nullopt : std::optional(text.toStdString()));
}

void PreviewFixture::openProject(const QString& platform) {
  // Counted across all fixtures in the process, so each opening has a folder name not used before
  // ("Project 1", "Project 2") and is seen as a different project. The folder itself is not
  // created here.
  static int opened = 0;
  auto& rig = *rig_;
  // As the project screen opens one: the project is announced, then its platform is read.
  rig.connection->projectShown(rig.home.root() / ("Project " + std::to_string(++opened)));
  // Text other than "iOS" selects Android.
  rig.configuration.setCurrentPlatform(platform == QStringLiteral("iOS") ? platform::TargetPlatform::iOS
                                                                        : platform::TargetPlatform::android);
}

// Numbering starts at 1, so a count of 2 uses the bases "Pixel_1_API_34" and "Pixel_2_API_34". The
// names returned are the unique ones made from these, and a test must use them as given. A count
// of zero or less defines nothing.
QStringList PreviewFixture::defineMoreAVDs(int count) {
  QStringList names;
  for (int index = 1; index <= count; ++index) {
    auto name = quarnel::testing::AndroidStandIn::uniqueAVDName("Pixel_" + std::to_string(index) + "_API_34");
    rig_->android.defineAVD(name);
    names << QString::fromStdString(name);
  }
  return names;
}

// Empty when the variable is not set.
QString PreviewFixture::snapshotFolder() const { return qEnvironmentVariable("QUARNEL_PREVIEW_SNAPSHOTS"); }

void PreviewFixture::connectRunning() {
  // The connection takes the emulator from its selection, so the name has to be set before
  // connecting.
  rig_->connection->selectedAVDName.set(rig_->phoneAVD);
  rig_->connection->connectEmulator();
}

// Taps through adb directly, past the pane and its injector, as if the device itself were touched.
// Coordinates are device pixels. False means no device, no adb or a command that failed.
bool PreviewFixture::tapOnDevice(int x, int y) {
  auto serial = rig_->deviceSerial();
  auto adb = platform::ADBLocator::adbPath();
  if (serial.empty() || !adb) return false;
  auto result = rig_->runner.runCommand(
      *adb, {"-s", serial, "shell", "input", "tap", std::to_string(x), std::to_string(y)});
  return result.exitCode == 0;
}

void PreviewFixture::showSimulators(int count, int booted) {
  json list = json::array();
  for (int i = 0; i < count; ++i) {
    char udid[40];
    // The index fills the last group, padded to twelve digits: 7 becomes "000000000007". An id is
    // 36 characters, which with the terminator fits the 40 bytes.
    std::snprintf(udid, sizeof udid, "5A1E0000-0000-4000-8000-%012d", i);
    list.push_back({{"udid", udid},
                    {"name", "iPhone " + std::to_string(i + 1)},
                    {"state", i < booted ? "Booted" : "Shutdown"},
                    {"isAvailable", true}});
  }
  rig_->xcrun.setSimulators({{"devices", {{"com.apple.CoreSimulator.SimRuntime.iOS-18-2", list}}}});
  rig_->simulators.refresh();
}

}  // namespace quarnel::ui::qt::testing
