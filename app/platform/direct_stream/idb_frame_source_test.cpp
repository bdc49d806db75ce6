#include "app/platform/direct_stream/idb_frame_source.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/platform/direct_stream/testing/capture_test_support.hpp"
#include "app/platform/direct_stream/screen_capture_service.hpp"
#include "base/uuid.hpp"
#include "testing/h264/h264_fixture.hpp"
#include "testing/scoped_environment.hpp"
#include "testing/temporary_home.hpp"

// POSIX leaves this declaration to the program. It is passed to `posix_spawn`, so that a companion
// spawned by the test itself inherits the scoped variables that choose its log and behaviour.
extern char** environ;

namespace quarnel::platform::direct_stream {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using internal::SteppedExecutor;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string kStandIn = QUARNEL_IDB_COMPANION_STANDIN;

// A file that does not exist yet reads as empty text and raises no error; `companionPid` relies on
// this when it polls the log before the companion has created it.
std::string readText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A closing newline adds no empty last element: "a\nb\n" gives two lines, so indexes into the
// companion's log stay fixed.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

void writeExecutable(const fs::path& path, const std::string& content, fs::perms perms = fs::perms(0755)) {
  fs::create_directories(path.parent_path());
  // The stream is a temporary, so the file is flushed and closed at the end of this statement.
  // Linux refuses to execute a file that is still open for writing, so a named stream left open
  // here could make a later launch fail.
  std::ofstream(path) << content;
  fs::permissions(path, perms);
}

// Polls on the steady clock, untouched by the manual one, and does not run the executor. A
// condition that depends on posted work must run that work inside `done`, as `connect` does in the
// last test. `done` is called at least once, even with a limit of zero.
bool waitReally(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
  const auto giveUp = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Signal 0 delivers nothing and only probes for the process. A child that has exited but has not
// been reaped still counts as present, so for a companion this turns true only once its exit
// status has been collected as well.
bool processGone(pid_t pid) { return ::kill(pid, 0) != 0; }

// One source against the stand-in companion, in a temporary folder that is also the user's
// temporary folder (where the socket goes). Every rig has its own simulator UDID, so the
// stale-companion kill of one test never reaches another test's companion.
struct Rig {
  // Declared first because the variables below are built from its path. Members are destroyed in
  // reverse order, so the source goes before the executor, the clock, the environment and finally
  // the folder it uses.
  testing::TemporaryHome home;
  testing::ScopedEnvironment tmpdir{"TMPDIR", home.root().string()};
  testing::ScopedEnvironment companionPath{"QUARNEL_IDB_COMPANION_PATH", kStandIn};
  testing::ScopedEnvironment log{"QUARNEL_IDB_STANDIN_LOG", (home.root() / "companion.log").string()};
  // Set in the constructor's initialiser list. A child reads its environment as it was at launch,
  // so a later change affects only companions launched after it.
  testing::ScopedEnvironment behaviour;
  base::ManualClock clock{base::Date{} + 1000h};
  SteppedExecutor executor{clock};
  std::string udid = base::Uuid::random().string();
  std::shared_ptr<IdbFrameSource> source;
  std::vector<PixelBufferRef> frames;
  std::vector<std::string> failures;
  bool completed = false;
  std::exception_ptr startError;
  std::optional<base::Date> completedAt;

  explicit Rig(std::string behaviourName = "stream")
      : behaviour("QUARNEL_IDB_STANDIN_BEHAVIOUR", std::move(behaviourName)) {
    source = makeSource();
  }

  // Each call gives a new source for the same simulator, hence with the same socket path and debug
  // port. The bundle folder is named but not created here, so the lookup finds no bundled
  // companion and does not fall back to a folder near the test program.
  std::shared_ptr<IdbFrameSource> makeSource() {
    return std::make_shared<IdbFrameSource>(
        udid, 25, IdbFrameSource::Dependencies{.mainExecutor = executor, .bundleDirectory = home.root() / "Bundle"});
  }

  // The callbacks write into this rig through `this`, so the rig must stay in place while the
  // source can still report. `completedAt` takes the manual clock's time, which lets a test check
  // the delay exactly.
  void start() {
    source->start([this](PixelBufferRef frame) { frames.push_back(std::move(frame)); },
                  [this](const std::string& text) { failures.push_back(text); },
                  [this](std::exception_ptr error) {
                    completed = true;
                    startError = error;
                    completedAt = clock.now();
                  });
  }

  fs::path socket() const { return source->socketPath(); }
  std::string companionLog() const { return readText(home.root() / "companion.log"); }
  // Goes by the status line, which reads "companion=none" both before the launch and after a stop,
  // so it tells of a launch only while the source has not been stopped.
  bool companionLaunched() const { return source->transportStatusDescription() != "companion=none"; }

  // Drives the start: timers advance only while the companion's socket exists, so the socket
  // wait moves on as soon as the real companion has created it.
  void startAndWait() {
    start();
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    // The 20 s limit is real time. Advancing the manual clock without regard to the socket would
    // use up the source's hundred checks in an instant, long before a real process could create
    // it.
    while (!completed && std::chrono::steady_clock::now() < giveUp) {
      executor.runDue();
      if (fs::exists(socket())) {
        executor.advance(100ms);
      } else {
        std::this_thread::sleep_for(5ms);
      }
    }
    // A fatal assertion needs a function returning void, and it leaves only this function: the
    // calling test carries on, so the callers look at `startError` next.
    ASSERT_TRUE(completed);
  }

  bool runUntil(const std::function<bool()>& done) { return executor.runUntil(done); }

  // Read from the companion's own log, because a failure may have stopped the source (and
  // cleared its status line) before the test gets to ask.
  pid_t companionPid() const {
    // Waits for a complete first line, since a number cut short by a partial write would name
    // another process. From "pid 4711" the parse starts at offset 4 and yields 4711, stopping at
    // the newline.
    std::string first;
    waitReally([&] {
      first = readText(home.root() / "companion.log");
      return first.find('\n') != std::string::npos;
    });
    // Non-fatal, because a function that returns a value cannot use the fatal assertions.
    if (first.rfind("pid ", 0) != 0) ADD_FAILURE() << "no pid line in the companion's log: " << first;
    return static_cast<pid_t>(std::atoi(first.c_str() + 4));
  }

  // An `exception_ptr` gives no direct access to its message, so the error is rethrown and caught.
  // Empty text means that there was no error.
  std::string errorText() const {
    if (!startError) return {};
    try {
      std::rethrow_exception(startError);
    } catch (const std::exception& error) {
      return error.what();
    }
  }
};

TEST(IdbFrameSourceTest, DerivesTheSocketPathAndTheDebugPortFromTheUdid) {
  testing::TemporaryHome home;
  testing::ScopedEnvironment tmpdir("TMPDIR", home.root().string());
  base::ManualClock clock;
  SteppedExecutor executor(clock);
  struct Case {
    std::string udid;
    std::uint16_t port;
  };
  // djb2 with 64-bit wrap-around, mod 300, over 8200; the debug port sits 2700 above.
  for (const auto& [udid, port] : std::vector<Case>{{"", 11181}, {"A", 10938}, {"5D3A", 10962}}) {
    SCOPED_TRACE(udid);
    IdbFrameSource source(udid, 25, {.mainExecutor = executor, .bundleDirectory = std::nullopt});
    // Worked through for "A": 5381 × 33 + 65 = 177638, which leaves 38 after division by 300, so
    // the agent port is 8238 and the debug port 10938. The empty UDID keeps the seed: 5381 leaves
    // 281, giving 11181. "5D3A" reaches 6383421362, more than 32 bits hold, and leaves 62; a
    // 32-bit hash would give another port.
    EXPECT_EQ(source.debugPort(), port);
    // $TMPDIR is set without a closing slash here, so this also checks that the source adds one.
    EXPECT_EQ(source.socketPath(), home.root().string() + "/quarnel-idb-" + udid + ".sock");
    EXPECT_TRUE(source.isSimulatorSource());
    EXPECT_EQ(source.transportStatusDescription(), "companion=none");
    EXPECT_EQ(source.receivedPayloadCount(), 0);
  }
}

TEST(IdbFrameSourceTest, LocatesTheFirstExecutableCandidate) {
  testing::TemporaryHome home;
  base::ManualClock clock;
  SteppedExecutor executor(clock);
  const auto bundle = home.root() / "Quarnel.app";
  const auto bundled = bundle / "Contents/Helpers/idb-companion/bin/idb_companion";
  const auto custom = home.root() / "custom/idb_companion";
  const auto plainFile = home.root() / "plain/idb_companion";
  writeExecutable(bundled, "#!/bin/sh\n");
  writeExecutable(custom, "#!/bin/sh\n");
  // Exists and is a regular file but has no execute bit, which separates a test for existence from
  // a test for being executable.
  writeExecutable(plainFile, "not a program", fs::perms(0644));
  struct Case {
    std::optional<std::string> variable;
    bool bundleExecutable;
    std::optional<std::string> want;
  };
  for (const auto& c : std::vector<Case>{
           {custom.string(), true, custom.string()},
           {"", true, bundled.string()},  // an empty variable counts as unset
           {std::nullopt, true, bundled.string()},
           {plainFile.string(), true, bundled.string()},  // not executable: passed over
           {plainFile.string(), false, std::nullopt},
       }) {
    SCOPED_TRACE(c.variable.value_or("(unset)"));
    testing::ScopedEnvironment variable("QUARNEL_IDB_COMPANION_PATH", c.variable);
    // All rows share the one bundled file, so its mode is set again for each row and no row
    // depends on the one before.
    fs::permissions(bundled, c.bundleExecutable ? fs::perms(0755) : fs::perms(0644));
    IdbFrameSource source("S", 25, {.mainExecutor = executor, .bundleDirectory = bundle});
    EXPECT_EQ(source.locateCompanion(), c.want);
    // The fixed paths stay in the list whatever the variable holds; only the front of the list
    // changes.
    EXPECT_EQ(source.companionCandidates().back(), "/usr/local/bin/idb_companion");
  }
}

TEST(IdbFrameSourceTest, WritesStatusCodesByName) {
  struct Case {
    int code;
    const char* text;
  };
  // 16 is the highest standard gRPC code. 17 and -1 lie just outside the range on either side and
  // must come out as bare numbers.
  for (const auto& [code, text] : std::vector<Case>{{0, "ok (0)"},
                                                    {1, "cancelled (1)"},
                                                    {3, "invalid argument (3)"},
                                                    {13, "internal error (13)"},
                                                    {14, "unavailable (14)"},
                                                    {16, "unauthenticated (16)"},
                                                    {17, "17"},
                                                    {-1, "-1"}}) {
    EXPECT_EQ(grpcStatusCodeText(code), text);
  }
}

TEST(IdbFrameSourceTest, StreamsDecodedFramesFromTheCompanionUntilStopped) {
  Rig rig;
  fs::create_directories(rig.socket().parent_path());
  // Were this file left in place, the socket check would succeed before the companion was
  // listening, and the call would be opened on a plain file.
  std::ofstream(rig.socket()) << "stale";  // an earlier run's socket: deleted, not waited on
  rig.startAndWait();
  ASSERT_FALSE(rig.startError) << rig.errorText();
  // Six pictures sent; the last waits for a next picture to close it.
  ASSERT_TRUE(rig.runUntil([&] { return rig.frames.size() >= 5; }))
      << rig.frames.size() << " frames, " << rig.source->receivedPayloadCount() << " payloads\n"
      << rig.companionLog();

  // The pictures came through whole: each equals the encoder's input within codec tolerance.
  for (std::size_t i = 0; i < rig.frames.size(); ++i) {
    SCOPED_TRACE(i);
    // The index serves as the picture number, so a dropped, repeated or reordered frame fails here
    // as well as a damaged one. H.264 is lossy, hence a mean difference below 6 and not equality.
    const auto picture = testing::h264::makePicture(64, 48, static_cast<int>(i));
    ASSERT_EQ(rig.frames[i]->width, 64);
    ASSERT_EQ(rig.frames[i]->height, 48);
    EXPECT_LT(testing::h264::meanAbsoluteDifference(rig.frames[i]->bgra, picture.bgra), 6.0);
  }

  // The companion got exactly the command line, and the start request's exact bytes.
  const auto log = lines(rig.companionLog());
  const std::vector<std::string> arguments(log.begin() + 1, log.begin() + 11);
  EXPECT_EQ(arguments, (std::vector<std::string>{
                           "arg --udid", "arg " + rig.udid, "arg --grpc-domain-sock", "arg " + rig.socket().string(),
                           "arg --debug-port", "arg " + std::to_string(rig.source->debugPort()), "arg --only",
                           "arg simulator", "arg --log-level", "arg info"}));
  EXPECT_EQ(log.at(11), "request 0a0b10193100000000d0126341");

  // Every response with H.264 bytes counts once; the text-only one does not.
  const auto announced = std::stoll(log.at(12).substr(std::string("frame-responses ").size()));
  // The count rises on the gRPC thread without any executor work, so real-time polling is enough.
  ASSERT_TRUE(waitReally([&] { return rig.source->receivedPayloadCount() == announced; }));

  const pid_t pid = rig.companionPid();
  EXPECT_EQ(rig.source->transportStatusDescription(), "companion=" + std::to_string(pid) + "(alive)");
  rig.source->stop();
  rig.source->stop();  // a second stop does nothing
  // The status changes as soon as `stop` returns, whereas the process takes a moment to die; that
  // is why the next check polls.
  EXPECT_EQ(rig.source->transportStatusDescription(), "companion=none");
  EXPECT_TRUE(waitReally([&] { return processGone(pid); }));
  rig.executor.advance(2s);
  EXPECT_TRUE(rig.failures.empty());  // the kill caused by stop reports nothing
}

TEST(IdbFrameSourceTest, ReportsEachTransportFailureOnceAndStops) {
  struct Case {
    const char* behaviour;
    std::string failure;
    bool prefixOnly;
  };
  // In each row the start itself succeeds and the fault arrives later through the failure handler.
  // Even "not-a-socket" gets that far, since the wait asks only whether the path exists. The
  // decoder's message has a variable tail, so only its beginning is compared.
  for (const auto& c : std::vector<Case>{
           {"end-status:0", "video_stream ended (ok (0))", false},
           {"end-status:14", "video_stream ended (unavailable (14))", false},
           // The client reports a connection that never comes up as the call's final status.
           {"not-a-socket", "video_stream ended (unavailable (14))", false},
           {"exit", "idb_companion exited: \u2026standin companion crashed", false},
           {"exit-silently", "idb_companion exited", false},
           {"corrupt", "H264 decode failing persistently (", true},
       }) {
    SCOPED_TRACE(c.behaviour);
    Rig rig(c.behaviour);
    rig.startAndWait();
    ASSERT_FALSE(rig.startError) << rig.errorText();
    const pid_t pid = rig.companionPid();
    ASSERT_TRUE(rig.runUntil([&] { return !rig.failures.empty(); }));
    if (c.prefixOnly) {
      EXPECT_THAT(rig.failures[0], StartsWith(c.failure));
    } else {
      EXPECT_EQ(rig.failures[0], c.failure);
    }
    // The failure stopped the source: its companion is gone and nothing more is reported.
    EXPECT_EQ(rig.source->transportStatusDescription(), "companion=none");
    EXPECT_TRUE(waitReally([&] { return processGone(pid); }));
    // Gives a second report time to show itself. One fault can be noticed twice, for example as
    // the companion's exit and as the end of its stream, yet only the first may reach the owner.
    rig.executor.advance(1s);
    EXPECT_EQ(rig.failures.size(), 1u);
  }
}

TEST(IdbFrameSourceTest, FailsToStartWithoutACompanion) {
  Rig rig;
  testing::ScopedEnvironment none("QUARNEL_IDB_COMPANION_PATH", std::nullopt);
  rig.start();
  // Checked without running the executor: with no companion to launch, the completion has been
  // called by the time `start` returns.
  ASSERT_TRUE(rig.completed);
  EXPECT_EQ(rig.errorText(),
            "direct stream transport unavailable: idb_companion not found (bundle Helpers or "
            "`brew install facebook/fb/idb-companion`)");
  EXPECT_EQ(rig.source->transportStatusDescription(), "companion=none");
}

TEST(IdbFrameSourceTest, FailsToStartWithTheLaunchErrorOfACompanionThatCannotRun) {
  Rig rig;
  const auto broken = rig.home.root() / "broken/idb_companion";
  // The execute bit lets this file pass the lookup, so the failure comes from the launch itself.
  // The explicit length of 16 covers the two leading bytes and the 14 characters of text.
  writeExecutable(broken, std::string("\x7f\x01 not a program", 16));
  testing::ScopedEnvironment path("QUARNEL_IDB_COMPANION_PATH", broken.string());
  rig.start();
  ASSERT_TRUE(rig.runUntil([&] { return rig.completed; }));
  EXPECT_THAT(rig.errorText(), StartsWith("idb_companion could not be launched: "));
  EXPECT_EQ(rig.source->transportStatusDescription(), "companion=none");
  // After a failed launch there is no process and no call to release, and `stop` must cope with
  // that.
  rig.source->stop();
}

TEST(IdbFrameSourceTest, GivesUpOnTheSocketAfterAHundredWaitsAndKillsTheCompanion) {
  Rig rig("no-socket");
  rig.start();
  ASSERT_TRUE(rig.runUntil([&] { return rig.companionLaunched(); }));
  const pid_t pid = rig.companionPid();
  // 99 sleeps of 100 ms make 9900 ms, and the start must still be pending. The hundredth, at 10 s,
  // ends it with an error through the completion, not through the failure handler.
  rig.executor.advance(9900ms);  // the 99th sleep: the socket may still come
  EXPECT_FALSE(rig.completed);
  rig.executor.advance(100ms);
  ASSERT_TRUE(rig.completed);
  EXPECT_EQ(rig.errorText(), "direct stream transport unavailable: idb_companion socket never appeared for " + rig.udid);
  EXPECT_TRUE(waitReally([&] { return processGone(pid); }));
  EXPECT_TRUE(rig.failures.empty());
}

TEST(IdbFrameSourceTest, ConnectsAtTheFirstCheckAfterTheSocketAppears) {
  Rig rig;
  const auto gate = rig.home.root() / "socket-gate";
  testing::ScopedEnvironment gateVariable("QUARNEL_IDB_STANDIN_SOCKET_GATE", gate.string());
  rig.start();
  ASSERT_TRUE(rig.runUntil([&] { return rig.companionLaunched(); }));
  const auto startedAt = rig.clock.now();
  rig.executor.advance(3s);
  EXPECT_FALSE(rig.completed);
  std::ofstream(gate).put('1');
  ASSERT_TRUE(waitReally([&] { return fs::exists(rig.socket()); }));
  rig.executor.advance(100ms);
  ASSERT_TRUE(rig.completed);
  EXPECT_FALSE(rig.startError) << rig.errorText();
  // The checks up to 3000 ms find nothing. The socket appears while the manual clock stands still,
  // so the next check, at 3100 ms, is the first that can see it.
  EXPECT_EQ(*rig.completedAt - startedAt, 3100ms);
  ASSERT_TRUE(rig.runUntil([&] { return !rig.frames.empty(); }));
}

TEST(IdbFrameSourceTest, StopDuringTheSocketWaitEndsTheStartWithoutErrorOrCall) {
  Rig rig("no-socket");
  rig.start();
  ASSERT_TRUE(rig.runUntil([&] { return rig.companionLaunched(); }));
  const pid_t pid = rig.companionPid();
  // The status line carries the companion's standard error while it runs.
  const auto alive = "companion=" + std::to_string(pid) + "(alive) stderr=\u2026standin companion: serving no socket";
  // The text comes through a pipe read outside the test's control and may lag behind the launch,
  // so the whole line is polled for.
  EXPECT_TRUE(waitReally([&] { return rig.source->transportStatusDescription() == alive; }))
      << rig.source->transportStatusDescription();
  rig.executor.advance(500ms);
  rig.source->stop();
  // The pending wait notices the stop at its next check, so one more interval must pass before the
  // completion is called.
  rig.executor.advance(100ms);
  ASSERT_TRUE(rig.completed);
  EXPECT_FALSE(rig.startError);
  EXPECT_TRUE(waitReally([&] { return processGone(pid); }));
  EXPECT_EQ(rig.source->receivedPayloadCount(), 0);
  EXPECT_TRUE(rig.failures.empty());
}

TEST(IdbFrameSourceTest, ACompanionExitDuringTheSocketWaitFailsOnceThenTheStartReturns) {
  Rig rig("exit-before-socket");
  rig.start();
  ASSERT_TRUE(rig.runUntil([&] { return !rig.failures.empty(); }));
  EXPECT_EQ(rig.failures, std::vector<std::string>{"idb_companion exited: \u2026standin companion gave up"});
  // The order matters to an owner: the failure comes first, while the start is still pending. The
  // completion follows at the next socket check and carries no error, so the same fault is not
  // reported twice.
  EXPECT_FALSE(rig.completed);
  rig.executor.advance(100ms);
  ASSERT_TRUE(rig.completed);
  EXPECT_FALSE(rig.startError);
}

TEST(IdbFrameSourceTest, StopWhileStaleCompanionsAreKilledLaunchesNothing) {
  Rig rig;
  const auto gate = rig.home.root() / "pkill-gate";
  const auto pkill = rig.home.root() / "bin/pkill";
  // This replacement for pkill runs until the gate file exists, which holds the source in its kill
  // step while `stop` is called. It also shows that `start` does not wait for pkill: if it did,
  // the gate would never be written and the test would hang.
  writeExecutable(pkill, "#!/bin/sh\nwhile [ ! -e '" + gate.string() + "' ]; do sleep 0.01; done\n");
  testing::ScopedEnvironment pkillPath("QUARNEL_PKILL_PATH", pkill.string());
  rig.start();
  rig.source->stop();
  std::ofstream(gate).put('1');
  ASSERT_TRUE(rig.runUntil([&] { return rig.completed; }));
  EXPECT_FALSE(rig.startError);
  EXPECT_FALSE(fs::exists(rig.home.root() / "companion.log"));
  EXPECT_EQ(rig.source->transportStatusDescription(), "companion=none");
}

TEST(IdbFrameSourceTest, KillsAStaleCompanionOfTheSimulatorBeforeStarting) {
  Rig rig;
  // A companion for the same simulator left from an earlier run, serving nothing.
  testing::ScopedEnvironment noSocket("QUARNEL_IDB_STANDIN_BEHAVIOUR", "no-socket");
  const std::string staleSocket = (rig.home.root() / "old.sock").string();
  // `--udid` and the UDID must directly follow the program path, because the kill matches the
  // command line against "idb_companion --udid <udid>".
  std::vector<std::string> argvText{kStandIn, "--udid", rig.udid, "--grpc-domain-sock", staleSocket};
  std::vector<char*> argv;
  // The pointers refer to the strings in `argvText`, which must stay unchanged until the spawn.
  // The null pointer added after them ends the list, as `posix_spawn` requires.
  for (auto& argument : argvText) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t stale = -1;
  ASSERT_EQ(::posix_spawn(&stale, kStandIn.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  // Once its last argument is in the log, the old companion is certainly running under its own
  // command line, where pkill can find it.
  ASSERT_TRUE(waitReally([&] { return rig.companionLog().find("arg " + staleSocket) != std::string::npos; }));
  ::setenv("QUARNEL_IDB_STANDIN_BEHAVIOUR", "stream", 1);

  rig.startAndWait();
  int raw = 0;
  // The test spawned this process and so must reap it. The raw status also tells death by SIGKILL
  // from an ordinary exit, which a check for a vanished process could not.
  ASSERT_EQ(::waitpid(stale, &raw, 0), stale);
  EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGKILL);
  ASSERT_FALSE(rig.startError) << rig.errorText();
  ASSERT_TRUE(rig.runUntil([&] { return !rig.frames.empty(); }));
  rig.source->stop();
}

// The capture service makes a fresh source for every restart: after the companion dies, the
// next one for the same simulator streams again.
TEST(IdbFrameSourceTest, TheCaptureServiceRestartsTheStreamAfterTheCompanionDies) {
  Rig rig;
  // Keeps every source alive after the service lets go of it, so the test can still ask the first
  // one for its status.
  std::vector<std::shared_ptr<IdbFrameSource>> made;
  ScreenCaptureService service({.mainExecutor = rig.executor,
                                .clock = rig.clock,
                                .currentPlatform = [] { return TargetPlatform::iOS; },
                                .trackError = nullptr,
                                .freezeProbe = [](const std::string&, std::function<void()> done) { done(); }});
  int images = 0;
  // The comparison adds 1 for an image and 0 for null, so a callback without an image does not
  // count as a streamed frame.
  service.onFrameProcessed = [&](PixelBufferRef image) { images += image != nullptr; };
  service.bindDirectSource(rig.udid, [&] {
    made.push_back(rig.makeSource());
    return made.back();
  });
  // The socket wait moves on by one check once the socket exists; frames then arrive in real
  // time while the service's clock stands still, so no stall is seen.
  auto connect = [&](std::size_t sources) {
    EXPECT_TRUE(rig.runUntil([&] { return made.size() == sources; }));
    EXPECT_TRUE(waitReally([&] {
      rig.executor.runDue();
      return fs::exists(made.back()->socketPath());
    }));
    rig.executor.advance(100ms);
  };
  connect(1);
  ASSERT_TRUE(rig.runUntil([&] { return images > 0; }));

  const auto status = made[0]->transportStatusDescription();
  // From "companion=4711(alive)" the parse starts after the equals sign and stops at the
  // parenthesis, giving 4711.
  const pid_t first = static_cast<pid_t>(std::atoi(status.c_str() + status.find('=') + 1));
  ::kill(first, SIGKILL);
  // The restart is counted when the failure arrives, before the one-second delay has passed and so
  // before a second source exists.
  ASSERT_TRUE(rig.runUntil([&] { return service.directRestartCount() == 1; }));
  EXPECT_EQ(made[0]->transportStatusDescription(), "companion=none");
  const int before = images;
  rig.executor.advance(1s);  // the service starts the next source a second after the failure
  connect(2);
  // Compared with the count taken after the failure, so frames from the first companion cannot
  // satisfy it.
  ASSERT_TRUE(rig.runUntil([&] { return images > before; }));
  service.unbindDirectSource();
}

}  // namespace
}  // namespace quarnel::platform::direct_stream
