// The Android frame source against the stand-in device: the stand-in adb takes the push, the
// forward and the server command line, and its feeder serves the forwarded port with H.264
// made by the fixture encoder. Time is manual; the real processes and sockets are what they are.
#include "app/platform/process_runner.hpp"
#include "app/platform/direct_stream/scrcpy_frame_source.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include "app/platform/direct_stream/testing/capture_test_support.hpp"
#include "app/platform/direct_stream/screen_capture_service.hpp"
#include "testing/android/android_standin.hpp"
#include "testing/h264/h264_fixture.hpp"
#include "testing/scoped_environment.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::platform::direct_stream {
namespace {

// Stateless: one runner serves every test here.
const platform::ProcessRunner runner;

namespace fs = std::filesystem;
namespace h264 = testing::h264;
using nlohmann::json;
using namespace std::chrono_literals;

struct ScrcpySource : ::testing::Test {
  testing::TemporaryHome home;
  testing::AndroidStandIn android;
  base::ManualClock clock;
  internal::SteppedExecutor executor{clock};
  std::optional<testing::ScopedEnvironment> resources;
  std::string serial;
  std::shared_ptr<ScrcpyFrameSource> source;
  std::vector<PixelBufferRef> frames;
  std::vector<std::string> failures;
  bool started = false;
  std::exception_ptr startError;

  void SetUp() override {
    auto folder = home.root() / "Resources";
    fs::create_directories(folder);
    std::ofstream(folder / "scrcpy-server-v4.0") << "stand-in server file";
    resources.emplace("QUARNEL_RESOURCES_DIR", folder.string());
  }
  void TearDown() override {
    if (source) source->stop();
    source.reset();  // joins the source's threads before the executor goes
  }

  std::string streamFile(const std::vector<std::uint8_t>& bytes) {
    auto path = home.root() / "stream.h264";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }
  void addDevice(const json& scrcpy) {
    auto avd = testing::AndroidStandIn::uniqueAVDName("Scrcpy");
    android.defineAVD(avd, {{"scrcpy", scrcpy}});
    serial = android.addRunningDevice(avd);
  }
  void startSource() {
    source = ScrcpyFrameSource::make(runner, serial.empty() ? "emulator-5554" : serial, 25, executor, clock);
    source->start([this](PixelBufferRef frame) { frames.push_back(frame); },
                  [this](const std::string& text) { failures.push_back(text); },
                  [this](std::exception_ptr error) {
                    started = true;
                    startError = error;
                  });
  }
  // Runs the main executor, letting manual time pass 100 ms per step and real time `pace`. The
  // stand-in server takes one connection, as the real one does, so a connected attempt must not
  // run out of its 2 s window while the feeder's first bytes are on their way: the default pace
  // gives them 0.8 s of real time even on a loaded machine.
  bool drive(const std::function<bool()>& until, std::chrono::milliseconds pace = 40ms, int steps = 1500) {
    for (int step = 0; step < steps; ++step) {
      executor.runDue();
      if (until()) return true;
      std::this_thread::sleep_for(pace);
      executor.advance(100ms);
    }
    return until();
  }
  std::string startFailure() {
    if (!startError) return "(no error)";
    try {
      std::rethrow_exception(startError);
    } catch (const DirectStreamError& error) {
      return error.carriedText();
    } catch (const std::exception& error) {
      return std::string("other error: ") + error.what();
    }
  }
  // Everything the device logged, one JSON object per entry.
  std::vector<json> deviceLog() const {
    std::vector<json> entries;
    std::ifstream log(android.stateFolder() / "devices" / (serial + ".log"));
    for (std::string line; std::getline(log, line);) entries.push_back(json::parse(line));
    return entries;
  }
  std::vector<json> logged(const std::string& key) const {
    std::vector<json> found;
    for (auto& entry : deviceLog())
      if (entry.contains(key)) found.push_back(entry[key]);
    return found;
  }
  std::vector<bool> connectionsServed() const {
    std::vector<bool> served;
    for (auto& entry : logged("scrcpy"))
      if (entry.contains("connection")) served.push_back(entry["served"].get<bool>());
    return served;
  }
  bool forwardRemoved(std::uint16_t port) const {
    for (auto& args : logged("adb"))
      if (args == json{"forward", "--remove", "tcp:" + std::to_string(port)}) return true;
    return false;
  }
  // Waits in real time (bounded) for something another process does.
  static bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 500 && !condition(); ++i) std::this_thread::sleep_for(20ms);
    return condition();
  }
};

