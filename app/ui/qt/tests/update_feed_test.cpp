// The update feed read with Qt's XML reader, and the launcher fetching it over HTTPS from a
// loopback server, choosing a release, downloading and installing it.
#include "app/ui/qt/shell/update_feed.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/environment/http_transport.hpp"
#include "app/shell/testing/loopback_https.hpp"
#include "app/shell/testing/signing_key.hpp"
#include "app/shell/update_installer.hpp"
#include "app/shell/update_launcher.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::ui::qt {
namespace {
namespace fs = std::filesystem;
using shell::UpdateFeedItem;
using shell::UpdateProgress;
using Phase = UpdateProgress::Phase;

// An empty platform, signature or length leaves its attribute out altogether, so a test can build
// an incomplete release. The values go in unescaped and must hold no XML special characters.
std::string enclosure(const std::string& url, const std::string& platform, const std::string& signature,
                      const std::string& length = "") {
  return "<enclosure url=\"" + url + "\" type=\"application/gzip\"" + (length.empty() ? "" : " length=\"" + length + "\"") +
         (platform.empty() ? "" : " quarnel:platform=\"" + platform + "\"") +
         (signature.empty() ? "" : " quarnel:signature=\"" + signature + "\"") + "/>";
}

// The version and build elements are written even for empty text, so an empty build gives an empty
// element, not a missing one. The quarnel prefix is bound only by the root element that feed()
// adds.
std::string item(const std::string& version, const std::string& build, const std::string& enclosures) {
  return "<item><title>Quarnel " + version + "</title><quarnel:version>" + version + "</quarnel:version><quarnel:build>" +
         build + "</quarnel:build>" + enclosures + "</item>";
}

// Binds the quarnel prefix to the parser's own namespace constant, so the names written by item()
// and enclosure() resolve to the ones the parser looks for.
std::string feed(const std::string& items) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" xmlns:quarnel=\"" +
         std::string(kUpdateFeedNamespace) + "\"><channel><title>Quarnel</title>" + items + "</channel></rss>";
}

// Only the first item is complete, and its two enclosures become two entries that share version
// and build. The others each lack one thing: a build, a build that is not negative, a signature, a
// numeric length, a version, or a version in the right namespace.
TEST(UpdateFeedTest, ReadsEveryCompleteReleaseAndLeavesOutTheRest) {
  auto text = feed(item("1.5.0", "57",
                        enclosure("https://dl.example/q-1.5.0-linux.tar.gz", "linux", "c2ln", "1200") +
                            enclosure("https://dl.example/q-1.5.0-mac.zip", "macos", "bWFj")) +
                   item("1.6.0", "", enclosure("https://dl.example/no-build.tar.gz", "linux", "eA==")) +
                   item("1.6.1", "-3", enclosure("https://dl.example/negative.tar.gz", "linux", "eA==")) +
                   item("1.7.0", "70", enclosure("https://dl.example/unsigned.tar.gz", "linux", "")) +
                   item("1.8.0", "80", enclosure("https://dl.example/bad-length.tar.gz", "linux", "eA==", "12kB")) +
                   "<item><quarnel:build>90</quarnel:build>" + enclosure("https://dl.example/x", "linux", "eA==") + "</item>" +
                   // Elements of other namespaces with our names do not count.
                   "<item xmlns:other=\"urn:other\"><other:version>2.0.0</other:version><quarnel:build>1</quarnel:build>" +
                   enclosure("https://dl.example/y", "linux", "eA==") + "</item>");
  auto items = parseUpdateFeed(text);
  ASSERT_EQ(items.size(), 2U);
  // The length attribute arrives as the number 1200, while the macOS enclosure, which has none,
  // gets an empty optional and is still listed. The signature text is carried over as it stands.
  EXPECT_EQ(items[0], (UpdateFeedItem{"1.5.0", 57, "linux", "https://dl.example/q-1.5.0-linux.tar.gz", 1200, "c2ln"}));
  EXPECT_EQ(items[1], (UpdateFeedItem{"1.5.0", 57, "macos", "https://dl.example/q-1.5.0-mac.zip", std::nullopt, "bWFj"}));
}

