/*
 * Redirects the home and XDG variables into a new temporary folder, restores them on destruction,
 * and locates and reads fixtures in the source tree. The environment belongs to the whole process,
 * so overlapping instances must be destroyed in reverse order of construction for the right values
 * to return.
 */
#include "testing/temporary_home.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace quarnel::testing {
namespace {

// Copies the value, because a later setenv may invalidate the pointer from getenv. An unset
// variable stays distinct from an empty one, so restore() can unset it again.
std::optional<std::string> saved(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void restore(const char* name, const std::optional<std::string>& value) {
  if (value) ::setenv(name, value->c_str(), 1);
  else ::unsetenv(name);
}

}  // namespace

TemporaryHome::TemporaryHome()
    : savedHome_(saved("HOME")), savedData_(saved("XDG_DATA_HOME")), savedState_(saved("XDG_STATE_HOME")),
      savedConfig_(saved("XDG_CONFIG_HOME")) {
  std::string pattern = (std::filesystem::temp_directory_path() / "quarnel-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` then holds the real path. A throw here leaves
  // the environment untouched.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  // Only the home folder is created; the data, state and config folders do not exist yet.
  std::filesystem::create_directories(home());
  ::setenv("HOME", home().c_str(), 1);
  ::setenv("XDG_DATA_HOME", dataHome().c_str(), 1);
  ::setenv("XDG_STATE_HOME", stateHome().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", configHome().c_str(), 1);
}

TemporaryHome::~TemporaryHome() {
  restore("HOME", savedHome_);
  restore("XDG_DATA_HOME", savedData_);
  restore("XDG_STATE_HOME", savedState_);
  restore("XDG_CONFIG_HOME", savedConfig_);
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::filesystem::path sourcePath(const std::string& relativePath) {
  const char* root = std::getenv("QUARNEL_SOURCE_DIR");
#ifdef QUARNEL_SOURCE_DIR
  // The environment variable wins over the compiled-in path; the working directory is the last
  // resort.
  if (root == nullptr) root = QUARNEL_SOURCE_DIR;
#endif
  return std::filesystem::path(root ? root : ".") / relativePath;
}

std::string readSourceFile(const std::string& relativePath) {
  std::ifstream in(sourcePath(relativePath), std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "missing fixture " << sourcePath(relativePath);
    return {};
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

}  // namespace quarnel::testing
