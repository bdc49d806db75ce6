// The device preview over the stand-in Android emulator at its real 1080 × 2400:
// - BM_PreviewFramesPerSecond: frames the pane receives per second while the screen is polled.
// - BM_DeviceChangeToPreview: from the device's screen changing (a touch on the device itself,
//   past the pane; timed from the moment adb returns) to the pane holding that screen: the next
//   screencap, its decode and scaling.
// - BM_ClickToPreview: from a click on the preview to the preview showing the screen the click
//   led to (the pane's tap through adb on top of the above).
// - BM_VeilGeometryPerFrame: the veil's geometry for a 1170 × 2532 frame.
// - BM_VeilFrame/1 and /0: one rendered frame of the pane's veil (the blurred copy of the page
//   with its cutout, the marching outline and the corner arcs) over a 1170 × 2532 frame as
//   shown (286 × 620), the cutout moved a
//   point each frame, beside the same window without the veil.
// - BM_QuickConnectSimulators/50: the iOS quick-connect panel over 50 simulators (5 booted):
//   the stand-in simctl's list read and the panel's sections built, and the sections alone.
// Runs the window's test fixture on Qt's offscreen platform.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdlib>

Q_IMPORT_QML_PLUGIN(QuarnelPlugin)

#include "app/ui/preview/focus_veil.hpp"
#include "app/ui/qt/testing/preview_fixture.hpp"

