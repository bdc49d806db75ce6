// Stored documents carry an integer "schemaVersion". One loader reads them all: it refuses a
// file written by a newer build, lifts an older one through registered migration steps one
// version at a time (in memory only), then decodes it. Nothing is written back.
#pragma once

#include <concepts>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"

namespace quarnel::model {

// A stored document type: its name, the version this build writes (and the highest it reads),
// and a reader of its JSON object.
template <class T>
concept VersionedDocument = requires(const nlohmann::json& json) {
  { T::documentType } -> std::convertible_to<std::string_view>;
  { T::currentSchemaVersion } -> std::convertible_to<std::int64_t>;
  T::fromJson(json, std::string());
};

// The document's version is newer than this build reads. Nothing was decoded.
class TooNewSchemaError : public Error {
 public:
  TooNewSchemaError(std::string documentType, std::int64_t fileVersion, std::int64_t supportedVersion,
                    std::optional<std::filesystem::path> fileURL);
  const std::string& documentType() const { return documentType_; }
  std::int64_t fileVersion() const { return fileVersion_; }
  std::int64_t supportedVersion() const { return supportedVersion_; }
  const std::optional<std::filesystem::path>& fileURL() const { return fileURL_; }
  bool operator==(const TooNewSchemaError& other) const;

 private:
  std::string documentType_;
  std::int64_t fileVersion_;
  std::int64_t supportedVersion_;
  std::optional<std::filesystem::path> fileURL_;
};

// No registered step lifts the document from `fromVersion`.
class MissingMigrationError : public Error {
 public:
  MissingMigrationError(std::string documentType, std::int64_t fromVersion, std::int64_t toVersion);
  const std::string& documentType() const { return documentType_; }
  std::int64_t fromVersion() const { return fromVersion_; }
  std::int64_t toVersion() const { return toVersion_; }

 private:
  std::string documentType_;
  std::int64_t fromVersion_;
  std::int64_t toVersion_;
};

// The document could not be decoded after migration; `underlying` holds why.
class CorruptDocumentError : public Error {
 public:
  CorruptDocumentError(std::string documentType, std::exception_ptr underlying, std::string underlyingDescription,
                       std::optional<std::filesystem::path> fileURL);
  const std::string& documentType() const { return documentType_; }
  const std::exception_ptr& underlying() const { return underlying_; }
  const std::string& underlyingDescription() const { return underlyingDescription_; }
  const std::optional<std::filesystem::path>& fileURL() const { return fileURL_; }

 private:
  std::string documentType_;
  std::exception_ptr underlying_;
  std::string underlyingDescription_;
  std::optional<std::filesystem::path> fileURL_;
};

// The reason a top-level value that is not an object gives as its cause.
class NotAnObjectError : public Error {
 public:
  static constexpr std::string_view kDomain = "MigrationLoader";
  static constexpr int kCode = 1;
  NotAnObjectError() : Error("Top-level JSON is not an object") {}
};

// One step that lifts a document type from one version to the next. `apply` takes the
// document's top-level object and returns it changed; it never writes "schemaVersion".
struct SchemaMigration {
  std::string documentType;
  std::int64_t fromVersion = 0;
  std::int64_t toVersion = 0;
  std::string summary;
  std::function<nlohmann::json(nlohmann::json)> apply;
};

struct SchemaMigrations {
  // Every registered step, in registration order; built once.
  static const std::vector<SchemaMigration>& all();
};

class MigrationLoader {
 public:
  // Groups the steps by document type, each type's steps in ascending fromVersion.
  explicit MigrationLoader(std::vector<SchemaMigration> migrations);
  // The loader over SchemaMigrations::all(), created once; safe from any thread.
  static const MigrationLoader& shared();

  const std::map<std::string, std::vector<SchemaMigration>, std::less<>>& migrationsByType() const { return migrationsByType_; }

  // Reads one document of type T from its bytes. Throws base::JsonParseError for text that is
  // not a JSON object or array, TooNewSchemaError, MissingMigrationError, a failing step's own
  // error, or CorruptDocumentError (with `fileURL` named in the messages).
  template <VersionedDocument T>
  auto decodeVersionedDocument(std::string_view bytes, const std::optional<std::filesystem::path>& fileURL = std::nullopt) const {
    std::optional<decltype(T::fromJson(std::declval<const nlohmann::json&>(), std::string()))> decoded;
    decodeMigrated(bytes, T::documentType, T::currentSchemaVersion, fileURL,
                   [&decoded](const nlohmann::json& object) { decoded.emplace(T::fromJson(object, std::string())); });
    return std::move(*decoded);
  }

  // Reads the whole file (base::FileError when it cannot be read), then decodes it as above.
  template <VersionedDocument T>
  auto load(const std::filesystem::path& file) const {
    std::string bytes = readDocumentFile(file);
    return decodeVersionedDocument<T>(bytes, file);
  }

  // As load, for a caller that has no use for the elements of the document's top-level array
  // `unreadArray`: they are checked as JSON only and the document decodes as if the array were
  // empty, so nothing of them is built.
  template <VersionedDocument T>
  auto loadWithout(const std::filesystem::path& file, std::string_view unreadArray) const {
    std::string bytes = readDocumentFile(file);
    std::optional<decltype(T::fromJson(std::declval<const nlohmann::json&>(), std::string()))> decoded;
    decodeMigrated(bytes, T::documentType, T::currentSchemaVersion, file,
                   [&decoded](const nlohmann::json& object) { decoded.emplace(T::fromJson(object, std::string())); },
                   unreadArray);
    return std::move(*decoded);
  }

 private:
  void decodeMigrated(std::string_view bytes, std::string_view documentType, std::int64_t currentVersion,
                      const std::optional<std::filesystem::path>& fileURL,
                      const std::function<void(const nlohmann::json&)>& decode,
                      std::string_view unreadArray = {}) const;
  static std::string readDocumentFile(const std::filesystem::path& file);

  std::map<std::string, std::vector<SchemaMigration>, std::less<>> migrationsByType_;
};

// The bytes a test or step document is stored as: compact, slashes escaped as the platform's
// default JSON writer always wrote them. Readers accept either form.
std::string documentBytes(const nlohmann::json& document);

}  // namespace quarnel::model
