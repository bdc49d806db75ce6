// Installing an update on Linux: the archive's Ed25519 signature is checked against the
// release key built into the program before anything is unpacked; the archive is unpacked
// into "versions/<version>" below the install root and "current" is switched to it with one
// rename, so a failure at any step leaves the running version in place. Without an install
// root installation is not available. Nothing downloaded runs unchecked.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace quarnel::ui::shell {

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

class UpdateInstaller {
 public:
  // `installRoot` none: installation is not available. `publicKeyBase64` defaults to the
  // built-in release key.
  explicit UpdateInstaller(std::optional<std::filesystem::path> installRoot,
                           std::string publicKeyBase64 = std::string(builtInReleaseKey()));

  bool available() const { return installRoot_.has_value(); }
  static constexpr std::string_view kNotAvailable =
      "Installing updates is not available for this installation. Download the new version from the website.";

  // Checks, unpacks and switches; returns the new version's folder. Throws UpdateInstallError
  // naming what failed (a bad signature, a version name that is not a plain folder name, an
  // archive that does not unpack or holds no bin/quarnel); nothing changes then.
  std::filesystem::path install(std::string_view archive, std::string_view signatureBase64,
                                const std::string& version);

  // The folder "current" points at, if any.
  std::optional<std::filesystem::path> currentVersion() const;

 private:
  std::optional<std::filesystem::path> installRoot_;
  std::string publicKey_;
};

}  // namespace quarnel::ui::shell
