// The device preview over the stand-in Android emulator at its real 1080 × 2400: frames per
// second while the screen is polled, and the time from a click on the preview to the preview
// showing the screen the click led to (the tap through adb, the device's change, the next
// screencap, its decode and scaling). Beside them, the focus veil's geometry per frame of a
// 1170 × 2532 screen. Runs the window's test fixture on Qt's offscreen platform.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <cstdlib>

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
  static QGuiApplication app(argc, argv);
  return app;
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

}  // namespace