TEST(UpdateFeedTest, RefusesWhatIsNoFeed) {
  // The closing channel and rss tags take 16 characters, so cutting 20 also breaks the item's end
  // tag after its enclosure was read in full. A parser that returned what it had gathered so far
  // would pass that release on.
  const std::string whole = feed(item("1.5.0", "57", enclosure("https://dl.example/a.tar.gz", "linux", "eA==")));
  const std::string cases[] = {
      "",
      "just text",
      "<html><body>Maintenance</body></html>",
      "<rss version=\"2.0\"></rss>",
      whole.substr(0, whole.size() - 20),  // cut short: not read as a shorter list
      "<rss><channel><item></channel></rss>",
  };
  for (const auto& text : cases) EXPECT_THROW(parseUpdateFeed(text), shell::UpdateFeedError) << text;
  // The rss element without a channel is refused above, while a channel without items gives an
  // empty list, which the launcher can report as no update.
  EXPECT_TRUE(parseUpdateFeed(feed("")).empty());  // a feed without releases is still a feed
}

TEST(UpdateFeedTest, ChoosesTheNewestLinuxReleaseNewerThanTheRunningOne) {
  // Against 1.4.2 the 1.4.0 entry is too old, 1.6.0 is for macOS and 1.x is no version despite its
  // build of 99. That leaves two builds of 1.5.0, of which 58 wins over 57.
  std::vector<UpdateFeedItem> items = {
      {"1.4.0", 40, "linux", "https://a/1.4", {}, "s"}, {"1.6.0", 60, "macos", "https://a/mac", {}, "s"},
      {"1.5.0", 58, "linux", "https://a/58", {}, "s"},  {"1.5.0", 57, "linux", "https://a/57", {}, "s"},
      {"1.x", 99, "linux", "https://a/bad", {}, "s"},
  };
  EXPECT_EQ(shell::newestLinuxRelease(items, {1, 4, 2, 0})->archiveUrl, "https://a/58");
  EXPECT_EQ(shell::newestLinuxRelease(items, {1, 5, 0, 57})->archiveUrl, "https://a/58");  // a newer build
  // The fourth number of the running version is its build. With 57 running, build 58 of the same
  // version counts as newer; with 58 running, nothing does, so an equal release is never offered.
  EXPECT_FALSE(shell::newestLinuxRelease(items, {1, 5, 0, 58}));
}

// The launcher against a loopback HTTPS release server, with a release key of the test's own.
class FeedUpdateLauncherTest : public ::testing::Test {
 protected:
  // The body runs after the members below are initialised, so root already names a folder inside
  // the temporary home.
  FeedUpdateLauncherTest() { fs::create_directories(root); }