TEST(ScrcpyFixedForms, ConnectionIdIsEightLowerCaseHexDigitsOf31Bits) {
  struct Case { std::uint32_t draw; const char* id; };
  for (auto [draw, id] : std::vector<Case>{{0, "00000001"}, {0x7FFFFFFE, "7fffffff"}, {0x7FFFFFFF, "00000000"},
                                           {0xFFFFFFFD, "7ffffffe"}, {0x0ABCDEF0, "0abcdef1"}}) {
    SCOPED_TRACE(draw);
    EXPECT_EQ(ScrcpyFrameSource::connectionId(draw), id);
  }
  for (int i = 0; i < 200; ++i) {
    auto id = ScrcpyFrameSource::makeConnectionId();
    ASSERT_EQ(id.size(), 8u);
    ASSERT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    ASSERT_LE(id[0], '7') << id;
  }
}

TEST(ScrcpyFixedForms, ForwardedPortIsTheTrimmedDecimalOutput) {
  struct Case { const char* output; std::optional<std::uint16_t> port; };
  for (const auto& [output, port] : std::vector<Case>{{"38123\n", 38123}, {" 0\r\n", 0}, {"65535", 65535},
                                                      {"", std::nullopt}, {"\n", std::nullopt},
                                                      {"00080\n", 80}, {"000080", 80}, {"65536\n", std::nullopt}, {"-1", std::nullopt},
                                                      {"12ab", std::nullopt}, {"1 2", std::nullopt}}) {
    SCOPED_TRACE(output);
    EXPECT_EQ(ScrcpyFrameSource::parseForwardedPort(output), port);
  }
}

TEST_F(ScrcpySource, DecodesTheFeedersStreamEndToEndAndTearsTheTunnelDown) {
  auto stream = h264::encodeStream({.width = 64, .height = 48, .frameCount = 6, .slicesPerPicture = 2});
  addDevice({{"stream", streamFile(stream.annexB)}, {"chunkBytes", 1000}});
  startSource();
  ASSERT_TRUE(drive([&] { return started; }));
  ASSERT_EQ(startFailure(), "(no error)");
  EXPECT_TRUE(source->streamEstablished());
  const auto port = source->forwardedPort();
  ASSERT_TRUE(port);
  // The newest picture waits in the decoder for the next start code.
  ASSERT_TRUE(drive([&] { return frames.size() >= 5; }));
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(frames[i]->width, 64);
    ASSERT_EQ(frames[i]->height, 48);
    EXPECT_LT(h264::meanAbsoluteDifference(frames[i]->bgra, stream.pictures[i].bgra), 6.0);
  }
  EXPECT_GE(source->receivedPayloadCount(), 1);
  EXPECT_TRUE(source->transportStatusDescription().starts_with("scrcpy-server=")) << source->transportStatusDescription();
  EXPECT_NE(source->transportStatusDescription().find("(alive)"), std::string::npos);

  // What the device received: the push, the forward to the scid's socket, the server line.
  auto adbCommands = logged("adb");
  ASSERT_GE(adbCommands.size(), 2u);
  EXPECT_EQ(adbCommands[0], (json{"push", home.root().string() + "/Resources/scrcpy-server-v4.0",
                                  "/data/local/tmp/quarnel-scrcpy-server.jar"}));
  const auto remote = adbCommands[1][2].get<std::string>();
  ASSERT_EQ(adbCommands[1][0], "forward");
  ASSERT_EQ(adbCommands[1][1], "tcp:0");
  ASSERT_TRUE(remote.starts_with("localabstract:scrcpy_")) << remote;
  const auto scid = remote.substr(std::string("localabstract:scrcpy_").size());
  auto expected = ScrcpyFrameSource::serverArguments(serial, scid, 25);
  ASSERT_EQ(expected.size(), 17u);
  expected.erase(expected.begin(), expected.begin() + 3);  // "-s", serial, "shell" are adb's
  EXPECT_EQ(android.shellCommands(serial).back(), expected);

  source->stop();
  EXPECT_EQ(source->transportStatusDescription(), "scrcpy-server=none");
  EXPECT_TRUE(eventually([&] { return forwardRemoved(*port); }));
  EXPECT_TRUE(eventually([&] { return android.deviceState(serial)["forwards"].empty(); }));
  drive([] { return false; }, 1ms, 20);
  EXPECT_TRUE(failures.empty());
}

