// Where the user's data lives. On Linux the application-support folder is the XDG data home
// and logs go below the XDG state home; the environment variables are the overrides that
// tests use to keep every run inside a temporary folder.
#pragma once

#include <filesystem>

namespace quarnel::base {

// $XDG_DATA_HOME, else $HOME/.local/share, else the password database's home plus
// .local/share. Throws quarnel::Error when no home folder can be found at all.
std::filesystem::path userApplicationSupportDirectory();

// $XDG_STATE_HOME, else $HOME/.local/state (same fallbacks).
std::filesystem::path userStateDirectory();

// $HOME, else the password database's entry for the current user.
std::filesystem::path userHomeDirectory();

// The folder for short-lived files: $TMPDIR when it names a folder, else /tmp. Never throws:
// a TMPDIR left pointing at a folder that was removed must not stop a device listing or a start.
std::filesystem::path userTemporaryDirectory();

}  // namespace quarnel::base
