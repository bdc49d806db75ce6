/*
 * Runs the installer against real tar archives in a temporary home, signed with a key made for the
 * test. The fixture builds an archive, the test signs its bytes and passes both to install(), then
 * reads the program through the "current" link to see which version is active. The refusal tests
 * first install a good version, because only then can they show that a failure leaves it in place.
 * The feed address and the installer without an install root are tested without the fixture.
 */
#include "app/ui/shell/update_installer.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "base/base64.hpp"
#include "app/ui/shell/testing/signing_key.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::ui::shell {
namespace {
namespace fs = std::filesystem;

// The cases cover a query and fragment that are dropped, a user, password and port that are kept,
// an address without a path that gains one, and two texts that give no feed.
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

// Members are built in the order they stand: the install root needs the home, and the installer
// needs the root and the key.
class UpdateInstallerTest : public ::testing::Test {
 protected:
  // A release archive holding one program file with `text`.
  std::string archive(const std::string& text) {
    // The build folder and the tar file are reused by each call. The bytes are returned as a
    // string, so an archive made earlier stays usable after the next one is built.
    fs::path folder = home.root() / "build";
    fs::remove_all(folder);
    fs::create_directories(folder / "bin");
    // The temporary stream closes at the end of this statement, so the text is on disk before tar
    // reads it.
    std::ofstream(folder / "bin" / "quarnel") << text;
    fs::path file = home.root() / "release.tar.gz";
    std::string command = "tar -czf '" + file.string() + "' -C '" + folder.string() + "' bin";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static std::string read(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  quarnel::testing::TemporaryHome home;
  SigningKey key;
  fs::path root = home.root() / "install";
  UpdateInstaller installer{root, key.publicKey()};
};

TEST_F(UpdateInstallerTest, InstallsSignedReleasesAndSwitchesCurrent) {
  auto first = archive("1.5.0");
  installer.install(first, key.sign(first), "1.5.0+61");
  ASSERT_TRUE(installer.currentVersion());
  EXPECT_EQ(read(*installer.currentVersion() / "bin" / "quarnel"), "1.5.0");

  auto second = archive("1.6.0");
  installer.install(second, key.sign(second), "1.6.0+70");
  EXPECT_EQ(read(root / "current" / "bin" / "quarnel"), "1.6.0");
  EXPECT_TRUE(fs::exists(root / "versions" / "1.5.0+61" / "bin" / "quarnel"));  // the way back stays
  // The name "current.new" must be gone once the switch is done.
  EXPECT_FALSE(fs::exists(root / "current.new"));
}

TEST_F(UpdateInstallerTest, RefusesWhatItCannotTrustAndKeepsTheRunningVersion) {
  auto good = archive("1.5.0");
  installer.install(good, key.sign(good), "1.5.0");
  auto tampered = archive("evil");
  // Each case has one thing wrong. The first three carry a usable version and a bad signature; the
  // last two carry a valid signature, so only the version name can be the reason for the refusal.
  struct Case {
    const char* name;
    std::string signature;
    std::string version;
  } cases[] = {
      {"signed by another key", SigningKey().sign(tampered), "1.6.0"},
      {"signature of other bytes", key.sign(good), "1.6.0"},
      {"not base64", "!!", "1.6.0"},
      {"climbing version", key.sign(tampered), "../../escape"},
      {"empty version", key.sign(tampered), ""},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(installer.install(tampered, c.signature, c.version), UpdateInstallError) << c.name;
    EXPECT_EQ(read(root / "current" / "bin" / "quarnel"), "1.5.0") << c.name;
  }
  EXPECT_FALSE(fs::exists(home.root() / "escape"));
  EXPECT_FALSE(fs::exists(root / "versions" / "1.6.0"));

  // A signed archive that is no archive unpacks to nothing and switches nothing.
  std::string garbage = "not a tarball";
  EXPECT_THROW(installer.install(garbage, key.sign(garbage), "1.7.0"), UpdateInstallError);
  EXPECT_EQ(read(root / "current" / "bin" / "quarnel"), "1.5.0");
  EXPECT_FALSE(fs::exists(root / "versions" / "1.7.0.partial"));

  // A signed archive without the program would leave nothing to relaunch into.
  fs::path empty = home.root() / "empty";
  // The archive is well formed and correctly signed but holds just "share", so the refusal must
  // come from the missing bin/quarnel.
  fs::create_directories(empty / "share");
  std::string command = "tar -czf '" + (home.root() / "empty.tar.gz").string() + "' -C '" + empty.string() + "' share";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(home.root() / "empty.tar.gz", std::ios::binary);
  std::string programless(std::istreambuf_iterator<char>(in), {});
  EXPECT_THROW(installer.install(programless, key.sign(programless), "1.8.0"), UpdateInstallError);
  EXPECT_EQ(read(root / "current" / "bin" / "quarnel"), "1.5.0");
  EXPECT_FALSE(fs::exists(root / "versions" / "1.8.0"));
}

TEST(UpdateInstallerAvailabilityTest, WithoutAnInstallRootNothingIsInstalled) {
  UpdateInstaller installer(std::nullopt);
  EXPECT_FALSE(installer.available());
  try {
    // The archive and signature are nonsense on purpose: the message checked below shows that the
    // missing install root is reported before either matters.
    installer.install("x", "y", "1.0.0");
    FAIL() << "installed without an install root";
  } catch (const UpdateInstallError& error) {
    EXPECT_EQ(std::string(error.what()), UpdateInstaller::kNotAvailable);
  }
  // The built-in key is a well-formed Ed25519 public key.
  EXPECT_EQ(base::decodeBase64(builtInReleaseKey())->size(), 32U);
}

}  // namespace
}  // namespace quarnel::ui::shell