// The window's capture service bound to an emulator through this source shows its screen.
TEST_F(ScrcpySource, TheCaptureServiceShowsTheEmulatorsScreen) {
  auto stream = h264::encodeStream({.width = 64, .height = 48, .frameCount = 6, .slicesPerPicture = 1});
  addDevice({{"stream", streamFile(stream.annexB)}, {"chunkBytes", 700}});
  ScreenCaptureService service({.mainExecutor = executor,
                                .clock = clock,
                                .currentPlatform = [] { return TargetPlatform::android; },
                                .trackError = nullptr,
                                .freezeProbe = [](const std::string&, std::function<void()> done) { done(); }});
  std::vector<PixelBufferRef> shown;
  service.onFrameProcessed = [&](PixelBufferRef image) {
    if (image) shown.push_back(image);
  };
  service.bindDirectSource(serial, [&]() -> DeviceFrameSourceRef {
    source = ScrcpyFrameSource::make(runner, serial, 25, executor, clock);
    return source;
  });
  ASSERT_TRUE(drive([&] { return !shown.empty(); }));
  EXPECT_TRUE(service.isConnected());
  EXPECT_GT(shown.front()->width, 0);
  service.unbindDirectSource();
  EXPECT_FALSE(service.isConnected());
}

TEST_F(ScrcpySource, RetriesWhileTheForwardedPortIsNotServedYet) {
  auto stream = h264::encodeStream({.width = 64, .height = 48, .frameCount = 3});
  addDevice({{"stream", streamFile(stream.annexB)}, {"closeFirstConnections", 3}});
  const auto startedAt = clock.now();
  startSource();
  // Slow real pacing (manual time runs only twice as fast as real time), so that the early end
  // of each closed attempt, not the feeder's speed, decides the elapsed manual time.
  ASSERT_TRUE(drive([&] { return started; }, 50ms));
  ASSERT_EQ(startFailure(), "(no error)");
  // Each closed attempt ends when its connection closes: waiting out the first-bytes window
  // would take at least 3 × 2.3 s before the fourth attempt.
  EXPECT_LT(clock.now() - startedAt, 6s);
  auto served = connectionsServed();
  ASSERT_GE(served.size(), 4u);
  EXPECT_EQ(std::vector<bool>(served.begin(), served.begin() + 3), (std::vector<bool>{false, false, false}));
  EXPECT_TRUE(served.back());
  EXPECT_TRUE(failures.empty());
}

TEST_F(ScrcpySource, StartFailsBeforeTheTunnelWithTheCommandsOwnWords) {
  struct Case {
    const char* name;
    json scrcpy;
    std::optional<std::pair<const char*, std::string>> variable;
    std::string text;
  };
  const std::vector<Case> cases{
      {"no adb", json::object(), std::pair{"QUARNEL_ADB_PATH", "/nonexistent/adb"}, "adb not found"},
      {"no server file", json::object(), std::pair{"QUARNEL_RESOURCES_DIR", "/nonexistent"},
       "scrcpy-server resource missing"},
      {"push refused", {{"pushError", "adb: error: failed to copy: Read-only file system"}}, std::nullopt,
       "adb push scrcpy-server failed: adb: error: failed to copy: Read-only file system\n"},
      {"forward refused", {{"forwardError", "adb: error: cannot bind listener: Address in use"}}, std::nullopt,
       "adb forward failed: adb: error: cannot bind listener: Address in use\n"},
      {"forward prints nothing", {{"forwardOutput", ""}}, std::nullopt, "adb forward failed: "},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    addDevice(each.scrcpy);
    std::optional<testing::ScopedEnvironment> variable;
    if (each.variable) variable.emplace(each.variable->first, each.variable->second);
    started = false;
    startSource();
    ASSERT_TRUE(drive([&] { return started; }));
    EXPECT_EQ(startFailure(), each.text);
    EXPECT_FALSE(source->forwardedPort());
    source->stop();
    source.reset();
  }
}

