/*
 * Brings stored documents up to the current schema before they are decoded, and sorts failures
 * into separate error types. Registered steps are grouped by document type, and decodeMigrated
 * parses the bytes, reads the version, applies one step after another in memory and hands the
 * result to the caller's decode function. Malformed JSON, a version that is too new, a gap in the
 * steps and a failing decode each surface as a different error. The file on disk is not rewritten
 * here.
 */
#include "app/model/versioned_document.hpp"

#include <algorithm>
#include <mutex>

#include <nlohmann/json.hpp>

#include "app/model/internal/coding.hpp"
#include "base/files.hpp"
#include "base/json_streaming.hpp"
#include "base/json_text.hpp"

namespace quarnel::model {

using coding::Json;

namespace {

std::string fileName(const std::optional<std::filesystem::path>& file) {
  return file ? file->filename().string() : std::string();
}

std::string tooNewDescription(const std::string& type, std::int64_t fileVersion, std::int64_t supported,
                              const std::optional<std::filesystem::path>& file) {
  std::string text = "This " + type;
  if (file) text += " in " + fileName(file);
  text += " was created by a newer version of Quarnel (schema v" + std::to_string(fileVersion) +
          "). This build only supports up to v" + std::to_string(supported) + ". Please update Quarnel to open this file.";
  return text;
}

std::string corruptDescription(const std::string& type, const std::string& cause, const std::optional<std::filesystem::path>& file) {
  std::string text = "Document " + type;
  if (file) text += " (" + fileName(file) + ")";
  return text + " is corrupt: " + cause;
}

// A step that adds `key` with `value` where the document has none yet.
std::function<Json(Json)> addingWhenAbsent(std::string key, Json value) {
  // The captures are const inside the function, so value is copied on each call and one registered
  // step can serve many documents. A key that is present keeps its value, even null.
  return [key = std::move(key), value = std::move(value)](Json object) {
    if (!object.contains(key)) object[key] = value;
    return object;
  };
}

// For versions that differ in number only: the loop in decodeMigrated still stamps the new
// version.
Json unchanged(Json object) { return object; }

// The version a document says it has: an integer "schemaVersion", else 0.
std::int64_t storedVersion(const Json& object) {
  // A missing version and one stored as text, such as "2", both count as 0, so the document runs
  // through the steps from the start.
  const Json* value = coding::member(object, "schemaVersion");
  if (!value || !value->is_number()) return 0;
  return coding::wholeNumber(*value).value_or(0);
}

}  // namespace

// The base class is initialised first, so the message is built while the strings still hold their
// values; only then are they moved into the members.
TooNewSchemaError::TooNewSchemaError(std::string documentType, std::int64_t fileVersion, std::int64_t supportedVersion,
                                     std::optional<std::filesystem::path> fileURL)
    : Error(tooNewDescription(documentType, fileVersion, supportedVersion, fileURL)),
      documentType_(std::move(documentType)),
      fileVersion_(fileVersion),
      supportedVersion_(supportedVersion),
      fileURL_(std::move(fileURL)) {}

// Compares the facts, not the message, which is derived from them.
bool TooNewSchemaError::operator==(const TooNewSchemaError& other) const {
  return documentType_ == other.documentType_ && fileVersion_ == other.fileVersion_ &&
         supportedVersion_ == other.supportedVersion_ && fileURL_ == other.fileURL_;
}

MissingMigrationError::MissingMigrationError(std::string documentType, std::int64_t fromVersion, std::int64_t toVersion)
    : Error("No migration registered for " + documentType + " v" + std::to_string(fromVersion) + " \u2192 v" +
            std::to_string(toVersion) + "."),
      documentType_(std::move(documentType)),
      fromVersion_(fromVersion),
      toVersion_(toVersion) {}

// Keeps the original exception as a pointer, so a caller can rethrow it with its real type, next
// to its text for display.
CorruptDocumentError::CorruptDocumentError(std::string documentType, std::exception_ptr underlying,
                                           std::string underlyingDescription, std::optional<std::filesystem::path> fileURL)
    : Error(corruptDescription(documentType, underlyingDescription, fileURL)),
      documentType_(std::move(documentType)),
      underlying_(std::move(underlying)),
      underlyingDescription_(std::move(underlyingDescription)),
      fileURL_(std::move(fileURL)) {}

// Raising a document type's version needs a step here that starts at the previous version, or
// older files fail with MissingMigrationError. The order of entries across types does not matter,
// since the loader groups them. Example: a "Test" document without a version read at version 3
// goes 0 to 1, 1 to 2 and 2 to 3, gaining selfHealingMode and testDescription on the way.
const std::vector<SchemaMigration>& SchemaMigrations::all() {
  static const std::vector<SchemaMigration> steps{
      {"Test", 0, 1, "Stamp legacy test files with schemaVersion=1 (no shape change)", unchanged},
      {"ToolboxItem", 0, 1, "Stamp legacy toolbox-item files with schemaVersion=1 (no shape change)", unchanged},
      {"ToolboxItem", 1, 2, "Add selfHealingEnabled = false to all toolbox items (self-healing feature)",
       addingWhenAbsent("selfHealingEnabled", false)},
      // No templateStepId: its absence means the step has no template link.
      {"ToolboxItem", 2, 3, "Add UDI templateStepId + isLocallyOverridden (per-step root-edit propagation)",
       addingWhenAbsent("isLocallyOverridden", false)},
      {"Test", 1, 2, "Add selfHealingMode = 'off' to all tests (self-healing feature)", addingWhenAbsent("selfHealingMode", "off")},
      {"Test", 2, 3, "Add testDescription = \"\" to all tests (human-readable test description metadata)",
       addingWhenAbsent("testDescription", "")},
      {"SuiteData", 0, 1, "Stamp legacy suite-data files with schemaVersion=1 (no shape change)", unchanged},
      {"SuiteData", 1, 2, "Add optional Suite.parentId (one-level sub-suite nesting); no backfill", unchanged},
  };
  return steps;
}

MigrationLoader::MigrationLoader(std::vector<SchemaMigration> migrations) {
  // The vector was taken by value, so its elements can be moved out. The map key is copied from
  // documentType before push_back moves the element.
  for (auto& migration : migrations) migrationsByType_[migration.documentType].push_back(std::move(migration));
  // A stable sort keeps steps with the same start version in the order they were registered, and
  // the search in decodeMigrated takes the first match.
  for (auto& [type, steps] : migrationsByType_)
    std::stable_sort(steps.begin(), steps.end(), [](const SchemaMigration& a, const SchemaMigration& b) { return a.fromVersion < b.fromVersion; });
}

const MigrationLoader& MigrationLoader::shared() {
  static const MigrationLoader loader(SchemaMigrations::all());  // thread-safe once-only initialisation
  return loader;
}

// Parse errors leave unwrapped, as do the version errors; only a wrong top-level shape or a
// failing decode is reported as corrupt.
void MigrationLoader::decodeMigrated(std::string_view bytes, std::string_view documentType, std::int64_t currentVersion,
                                     const std::optional<std::filesystem::path>& fileURL,
                                     const std::function<void(const Json&)>& decode,
                                     std::string_view unreadArray) const {
  std::string type(documentType);
  Json object = unreadArray.empty() ? base::parseJson(bytes) : base::parseJsonStreamingArray(bytes, unreadArray);
  // The platform reader accepts only an object or an array at the top; a bare value is its
  // own parse failure, not a corrupt document.
  if (!object.is_object() && !object.is_array()) throw base::JsonParseError("JSON text did not start with an array or object.");
  if (!object.is_object()) {
    // Nothing has been thrown yet that could be captured, so the cause is made into an exception
    // pointer directly.
    NotAnObjectError cause;
    throw CorruptDocumentError(type, std::make_exception_ptr(cause), cause.description(), fileURL);
  }

  std::int64_t version = storedVersion(object);
  // Checked before any step runs, as there is no way to go down a version. An equal version skips
  // the loop and is decoded as it stands.
  if (version > currentVersion) throw TooNewSchemaError(type, version, currentVersion, fileURL);

  // Having no steps for this type is an error only if the document actually needs one.
  auto found = migrationsByType_.find(documentType);
  // Each step must lead to a higher version than it starts from, or this loop would not end. A
  // stored version of -1 matches no registered step and ends in MissingMigrationError.
  while (version < currentVersion) {
    const SchemaMigration* step = nullptr;
    if (found != migrationsByType_.end())
      for (const auto& candidate : found->second)
        if (candidate.fromVersion == version) {
          step = &candidate;
          break;
        }
    if (!step) throw MissingMigrationError(type, version, version + 1);
    object = step->apply(std::move(object));
    // Stamped after the step has run, so the step sees the old number and decode sees the new one.
    object["schemaVersion"] = step->toVersion;
    version = step->toVersion;
  }

  // The platform serialised the migrated object and decoded those bytes; decoding the object
  // itself reads exactly the same values without the detour.
  try {
    decode(object);
  } catch (const std::exception& error) {
    // Must be called inside the handler, where the exception being handled is still the current
    // one.
    throw CorruptDocumentError(type, std::current_exception(), error.what(), fileURL);
  }
}

// The error names only the file, not its full path.
std::string MigrationLoader::readDocumentFile(const std::filesystem::path& file) {
  auto bytes = base::readFile(file);
  if (!bytes) throw base::FileError("The file \u201c" + file.filename().string() + "\u201d couldn\u2019t be opened.");
  return *bytes;
}

// Writes compact JSON with escaped slashes.
std::string documentBytes(const Json& document) { return base::writeJson(document, {.pretty = false, .escapeSlashes = true}); }

}  // namespace quarnel::model
