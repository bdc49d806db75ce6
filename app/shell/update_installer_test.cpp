/*
 * Checks the feed address, the signed statement and the installer itself, using archives packed by
 * the system's tar and a folder under a temporary home. The fixture hands the installer the public
 * half of its own SigningKey in place of the built-in key, so a test can sign whatever release it
 * needs. The installer tests follow one pattern: build an archive, sign a statement for it,
 * install, then read the program's text back through "current" to see which version is live. The
 * refusal test first installs a good release, because it needs a working version that each failure
 * must leave alone.
 */
#include "app/shell/update_installer.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "base/base64.hpp"
#include "app/shell/testing/signing_key.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::shell {
namespace {
namespace fs = std::filesystem;

TEST(AppcastFeedTest, KeepsTheOriginAndReplacesEverythingElse) {
  struct Case {
    const char* download;
    std::optional<std::string> feed;
  } cases[] = {
      {"https://dl.example.com/releases/1.5/Quarnel.tar.gz?sig=1#x", "https://dl.example.com/appcast.xml"},
      {"https://user:pw@dl.example.com:8443/a/b", "https://user:pw@dl.example.com:8443/appcast.xml"},
      {"http://127.0.0.1:9000", "http://127.0.0.1:9000/appcast.xml"},
      {"/relative/path.tar.gz", std::nullopt},
      {"not an address", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(appcastFeedURL(c.download), c.feed) << c.download;
}

using testing::SigningKey;

class UpdateInstallerTest : public ::testing::Test {
 protected:
  // A release archive holding one program file with `text`.
  std::string archive(const std::string& text) {
    fs::path folder = home.root() / "build";
    // Clears the previous call's tree. The archive's bytes are returned in memory, so archives
    // made earlier stay usable although each call overwrites release.tar.gz.
    fs::remove_all(folder);
    fs::create_directories(folder / "bin");
    std::ofstream(folder / "bin" / "quarnel") << text;
    fs::path file = home.root() / "release.tar.gz";
    // With -C the member names start at "bin", which puts the program at bin/quarnel in the
    // staging folder, where install() looks for it.
    std::string command = "tar -czf '" + file.string() + "' -C '" + folder.string() + "' bin";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::string read(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Members initialise in declaration order: root needs home, and installer needs both root and
  // key, so these lines cannot be reordered freely.
  quarnel::testing::TemporaryHome home;
  SigningKey key;
  fs::path root = home.root() / "install";
  UpdateInstaller installer{root, key.publicKey()};
  AppVersion running{1, 4, 2, 0};
};

TEST_F(UpdateInstallerTest, InstallsSignedReleasesAndSwitchesCurrent) {
  auto first = archive("1.5.0");
  // The version, build, platform and bytes given to signRelease must equal those passed to
  // install(), since the installer rebuilds the statement from its own arguments.
  installer.install(first, key.signRelease("1.5.0", 61, "linux", first), {"1.5.0", 61, "linux"}, running);
  ASSERT_TRUE(installer.currentVersion());
  EXPECT_EQ(read(*installer.currentVersion() / "bin" / "quarnel"), "1.5.0");

  auto second = archive("1.6.0");
  // The running version is an argument and is not read from "current", so the second install
  // states 1.5.0 (61) itself.
  installer.install(second, key.signRelease("1.6.0", 70, "linux", second), {"1.6.0", 70, "linux"}, {1, 5, 0, 61});
  EXPECT_EQ(read(root / "current" / "bin" / "quarnel"), "1.6.0");
  EXPECT_TRUE(fs::exists(root / "versions" / "1.5.0+61" / "bin" / "quarnel"));  // the way back stays
  // The rename over "current" uses up the temporary link.
  EXPECT_FALSE(fs::exists(root / "current.new"));
}

// Pins the exact bytes that get signed, the newline after the last line included; any change here
// would invalidate signatures made over the old text.
TEST(ReleaseStatementTest, NamesTheReleaseAndTheArchivesDigest) {
  EXPECT_EQ(releaseStatement({"1.6.0", 70, "linux"}, "abc"),
            "quarnel-release-v1\nversion=1.6.0\nbuild=70\nplatform=linux\n"
            "sha256=ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n");
}

TEST_F(UpdateInstallerTest, RefusesWhatItCannotTrustAndKeepsTheRunningVersion) {
  auto good = archive("1.5.0");
  installer.install(good, key.signRelease("1.5.0", 50, "linux", good), {"1.5.0", 50, "linux"}, running);
  // Equal to the release just installed, so a case must offer something above 1.5.0 (50) to pass
  // the version check.
  const AppVersion now{1, 5, 0, 50};
  auto tampered = archive("evil");
  auto old = archive("1.4.0");
  const std::string oldSignature = key.signRelease("1.4.0", 40, "linux", old);
  // The first seven cases fail at the signature: the statement rebuilt from the offered release
  // differs from the signed one, the key is another, or the text is no 64-byte signature. The last
  // four are signed correctly for what they claim, so it is the later version checks that must
  // refuse them.
  struct Case {
    const char* name;
    std::string archive;
    std::string signature;
    ReleaseIdentity release;
  } cases[] = {
      {"signed by another key", tampered, SigningKey().signRelease("1.6.0", 60, "linux", tampered), {"1.6.0", 60, "linux"}},
      {"signature of other bytes", tampered, key.signRelease("1.6.0", 60, "linux", good), {"1.6.0", 60, "linux"}},
      {"the archive alone signed", tampered, key.sign(tampered), {"1.6.0", 60, "linux"}},
      {"not base64", tampered, "!!", {"1.6.0", 60, "linux"}},
      // A replay: an older signed archive offered as a newer release.
      {"older archive relabelled", old, oldSignature, {"1.6.0", 60, "linux"}},
      {"older build relabelled", old, oldSignature, {"1.4.0", 61, "linux"}},
      {"another platform's release", tampered, key.signRelease("1.6.0", 60, "macos", tampered), {"1.6.0", 60, "linux"}},
      {"signed but older than running", old, oldSignature, {"1.4.0", 40, "linux"}},
      {"signed but the running one", good, key.signRelease("1.5.0", 50, "linux", good), {"1.5.0", 50, "linux"}},
      {"climbing version", tampered, key.signRelease("../../escape", 60, "linux", tampered), {"../../escape", 60, "linux"}},
      {"empty version", tampered, key.signRelease("", 60, "linux", tampered), {"", 60, "linux"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(installer.install(c.archive, c.signature, c.release, now), UpdateInstallError);
    EXPECT_EQ(read(root / "current" / "bin" / "quarnel"), "1.5.0");
  }
  // The loop has already shown that this release is refused; here the wording counts, with both
  // versions and their builds in it.
  try {
    installer.install(old, oldSignature, {"1.4.0", 40, "linux"}, now);
  } catch (const UpdateInstallError& error) {
    EXPECT_EQ(std::string(error.what()),
              "The update offers version 1.4.0 (40), which is not newer than the running 1.5.0 (50); nothing was "
              "installed.");
  }
  EXPECT_FALSE(fs::exists(home.root() / "escape"));
  // These refusals come before install() creates any folder.
  EXPECT_FALSE(fs::exists(root / "versions" / "1.6.0+60"));
  EXPECT_FALSE(fs::exists(root / "versions" / "1.4.0+40"));

  // A signed archive that is no archive unpacks to nothing and switches nothing.
  std::string garbage = "not a tarball";
  // The signature matches these bytes, so the failure has to come from unpacking, after the
  // staging folder exists. That is why its removal is checked as well.
  EXPECT_THROW(installer.install(garbage, key.signRelease("1.7.0", 1, "linux", garbage), {"1.7.0", 1, "linux"}, now),
               UpdateInstallError);
  EXPECT_EQ(read(root / "current" / "bin" / "quarnel"), "1.5.0");
  EXPECT_FALSE(fs::exists(root / "versions" / "1.7.0+1.partial"));

  // A signed archive without the program would leave nothing to relaunch into.
  fs::path empty = home.root() / "empty";
  // This one unpacks without error and is stopped by the check for bin/quarnel. The final folder
  // appears only through the rename after that check, so it must be absent.
  fs::create_directories(empty / "share");
  std::string command = "tar -czf '" + (home.root() / "empty.tar.gz").string() + "' -C '" + empty.string() + "' share";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(home.root() / "empty.tar.gz", std::ios::binary);
  std::string programless(std::istreambuf_iterator<char>(in), {});
  EXPECT_THROW(installer.install(programless, key.signRelease("1.8.0", 1, "linux", programless), {"1.8.0", 1, "linux"}, now),
               UpdateInstallError);
  EXPECT_EQ(read(root / "current" / "bin" / "quarnel"), "1.5.0");
  EXPECT_FALSE(fs::exists(root / "versions" / "1.8.0+1"));
}

TEST(UpdateInstallerAvailabilityTest, WithoutAnInstallRootNothingIsInstalled) {
  UpdateInstaller installer(std::nullopt);
  EXPECT_FALSE(installer.available());
  try {
    // The install root is checked before the signature, so neither "x" nor "y" has to be valid to
    // get the expected message.
    installer.install("x", "y", {"1.0.0", 1, "linux"}, AppVersion{});
    FAIL() << "installed without an install root";
  } catch (const UpdateInstallError& error) {
    EXPECT_EQ(std::string(error.what()), UpdateInstaller::kNotAvailable);
  }
  // The built-in key is a well-formed Ed25519 public key.
  EXPECT_EQ(base::decodeBase64(builtInReleaseKey())->size(), 32U);
}

}  // namespace
}  // namespace quarnel::shell