TEST_F(ScrcpySource, ServerThatExitsAtOnceFailsStartWithItsLastLine) {
  // A long last line is cut to its last 300 characters.
  const std::string longLine = "[server] ERROR: " + std::string(290, 'x') + " Could not open video stream";
  struct Case { std::string stderrLine, text; };
  for (const auto& [line, text] : std::vector<Case>{
           {"[server] ERROR: Could not open video stream",
            "scrcpy-server exited: [server] ERROR: Could not open video stream"},
           {longLine, "scrcpy-server exited: " + longLine.substr(longLine.size() - 300)}}) {
    SCOPED_TRACE(line.size());
    addDevice({{"exitAtOnce", true}, {"exitStderr", line}});
    started = false;
    startSource();
    ASSERT_TRUE(drive([&] { return started; }));
    EXPECT_EQ(startFailure(), text);
    EXPECT_LT(connectionsServed().size(), 25u);
    EXPECT_EQ(source->transportStatusDescription(), "scrcpy-server=none");  // start stopped the source
    source.reset();
  }
}

TEST_F(ScrcpySource, NoBytesAfter25AttemptsFailsWithThePortAndRemovesTheForward) {
  addDevice({{"closeFirstConnections", 1000}});
  startSource();
  ASSERT_TRUE(drive([&] { return started; }, 5ms, 4000));
  const auto served = connectionsServed();
  ASSERT_FALSE(served.empty());
  const auto text = startFailure();
  ASSERT_TRUE(text.starts_with("scrcpy tunnel produced no stream on port ")) << text;
  const auto port = static_cast<std::uint16_t>(std::stoi(text.substr(text.rfind(' ') + 1)));
  EXPECT_EQ(served.size(), 25u);
  EXPECT_TRUE(eventually([&] { return forwardRemoved(port); }));
}

TEST_F(ScrcpySource, StopWhileWaitingForFirstBytesEndsStartWithoutError) {
  addDevice(json::object());  // the server accepts and sends nothing
  startSource();
  ASSERT_TRUE(drive([&] {
    auto served = connectionsServed();
    return !served.empty() && served.back();
  }));
  source->stop();
  ASSERT_TRUE(drive([&] { return started; }));
  EXPECT_EQ(startFailure(), "(no error)");
  EXPECT_FALSE(source->streamEstablished());
  EXPECT_TRUE(failures.empty());
}

TEST_F(ScrcpySource, ServerExitWhileStreamingIsReportedOnce) {
  auto stream = h264::encodeStream({.width = 64, .height = 48, .frameCount = 4});
  addDevice({{"stream", streamFile(stream.annexB)}, {"exitStderr", "[server] ERROR: Encoding error"}});
  startSource();
  ASSERT_TRUE(drive([&] { return started; }));
  ASSERT_EQ(startFailure(), "(no error)");
  // The server's pid is the adb process of the status line.
  const auto status = source->transportStatusDescription();
  const int pid = std::stoi(status.substr(std::string("scrcpy-server=").size()));
  ASSERT_EQ(::kill(pid, SIGUSR1), 0);
  ASSERT_TRUE(drive([&] { return !failures.empty(); }));
  drive([] { return false; }, 5ms, 40);  // the socket's end follows the exit; it must stay silent
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_TRUE(failures[0] == "scrcpy-server exited: [server] ERROR: Encoding error" ||
              failures[0] == "scrcpy stream ended")
      << failures[0];
  EXPECT_EQ(source->transportStatusDescription(), "scrcpy-server=none");
}

TEST_F(ScrcpySource, DecoderThatGivesUpIsReportedWithItsOwnText) {
  // A valid stream, then slices of noise that no decoder accepts, then a delimiter.
  auto stream = h264::encodeStream({.width = 64, .height = 48, .frameCount = 2}).annexB;
  std::mt19937 random(7);
  for (int i = 0; i < 45; ++i) {
    stream.insert(stream.end(), {0x00, 0x00, 0x01, 0x65, 0x80});
    for (int b = 0; b < 60; ++b) stream.push_back(static_cast<std::uint8_t>(random() | 0x01));
  }
  stream.insert(stream.end(), {0x00, 0x00, 0x00, 0x01, 0x09, 0xF0});
  addDevice({{"stream", streamFile(stream)}});
  startSource();
  ASSERT_TRUE(drive([&] { return started; }));
  ASSERT_EQ(startFailure(), "(no error)");
  ASSERT_TRUE(drive([&] { return !failures.empty(); }));
  drive([] { return false; }, 5ms, 20);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_TRUE(failures[0].starts_with("H264 decode failing persistently (")) << failures[0];
  EXPECT_EQ(source->transportStatusDescription(), "scrcpy-server=none");
}

}  // namespace
}  // namespace quarnel::platform::direct_stream