  // A release archive whose program prints `text`.
  std::string archive(const std::string& text) {
    // The text names the build folder and the archive and is also the program's content, so
    // reading the installed file back tells which release was unpacked.
    fs::path folder = home.root() / ("build-" + text);
    fs::create_directories(folder / "bin");
    // The unnamed stream closes at the end of this statement, so the text is on disk before tar
    // reads it.
    std::ofstream(folder / "bin" / "quarnel") << text;
    fs::path file = home.root() / (text + ".tar.gz");
    // With -C the archive's paths start at bin/ and hold nothing of the temporary folder.
    std::string command = "tar -czf '" + file.string() + "' -C '" + folder.string() + "' bin";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Without a transport of its own, a test gets one that trusts this fixture's server certificate.
  // An empty installRoot stands for a program that cannot update itself. The launcher refers to
  // main and to this fixture, so it must be gone before they are.
  std::unique_ptr<shell::FeedUpdateLauncher> makeLauncher(std::optional<fs::path> installRoot,
                                                          std::shared_ptr<environment::HttpTransport> transport = nullptr) {
    shell::FeedUpdateLauncher::Dependencies dependencies;
    dependencies.transport = transport ? transport : environment::makeCurlTransport(server.certificateFile());
    dependencies.parseFeed = parseUpdateFeed;
    dependencies.installer = std::make_shared<shell::UpdateInstaller>(installRoot, key.publicKey());
    dependencies.runningVersion = [] { return shell::AppVersion{1, 4, 2, 0}; };
    // Records the program that would be started, so the test process stays as it is.
    dependencies.relaunch = [this](const fs::path& program) { relaunched.push_back(program); };
    return std::make_unique<shell::FeedUpdateLauncher>(main, std::move(dependencies));
  }

  // Only the download address varies. The entry names 1.5.0 (57) even where the feed offers
  // nothing newer, and the launcher then reports no update: the feed decides what is installed,
  // not the entry.
  static environment::AppUpdateInfo entry(const std::string& downloadUrl) {
    return {"1.5.0", 57, "1.0.0", environment::AppUpdateSeverity::recommended, downloadUrl, std::nullopt, std::nullopt};
  }

  // Runs the main loop until the check started last has ended (every check reports
  // `checking` first, so its end is always a change).
  UpdateProgress finish(shell::FeedUpdateLauncher& launcher) {
    // Set by the subscription below on any of the three phases that end a check. The subscription
    // is held in a local, so it lasts until the final state has been read.
    bool ended = false;
    auto subscription = launcher.progress().subscribe([&](const UpdateProgress& progress) {
      ended = progress.phase == Phase::installed || progress.phase == Phase::noUpdate || progress.phase == Phase::failed;
    });
    EXPECT_TRUE(main.runUntil([&] { return ended; }));
    // Runs what is still due after the final phase was reported, so follow-up work has been done
    // before the tests look at its results.
    main.runDue();
    return launcher.progress().value();
  }

  // Reads through the current entry of the install root, as a user's start would. Where nothing is
  // installed the stream does not open and the result is an empty string.
  std::string currentProgram() const {
    std::ifstream in(root / "current" / "bin" / "quarnel");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The order matters: root is built from home, so home comes first, and as members are destroyed
  // in reverse it also outlasts the server and the key.
  quarnel::testing::TemporaryHome home;
  quarnel::testing::ManualExecutor main;
  shell::testing::LoopbackHttpsServer server;
  shell::testing::SigningKey key;
  fs::path root = home.root() / "install";
  std::vector<fs::path> relaunched;
};

TEST_F(FeedUpdateLauncherTest, InstallsTheNewestReleaseAndRelaunchesIntoIt) {
  auto release = archive("1.5.0");
  auto older = archive("1.4.0");
  // The older release comes first in the feed, so taking the first entry would fail here. Its
  // archive and the macOS one are listed but not served, and the request counts at the end show
  // that neither was asked for.
  server.serve("/appcast.xml",
               {200,
                feed(item("1.4.0", "40", enclosure(server.origin() + "/1.4.0.tar.gz", "linux", key.signRelease("1.4.0", 40, "linux", older))) +
                     item("1.5.0", "57",
                          enclosure(server.origin() + "/files/1.5.0.tar.gz", "linux", key.signRelease("1.5.0", 57, "linux", release),
                                    std::to_string(release.size())) +
                              enclosure(server.origin() + "/files/1.5.0.zip", "macos", key.sign("mac")))),
                "application/rss+xml"});
  server.serve("/files/1.5.0.tar.gz", {200, release});
  auto launcher = makeLauncher(root);
  // Neighbouring repeats are folded into one, as a download may report its progress many times
  // while the phase stays the same.
  std::vector<Phase> phases;
  auto subscription = launcher->progress().subscribe([&](const UpdateProgress& p) {
    if (phases.empty() || phases.back() != p.phase) phases.push_back(p.phase);
  });

  // The feed lives at the download address's origin, whatever its path, query and fragment.
  launcher->launchUpdate(entry(server.origin() + "/releases/1.5.0/Quarnel-1.5.0.tar.gz?token=1#notes"));
  EXPECT_EQ(launcher->feedURL(), server.origin() + "/appcast.xml");
  auto progress = finish(*launcher);

  EXPECT_EQ(progress.phase, Phase::installed) << progress.message;
  EXPECT_EQ(progress.message, "1.5.0 (57)");
  EXPECT_EQ(progress.received, release.size());
  EXPECT_EQ(phases, (std::vector{Phase::checking, Phase::downloading, Phase::installing, Phase::installed}));
  EXPECT_EQ(currentProgram(), "1.5.0");
  ASSERT_EQ(relaunched.size(), 1U);
  // The relaunch goes to the release's own folder, named version+build, not through current. This
  // is the layout from which installRootOf finds the root again for the next update.
  EXPECT_EQ(relaunched[0], root / "versions" / "1.5.0+57" / "bin" / "quarnel");
  EXPECT_EQ(server.count("/appcast.xml"), 1);
  EXPECT_EQ(server.count("/1.4.0.tar.gz"), 0);
  EXPECT_EQ(server.count("/files/1.5.0.zip"), 0);
}

// One launcher is used for both launches, so a feed address or an end state kept from the first
// would show up in the second.
TEST_F(FeedUpdateLauncherTest, EachLaunchChecksAgainFromItsOwnAddress) {
  shell::testing::LoopbackHttpsServer other;
  server.serve("/appcast.xml", {200, feed(""), "application/rss+xml"});
  auto launcher = makeLauncher(root, environment::makeCurlTransport(server.certificateFile()));
  launcher->launchUpdate(entry(server.origin() + "/a.tar.gz"));
  EXPECT_EQ(finish(*launcher).phase, Phase::noUpdate);
  // A second launch from another origin: its feed is the one read, and it is unreachable to
  // a client that does not trust that origin's certificate.
  launcher->launchUpdate(entry(other.origin() + "/b.tar.gz"));
  EXPECT_EQ(launcher->feedURL(), other.origin() + "/appcast.xml");
  auto progress = finish(*launcher);
  EXPECT_EQ(progress.phase, Phase::failed);
  EXPECT_NE(progress.message.find("Could not read the update feed"), std::string::npos) << progress.message;
  EXPECT_EQ(launcher->checks(), 2);
  // The first server was asked only once, so the second launch did not fall back on the earlier
  // origin.
  EXPECT_EQ(server.count("/appcast.xml"), 1);
  EXPECT_EQ(other.count("/appcast.xml"), 0);  // the handshake failed before any request
}

// The feed's 1.4.2 with build 0 equals the running version in all four numbers, so it is not
// newer. The message then names the running version.
TEST_F(FeedUpdateLauncherTest, NoNewerReleaseDownloadsNothing) {
  auto older = archive("1.4.0");
  server.serve("/appcast.xml",
               {200, feed(item("1.4.2", "0", enclosure(server.origin() + "/1.4.2.tar.gz", "linux", key.signRelease("1.4.2", 0, "linux", older)))),
                "application/rss+xml"});
  auto launcher = makeLauncher(root);
  launcher->launchUpdate(entry(server.origin() + "/x.tar.gz"));
  auto progress = finish(*launcher);
  EXPECT_EQ(progress.phase, Phase::noUpdate);
  EXPECT_EQ(progress.message, "1.4.2");
  EXPECT_EQ(server.count("/1.4.2.tar.gz"), 0);
  EXPECT_TRUE(relaunched.empty());
}

// Each row is expected to fail with its own message, and the shared checks after it hold that no
// current entry appears and nothing is relaunched.
TEST_F(FeedUpdateLauncherTest, AFailureSaysWhatWentWrongAndInstallsNothing) {
  auto release = archive("1.5.0");
  auto good = key.signRelease("1.5.0", 57, "linux", release);
  struct Case {
    const char* name;
    std::string downloadUrl;  // empty: the server's
    std::string feedText;     // "{archive}" stands for the archive's address
    int feedStatus = 200;
    std::string expected;
    bool withInstallRoot = true;
  };
  // The marker is swapped for the served archive's address inside the loop, so the rows can be
  // written without it.
  const std::string secure = "{archive}";
  auto one = [&](const std::string& url, const std::string& signature, const std::string& length = "") {
    return feed(item("1.5.0", "57", enclosure(url, "linux", signature, length)));
  };
  // The two size rows carry a valid signature, so only the length, 10 bytes more or less than the
  // archive, can refuse them. In the signature rows the archive is intact, but what was signed is
  // another release, the bare archive, or the right release under another key.
  const Case cases[] = {
      {"plain http download address", "http://127.0.0.1:9/a.tar.gz", one(secure, good), 200, "not a secure (https) address"},
      {"no install root", "", one(secure, good), 200, std::string(shell::UpdateInstaller::kNotAvailable), false},
      {"feed missing", "", "", 404, "answered HTTP 404"},
      {"feed not XML", "", "<html>Down for maintenance", 200, "cannot be read"},
      {"archive over plain http", "", one("http://127.0.0.1:9/1.5.0.tar.gz", good), 200, "not at a secure (https) address"},
      {"signed by another key", "", one(secure, shell::testing::SigningKey().signRelease("1.5.0", 57, "linux", release)),
       200, "signature does not match"},
      // A replay: the archive's signature as an older release, offered as 1.5.0 (57).
      {"signed as another release", "", one(secure, key.signRelease("1.4.0", 40, "linux", release)), 200,
       "signature does not match"},
      {"the archive alone signed", "", one(secure, key.sign(release)), 200, "signature does not match"},
      {"shorter than the feed says", "", one(secure, good, std::to_string(release.size() + 10)), 200, "not the size"},
      {"longer than the feed says", "", one(secure, good, std::to_string(release.size() - 10)), 200, "not the size"},
      {"archive missing", "", one(server.origin() + "/gone.tar.gz", good), 200, "answered HTTP 404"},
  };
  server.serve("/1.5.0.tar.gz", {200, release});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = c.feedText;
    // Rows with an address of their own, or with no feed at all, hold no marker and are served as
    // written.
    if (auto at = text.find(secure); at != std::string::npos) text.replace(at, secure.size(), server.origin() + "/1.5.0.tar.gz");
    server.serve("/appcast.xml", {c.feedStatus, text, "application/rss+xml"});
    // A fresh launcher for each row keeps one failure from colouring the next. The install root is
    // shared, so a row that did install something would fail the rows after it too.
    auto launcher = makeLauncher(c.withInstallRoot ? std::optional(root) : std::nullopt);
    launcher->launchUpdate(entry(c.downloadUrl.empty() ? server.origin() + "/releases/a.tar.gz" : c.downloadUrl));
    auto progress = finish(*launcher);
    EXPECT_EQ(progress.phase, Phase::failed);
    EXPECT_NE(progress.message.find(c.expected), std::string::npos) << progress.message;
    EXPECT_FALSE(fs::exists(root / "current"));
    EXPECT_TRUE(relaunched.empty());
  }
}

TEST(UpdateProgressTextTest, SaysWhatIsHappening) {
  // With a known total the text gives a percentage: 512 of 2048 is 25%. Without one it gives the
  // amount received, where 5 << 20 bytes reads as 5 MB. A failure's message is shown unchanged.
  struct Case {
    UpdateProgress progress;
    std::string text;
  } cases[] = {
      {{Phase::idle, 0, std::nullopt, ""}, ""},
      {{Phase::checking, 0, std::nullopt, ""}, "Checking for updates…"},
      {{Phase::downloading, 512, 2048, ""}, "Downloading the update… 25%"},
      {{Phase::downloading, 5 << 20, std::nullopt, ""}, "Downloading the update… 5 MB"},
      {{Phase::downloading, 0, 0, ""}, "Downloading the update… 0 MB"},  // a zero length divides nothing
      {{Phase::installed, 0, std::nullopt, "1.5.0 (57)"}, "Quarnel 1.5.0 (57) is installed. Restarting…"},
      {{Phase::noUpdate, 0, std::nullopt, "1.4.2"}, "Quarnel 1.4.2 is the newest version for Linux."},
      {{Phase::failed, 0, std::nullopt, "The feed is gone."}, "The feed is gone."},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::updateProgressText(c.progress), c.text);
}

// The root is what remains above versions/<release>/bin/quarnel, so
// /opt/quarnel/versions/1.5.0+57/bin/quarnel gives /opt/quarnel. The third path has a versions
// folder but no release folder below it, and so has no root.
TEST(InstallRootTest, OnlyAProgramInAVersionsFolderHasOne) {
  EXPECT_EQ(shell::installRootOf("/opt/quarnel/versions/1.5.0+57/bin/quarnel"), fs::path("/opt/quarnel"));
  EXPECT_FALSE(shell::installRootOf("/usr/bin/quarnel"));
  EXPECT_FALSE(shell::installRootOf("/opt/quarnel/versions/bin/quarnel"));
  EXPECT_FALSE(shell::installRootOf("/home/me/build/app/ui/qt/quarnel"));
}

}  // namespace
}  // namespace quarnel::ui::qt
