#include "app/shell/update_installer.hpp"

#include <openssl/evp.h>

#include <fstream>
#include <memory>
#include <regex>
#include <system_error>

#include "app/platform/process_runner.hpp"
#include "base/base64.hpp"
#include "base/sha256.hpp"

namespace quarnel::shell {
namespace fs = std::filesystem;

std::optional<std::string> appcastFeedURL(std::string_view downloadUrl) {
  // scheme "://" [userinfo "@"] host [":" port], then anything.
  static const std::regex address(R"(^([A-Za-z][A-Za-z0-9+.-]*)://([^/?#@]*@)?([^/?#:@]+|\[[^\]/?#]+\])(:[0-9]*)?([/?#].*)?$)");
  std::match_results<std::string_view::const_iterator> parts;
  if (!std::regex_match(downloadUrl.begin(), downloadUrl.end(), parts, address)) return std::nullopt;
  return parts[1].str() + "://" + parts[2].str() + parts[3].str() + parts[4].str() + "/appcast.xml";
}

std::string_view builtInReleaseKey() {
  // The public half of the release signing key; its private half never leaves the release
  // machine.
  return "NcqULw8R1C9xxFmFW3VAZnH1VCfbqCqD8RPDZ9dhCMU=";
}

bool verifyEd25519(std::string_view data, std::string_view signatureBase64, std::string_view publicKeyBase64) {
  auto key = base::decodeBase64(publicKeyBase64);
  auto signature = base::decodeBase64(signatureBase64);
  if (!key || !signature || key->size() != 32 || signature->size() != 64) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key->data()),
                                  key->size()),
      EVP_PKEY_free);
  if (!pkey) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature->data()), signature->size(),
                          reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

std::string releaseStatement(const ReleaseIdentity& release, std::string_view archive) {
  return "quarnel-release-v1\nversion=" + release.version + "\nbuild=" + std::to_string(release.build) +
         "\nplatform=" + release.platform + "\nsha256=" + base::sha256Hex(archive) + "\n";
}

UpdateInstaller::UpdateInstaller(std::optional<fs::path> installRoot, std::string publicKeyBase64)
    : installRoot_(std::move(installRoot)), publicKey_(std::move(publicKeyBase64)) {}

std::optional<fs::path> UpdateInstaller::currentVersion() const {
  if (!installRoot_) return std::nullopt;
  std::error_code error;
  auto target = fs::read_symlink(*installRoot_ / "current", error);
  if (error) return std::nullopt;
  return *installRoot_ / target;
}

fs::path UpdateInstaller::install(std::string_view archive, std::string_view signatureBase64,
                                  const ReleaseIdentity& release, const AppVersion& running) {
  if (!installRoot_) throw UpdateInstallError(std::string(kNotAvailable));
  // The statement holds every word that decides what gets installed, so none of them can be
  // changed on the way, a newline inside one included.
  if (!verifyEd25519(releaseStatement(release, archive), signatureBase64, publicKey_)) {
    throw UpdateInstallError("The update's signature does not match the release key for version " + release.version +
                             " (" + std::to_string(release.build) + "); nothing was installed.");
  }
  auto offered = AppVersion::parse(release.version, release.build);
  if (!offered || *offered <= running) {
    throw UpdateInstallError("The update offers version " + release.version + " (" + std::to_string(release.build) +
                             "), which is not newer than the running " + running.description() +
                             "; nothing was installed.");
  }
  const std::string version = release.version + "+" + std::to_string(release.build);
  // The version names a folder: plain characters only, so it cannot climb out of versions/.
  static const std::regex plain(R"(^[0-9A-Za-z][0-9A-Za-z._+-]*$)");
  if (!std::regex_match(version, plain) || version.find("..") != std::string::npos) {
    throw UpdateInstallError("The update's version \"" + version + "\" is not a valid folder name.");
  }
  const fs::path root = *installRoot_;
  const fs::path versions = root / "versions";
  const fs::path staging = versions / (version + ".partial");
  const fs::path finalFolder = versions / version;
  std::error_code error;
  fs::create_directories(versions, error);
  fs::remove_all(staging, error);
  fs::create_directories(staging, error);
  if (error) throw UpdateInstallError("Cannot prepare " + staging.string() + ": " + error.message());
  auto cleanUp = [&] {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
  };

  const fs::path archiveFile = versions / (version + ".tar.gz");
  {
    std::ofstream out(archiveFile, std::ios::binary | std::ios::trunc);
    out.write(archive.data(), static_cast<std::streamsize>(archive.size()));
    if (!out) {
      cleanUp();
      throw UpdateInstallError("Cannot write the downloaded update to " + archiveFile.string());
    }
  }
  // GNU tar refuses members that climb out of the folder and strips leading slashes.
  auto unpacked = platform::ProcessRunner().runCommand(
      "tar", {"-xzf", archiveFile.string(), "-C", staging.string(), "--no-same-owner", "--no-same-permissions"});
  fs::remove(archiveFile, error);
  if (unpacked.exitCode != 0) {
    cleanUp();
    throw UpdateInstallError("The update could not be unpacked: " + unpacked.stderrText);
  }
  // The program the relaunch starts must be there, a plain file and not a link out of the
  // folder, before the switch makes this version the one that runs.
  if (!fs::is_regular_file(fs::symlink_status(staging / "bin" / "quarnel"))) {
    cleanUp();
    throw UpdateInstallError("The update holds no bin/quarnel program; nothing was installed.");
  }

  fs::remove_all(finalFolder, error);
  fs::rename(staging, finalFolder, error);
  if (error) {
    cleanUp();
    throw UpdateInstallError("Cannot move the update into place: " + error.message());
  }
  // The switch: a new link beside "current", renamed over it in one step.
  const fs::path link = root / "current.new";
  fs::remove(link, error);
  fs::create_directory_symlink(fs::path("versions") / version, link, error);
  if (!error) fs::rename(link, root / "current", error);
  if (error) throw UpdateInstallError("Cannot switch to the new version: " + error.message());
  return finalFolder;
}

}  // namespace quarnel::shell
