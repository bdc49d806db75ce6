// The user-defaults store: small settings that outlive a launch and are shared by every
// process of the user (the application, its other instances and quarnel-mcp), in place of
// the platform's preferences database.
//
// One JSON object in $XDG_CONFIG_HOME/Quarnel/defaults.json (default ~/.config/...), or the
// file QUARNEL_DEFAULTS_FILE names. Every read goes to the file, so a value another process
// wrote shows at the next read; every write is a read-modify-write under an exclusive lock
// on the sibling "<file>.lock", replaced atomically, so concurrent writers lose nothing.
// A missing or unreadable file reads as empty; reads never throw.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::base {

class UserDefaults {
 public:
  explicit UserDefaults(std::filesystem::path file);

  // The store of the current user, placed by the environment as it is at the call.
  static UserDefaults standard();

  const std::filesystem::path& file() const { return file_; }

  // True when any value is stored under the key.
  bool contains(std::string_view key) const;
  // The value when it has that kind; a Boolean also reads a whole number (non-zero is true).
  std::optional<std::string> string(std::string_view key) const;
  std::optional<bool> boolean(std::string_view key) const;
  std::optional<long long> integer(std::string_view key) const;
  std::optional<double> number(std::string_view key) const;

  // Throw base::FileError when the file cannot be written.
  void setString(std::string_view key, std::string_view value);
  void setBoolean(std::string_view key, bool value);
  void setInteger(std::string_view key, long long value);
  void setNumber(std::string_view key, double value);
  void remove(std::string_view key);

 private:
  std::filesystem::path file_;
};

}  // namespace quarnel::base