namespace {

using quarnel::ui::qt::testing::PreviewFixture;
namespace preview = quarnel::ui::preview;

QGuiApplication& application() {
  static int argc = 1;
  static char name[] = "preview_bench";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Never destroyed: the application's input devices crash when torn down by exit handlers.
  static auto* app = new QGuiApplication(argc, argv);
  return *app;
}

// Serves Qt's loop until `done` holds; false after 30 s.
template <typename Done>
bool serveUntil(Done done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > 30000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// The frame the pane draws, through its image provider.
QImage shownImage(PreviewFixture& fixture) {
  std::unique_ptr<QQuickImageProvider> provider(fixture.model().makeImageProvider());
  QSize size;
  return provider->requestImage(QStringLiteral("0"), &size, QSize());
}

// The sign-in screen's blue header, where the welcome screen is dark.
bool showsSignIn(PreviewFixture& fixture) {
  QImage image = shownImage(fixture);
  return !image.isNull() && image.pixelColor(image.width() / 2, 10).blue() > 150;
}

struct Connected {
  Connected() {
    application();
    fixture = std::make_unique<PreviewFixture>();
    fixture->connectRunning();
    ok = serveUntil([&] { return fixture->model().content() == QStringLiteral("live") && !shownImage(*fixture).isNull(); });
  }
  std::unique_ptr<PreviewFixture> fixture;
  bool ok = false;
};

void BM_PreviewFramesPerSecond(benchmark::State& state) {
  Connected connected;
  if (!connected.ok) return state.SkipWithError("the stand-in emulator did not connect");
  auto& model = connected.fixture->model();
  for (auto _ : state) {
    int first = model.frameNumber();
    QElapsedTimer timer;
    timer.start();
    serveUntil([&] { return timer.elapsed() >= 2000; });
    double seconds = timer.elapsed() / 1000.0;
    state.SetIterationTime(seconds);
    state.counters["fps"] = (model.frameNumber() - first) / seconds;
  }
}
BENCHMARK(BM_PreviewFramesPerSecond)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Each click changes the screen: "Continue" leads to the welcome screen, its title back.
void BM_ClickToPreview(benchmark::State& state) {
  Connected connected;
  if (!connected.ok) return state.SkipWithError("the stand-in emulator did not connect");
  auto& fixture = *connected.fixture;
  auto& model = fixture.model();
  const double width = model.displayWidth(), height = model.displayHeight();
  for (auto _ : state) {
    bool signIn = showsSignIn(fixture);
    // Continue at (540, 1880) of the device; the welcome title at (540, 1000).
    double y = (signIn ? 1880.0 : 1000.0) / 2400 * height;
    QElapsedTimer timer;
    timer.start();
    model.pointerChanged(width / 2, y);
    model.pointerEnded(width / 2, y, width, height);
    if (!serveUntil([&] { return showsSignIn(fixture) != signIn; }))
      return state.SkipWithError("the preview never showed the new screen");
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
  }
}
BENCHMARK(BM_ClickToPreview)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// A touch on the device leads from sign-in to the welcome screen or back; the clock starts
// once the device shows the new screen.
void BM_DeviceChangeToPreview(benchmark::State& state) {
  Connected connected;
  if (!connected.ok) return state.SkipWithError("the stand-in emulator did not connect");
  auto& fixture = *connected.fixture;
  for (auto _ : state) {
    bool signIn = showsSignIn(fixture);
    if (!fixture.tapOnDevice(540, signIn ? 1880 : 1000)) return state.SkipWithError("adb could not tap the device");
    QElapsedTimer timer;
    timer.start();
    if (!serveUntil([&] { return showsSignIn(fixture) != signIn; }))
      return state.SkipWithError("the preview never showed the new screen");
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
  }
}
BENCHMARK(BM_DeviceChangeToPreview)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_VeilGeometryPerFrame(benchmark::State& state) {
  const auto shown = preview::displayedSize({1170, 2532});
  const quarnel::base::NormalizedRect region{0.1, 0.4, 0.8, 0.2};
  double seconds = 0;
  for (auto _ : state) {
    auto focus = preview::effectiveFocusRect(true, region, std::nullopt);
    auto geometry = preview::veilGeometry(shown, true, focus);
    benchmark::DoNotOptimize(geometry);
    benchmark::DoNotOptimize(preview::marchingPhase(seconds += 1.0 / 30));
  }
}
BENCHMARK(BM_VeilGeometryPerFrame);

// The pane's own veil over a stand-in frame (a light page with a dark band), in a window of the
// frame's shown size; `veiled` false leaves the veil out.
constexpr const char* kVeilScene = R"(
import QtQuick
import QtQuick.Window
import Quarnel
Window {
    id: window
    property bool veiled: true
    property var geometry: ({})
    color: "black"
    Rectangle {
        id: page
        anchors.fill: parent
        color: "#f6f7fa"
        Rectangle { width: parent.width; height: parent.height * 0.15; color: "#2563eb" }
    }
    // The veil blurs the page as it blurs the device's frame.
    FocusVeil {
        anchors.fill: parent
        visible: window.veiled
        looks: devicePreview.looks
        geometry: window.geometry
        source: page
        framePixels: Qt.size(1170, 2532)
    }
}
)";

void BM_VeilFrame(benchmark::State& state) {
  application();
  PreviewFixture fixture;  // the pane's model, for the veil's looks
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  engine.rootContext()->setContextProperty(QStringLiteral("devicePreview"), &fixture.model());
  QQmlComponent component(&engine);
  component.setData(kVeilScene, QUrl(QStringLiteral("qrc:/bench/VeilScene.qml")));
  int swapped = 0;  // frames the window swapped; outlives the window, which counts into it
  std::unique_ptr<QObject> root(component.create());
  auto* window = qobject_cast<QQuickWindow*>(root.get());
  if (!window) return state.SkipWithError(component.errorString().toStdString().c_str());
  const auto shown = preview::displayedSize({1170, 2532});
  window->resize(static_cast<int>(shown.width), static_cast<int>(shown.height));
  window->setProperty("veiled", state.range(0) == 1);
  window->show();
  // Counted on the main loop: the render thread swaps.
  QObject::connect(window, &QQuickWindow::frameSwapped, window, [&swapped] { ++swapped; });
  if (!serveUntil([&] { return swapped > 0; })) return state.SkipWithError("the window never drew");
  const quarnel::base::NormalizedRect region{0.1, 0.4, 0.8, 0.2};
  int frame = 0;
  for (auto _ : state) {
    // A new frame moves the step's region by a point, so the veil repaints its cutout.
    auto focus = preview::effectiveFocusRect(true, quarnel::base::NormalizedRect{region.x, region.y + (frame++ % 20) / shown.height,
                                                                              region.width, region.height},
                                             std::nullopt);
    auto geometry = preview::veilGeometry(shown, true, focus);
    QElapsedTimer timer;
    timer.start();
    int before = swapped;
    window->setProperty("geometry", QVariantMap{{"shows", geometry.showsTargeting},
                                                {"active", true},
                                                {"x", geometry.cutout.x},
                                                {"y", geometry.cutout.y},
                                                {"width", geometry.cutout.width},
                                                {"height", geometry.cutout.height},
                                                {"radius", geometry.cornerRadius}});
    window->requestUpdate();
    if (!serveUntil([&] { return swapped > before; })) return state.SkipWithError("the window stopped drawing");
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
  }
}
BENCHMARK(BM_VeilFrame)->Arg(1)->Arg(0)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

// range(1) 1: the list refreshed through the stand-in simctl, then the panel built; 0: the
// panel's sections alone, as each publish of the services rebuilds them.
void BM_QuickConnectSimulators(benchmark::State& state) {
  application();
  PreviewFixture fixture;
  const int count = static_cast<int>(state.range(0));
  const bool refresh = state.range(1) == 1;
  fixture.model().selectPlatform(QStringLiteral("iOS"));
  fixture.showSimulators(count, 5);
  if (!serveUntil([&] {
        return fixture.model().quickConnect().ios.simulator.available.size() == count - 5;
      }))
    return state.SkipWithError("the panel never listed the simulators");
  qsizetype rows = 0;
  for (auto _ : state) {
    if (refresh) fixture.showSimulators(count, 5);
    const auto simulator = fixture.model().quickConnect().ios.simulator;
    rows = simulator.running.size() + simulator.available.size();
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_QuickConnectSimulators)->Args({50, 1})->Args({50, 0})->Unit(benchmark::kMicrosecond);

}  // namespace
