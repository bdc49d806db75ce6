// A throw-away home for one test: HOME, XDG_DATA_HOME, XDG_STATE_HOME and XDG_CONFIG_HOME
// point into a new temporary folder for the fixture's lifetime, so nothing touches the real
// user's data.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quarnel::testing {

class TemporaryHome {
 public:
  TemporaryHome();
  ~TemporaryHome();
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path dataHome() const { return root_ / "data"; }
  std::filesystem::path stateHome() const { return root_ / "state"; }
  std::filesystem::path configHome() const { return root_ / "config"; }
  std::filesystem::path home() const { return root_ / "home"; }

 private:
  std::filesystem::path root_;
  std::optional<std::string> savedHome_, savedData_, savedState_, savedConfig_;
};

// The bytes of a file below the source tree, e.g. "core/testdata/run_request.json".
// Fails the current test (and returns empty) when the file is missing.
std::string readSourceFile(const std::string& relativePath);

// Where a source-tree file lies, for tests that open fixtures themselves.
std::filesystem::path sourcePath(const std::string& relativePath);

}  // namespace quarnel::testing
