// Installing an update on Linux: the release's Ed25519 signature is checked against the
// release key built into the program before anything is unpacked. The key signs a statement
// of what identifies the release (version, build, platform and the archive's SHA-256), so a
// feed cannot pass off an older signed archive as a newer release, and a release older than
// the running version is refused whatever it says of itself. The archive is unpacked
// into "versions/<version>" below the install root and "current" is switched to it with one
// rename, so a failure at any step leaves the running version in place. Without an install
// root installation is not available. Nothing downloaded runs unchecked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/app_update.hpp"
#include "base/error.hpp"

namespace quarnel::shell {

class UpdateInstallError : public Error {
 public:
  using Error::Error;
};

// The feed of a download address: the same scheme, user, password, host and port, the path
// replaced by "/appcast.xml", no query or fragment; none for a text that is no absolute
// address.
std::optional<std::string> appcastFeedURL(std::string_view downloadUrl);

// The release key's raw 32 bytes, base64; the program's own.
std::string_view builtInReleaseKey();

// True when `signatureBase64` is a valid Ed25519 signature of `data` by `publicKeyBase64`.
bool verifyEd25519(std::string_view data, std::string_view signatureBase64, std::string_view publicKeyBase64);

// What identifies one release, as the feed names it.
struct ReleaseIdentity {
  std::string version;  // "1.6.0"
  std::int64_t build = 0;
  std::string platform;  // "linux"
};

// The text the release key signs for a release:
// "quarnel-release-v1\nversion=1.6.0\nbuild=70\nplatform=linux\nsha256=<64 hex digits>\n".
std::string releaseStatement(const ReleaseIdentity& release, std::string_view archive);

class UpdateInstaller {
 public:
  // `installRoot` none: installation is not available. `publicKeyBase64` defaults to the
  // built-in release key.
  explicit UpdateInstaller(std::optional<std::filesystem::path> installRoot,
                           std::string publicKeyBase64 = std::string(builtInReleaseKey()));

  bool available() const { return installRoot_.has_value(); }
  static constexpr std::string_view kNotAvailable =
      "Installing updates is not available for this installation. Download the new version from the website.";

  // Checks, unpacks and switches into "versions/<version>+<build>"; returns that folder.
  // Throws UpdateInstallError naming what failed (a signature that is not the release key's
  // over this release's statement, a release not newer than `running`, a version that is not
  // a plain folder name, an archive that does not unpack or holds no bin/quarnel); nothing
  // changes then.
  std::filesystem::path install(std::string_view archive, std::string_view signatureBase64,
                                const ReleaseIdentity& release, const AppVersion& running);

  // The folder "current" points at, if any.
  std::optional<std::filesystem::path> currentVersion() const;

 private:
  std::optional<std::filesystem::path> installRoot_;
  std::string publicKey_;
};

}  // namespace quarnel::shell
