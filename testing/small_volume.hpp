// A small, separate volume (a tmpfs) mounted over a folder for one test, so that writes
// there meet a full disk for real (ENOSPC) while the rest of the machine keeps its room.
// Mounting needs the privilege to mount. Without it, where the kernel lets a user have user
// and mount namespaces of its own, the test runs again in a child process inside them
// (`unshare --user --map-root-user --mount`), where the mount is allowed, and the child's
// verdict becomes the test's; only where even that is refused does the test skip:
//
//   quarnel::testing::SmallVolume volume(folder, bytes);
//   if (!volume.mounted()) {
//     if (volume.ranInAMountNamespace()) return;
//     GTEST_SKIP() << volume.whyNotMounted();
//   }
//
// QUARNEL_SMALL_VOLUME_NAMESPACE=1 takes the child's road even where this process may mount.
// Test support only.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "base/process.hpp"

namespace quarnel::testing {

class SmallVolume {
 public:
  SmallVolume(std::filesystem::path folder, std::size_t bytes) : folder_(std::move(folder)) {
    std::error_code ignored;
    std::filesystem::create_directories(folder_, ignored);
    if (std::getenv(kForceNamespace) && !std::getenv(kInChild)) {
      why_ = "told to mount in a namespace of its own";
      return;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    if (!mounted_) why_ = std::strerror(errno);
  }
  ~SmallVolume() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallVolume(const SmallVolume&) = delete;
  SmallVolume& operator=(const SmallVolume&) = delete;

  bool mounted() const { return mounted_; }
  const std::filesystem::path& folder() const { return folder_; }
  std::string whyNotMounted() const {
    return "could not mount a small volume here (" + why_ + "), nor in user and mount namespaces of its own (" +
           childWhy_ + ")";
  }

  // Runs the current test again in a child of its own user and mount namespaces and makes
  // its verdict this test's (its failure output is this test's failure). False when the child
  // could not run it there (no unshare, namespaces refused, the mount refused even there), or
  // when this process is that child.
  bool ranInAMountNamespace() {
    if (std::getenv(kInChild)) {
      childWhy_ = "this is already the child";
      return false;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    const char* unshare = "/usr/bin/unshare";
    if (!test || error || ::access(unshare, X_OK) != 0) {
      childWhy_ = "no unshare program";
      return false;
    }
    char pattern[] = "/tmp/quarnel-small-volume-XXXXXX";
    const int output = ::mkstemp(pattern);
    if (output < 0) {
      childWhy_ = std::strerror(errno);
      return false;
    }
    base::ProcessSpec spec;
    spec.executable = unshare;
    spec.arguments = {"--user", "--map-root-user", "--mount", "--", self.string(),
                      "--gtest_filter=" + std::string(test->test_suite_name()) + "." + test->name()};
    spec.standardInput = base::ChildStream::null();
    spec.standardOutput = base::ChildStream::descriptor(output);
    spec.standardError = base::ChildStream::descriptor(output);
    spec.environment = base::environmentWith({{kInChild, "1"}});
    auto child = base::spawnAttached(spec);
    ::close(output);
    const int status = child ? base::waitForExit(child->pid) : -1;
    const std::string text = base::readFile(pattern).value_or("");
    ::unlink(pattern);
    if (!child || text.find("[ RUN      ]") == std::string::npos) {
      childWhy_ = child ? "the namespaces were refused: " + text.substr(0, 200) : child.error().reason();
      return false;
    }
    if (status == 0 && text.find("[  SKIPPED ]") != std::string::npos) {
      childWhy_ = "the mount was refused there too";
      return false;
    }
    if (status != 0) ADD_FAILURE() << "in a mount namespace of its own the test failed:\n" << text;
    return true;
  }

  // Writes a filler file until the volume has no room left.
  void fill() {
    std::ofstream out(filler(), std::ios::binary);
    const std::string block(4096, 'x');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) out.flush();
  }
  // Gives the room back.
  void drain() {
    std::error_code ignored;
    std::filesystem::remove(filler(), ignored);
  }

 private:
  static constexpr const char* kInChild = "QUARNEL_SMALL_VOLUME_CHILD";
  static constexpr const char* kForceNamespace = "QUARNEL_SMALL_VOLUME_NAMESPACE";

  std::filesystem::path filler() const { return folder_ / ".filler"; }

  std::filesystem::path folder_;
  bool mounted_ = false;
  std::string why_;
  std::string childWhy_ = "not tried";
};

}  // namespace quarnel::testing
