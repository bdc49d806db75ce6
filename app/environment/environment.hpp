// Which backend deployment the application talks to, and where its data lives: the base root
// shared by every environment, the environment root, and the signed-in user's root below it.
// Nothing here touches the network and nothing throws.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::environment {

enum class QuarnelEnvironment { prod, dev, qa };

inline constexpr std::array<QuarnelEnvironment, 3> kAllEnvironments{QuarnelEnvironment::prod, QuarnelEnvironment::dev,
                                                                     QuarnelEnvironment::qa};

// The user-defaults key of the selection; the application only reads it.
inline constexpr std::string_view kEnvironmentSelectionKey = "QuarnelEnvironment.selected.v1";

std::string_view rawValue(QuarnelEnvironment environment);
// Exact, case-sensitive match of "prod", "dev" or "qa".
std::optional<QuarnelEnvironment> environmentFromRawValue(std::string_view raw);
// "PROD", "DEV", "QA": the environment ribbon's label.
std::string_view badge(QuarnelEnvironment environment);
bool isProduction(QuarnelEnvironment environment);

// The selection stored in the user defaults, read anew on every call: exactly "dev" or "qa"
// select those; anything else, or nothing, selects prod.
QuarnelEnvironment selectedEnvironment();
inline QuarnelEnvironment currentEnvironment() { return selectedEnvironment(); }

struct ServiceEndpoints;

// The website origin of the selected environment (no path), from the deployment's endpoints.
std::string websiteBaseURL(const ServiceEndpoints& endpoints);
// The website base with one path component appended.
std::string websiteURL(const ServiceEndpoints& endpoints, std::string_view path);
std::string docsURL(const ServiceEndpoints& endpoints);

// Base root: the user's application-support folder plus "Quarnel"; the same folder as the
// agent exchange's application-support folder.
std::filesystem::path applicationSupportRoot();
// Environment root: the base root for prod, else base root / "Envs" / raw value.
std::filesystem::path dataRoot();
// User root: environment root / "Users" / currentUserId when one is set, else the
// environment root.
std::filesystem::path userDataRoot();

// The signed-in user's identifier (the ID token's "sub"), set by the account layer at sign-in
// and cleared at sign-out. Safe to read and write from any thread.
std::optional<std::string> currentUserId();
void setCurrentUserId(std::optional<std::string> userId);

// Creates the standard folders that are missing, in their fixed order; failures are ignored
// and a file standing where a folder belongs is left alone.
void ensureDataDirectories();
// Moves shared data into the signed-in user's root unless that user already has a project.
void migrateSharedDataToUserRoot();
// Moves every non-hidden entry of `source` into `destination`; never overwrites, leaves an
// entry whose name is taken where it was, creates the destination only when there is
// something to move.
void moveDirectoryContents(const std::filesystem::path& source, const std::filesystem::path& destination);

// The documents folder of the earlier sandboxed build, when it exists.
std::optional<std::filesystem::path> legacyContainerDocumentsURL();
// The bundle identifier of that earlier build, a deployment value.
inline constexpr std::string_view kLegacySandboxedBundleIdentifier = "app.quarnel.desktop";

// Diagnostic namespaces: each names the diagnostic category of the same name.
enum class QuarnelLogNamespace { auth, profile, api, upload, storage, generation, debug };
// The raw text: "Auth", "Profile", "API", "Upload", "Storage", "Generation", "Debug".
std::string_view logCategory(QuarnelLogNamespace ns);
// The namespace whose raw text equals `text` exactly (letter case counts); none for any other.
std::optional<QuarnelLogNamespace> logNamespaceFromRawValue(std::string_view text);

// Puts the level's sign in front of a message and hands it to the diagnostic channel.
struct QuarnelLogger {
  static void info(std::string_view message, QuarnelLogNamespace ns = QuarnelLogNamespace::auth);
  static void debug(std::string_view message, QuarnelLogNamespace ns = QuarnelLogNamespace::auth);
  static void error(std::string_view message, QuarnelLogNamespace ns = QuarnelLogNamespace::auth);
  static void warning(std::string_view message, QuarnelLogNamespace ns = QuarnelLogNamespace::auth);
  static void success(std::string_view message, QuarnelLogNamespace ns = QuarnelLogNamespace::auth);
  static void network(std::string_view message, QuarnelLogNamespace ns = QuarnelLogNamespace::auth);
  static void upload(std::string_view message, QuarnelLogNamespace ns = QuarnelLogNamespace::auth);
};

// The level signs, each followed by one space.
inline constexpr std::string_view kInfoSign = "\u2139\uFE0F ";
inline constexpr std::string_view kDebugSign = "\U0001F41B ";
inline constexpr std::string_view kErrorSign = "\u274C ";
inline constexpr std::string_view kWarningSign = "\u26A0\uFE0F ";
inline constexpr std::string_view kSuccessSign = "\u2705 ";
inline constexpr std::string_view kNetworkSign = "\U0001F310 ";
inline constexpr std::string_view kUploadSign = "\U0001F4E4 ";

}  // namespace quarnel::environment
