// Where the signed-in user's tokens are kept, in place of the platform keychain: the desktop's
// Secret Service when one answers, otherwise memory for this session only (the user is told,
// since a sign-in then ends with the process). Secrets never go to a plain file or a log line.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::base {

// What a write answered: stored, or the store's status (its error code) when it refused.
struct SecretWrite {
  bool stored = true;
  int status = 0;
  explicit operator bool() const { return stored; }
  static SecretWrite refused(int status) { return {false, status}; }
};

// One secret per (service, account) pair, like a generic-password item. The store reports
// nothing itself: a read that fails is absent, a remove's outcome is not looked at, and a
// refused write hands its status to the caller.
class SecretStore {
 public:
  virtual ~SecretStore() = default;

  // The secret, or nothing when there is none or the store cannot be read (locked, refused).
  virtual std::optional<std::string> read(std::string_view service, std::string_view account) = 0;
  // Replaces the secret of the pair.
  virtual SecretWrite write(std::string_view service, std::string_view account, std::string_view secret) = 0;
  // Removes the pair's secret; a missing one is not an error.
  virtual void remove(std::string_view service, std::string_view account) = 0;

  // False for the session-only store: what it holds is gone when the process ends.
  virtual bool persistsAcrossLaunches() const = 0;
};

// The Secret Service over D-Bus (libsecret), or nothing when no Secret Service answers on
// the session bus.
std::unique_ptr<SecretStore> makeSecretServiceStore();

// Memory only, for this process; thread-safe.
std::unique_ptr<SecretStore> makeSessionOnlyStore();

// The Secret Service when it answers, else the session-only store, after logging a warning
// that tells the user their sign-in will not outlive this launch.
std::unique_ptr<SecretStore> makeDefaultSecretStore();

// The sentence shown to the user when secrets only live in memory.
inline constexpr std::string_view kSessionOnlySecretsNotice =
    "No keyring is available, so your sign-in is kept only until Quarnel quits. Install or "
    "unlock a Secret Service keyring (for example GNOME Keyring) to stay signed in.";

}  // namespace quarnel::base
