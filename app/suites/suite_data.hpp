// Suites: named, coloured groups of a project's tests, nested at most one level, with their
// memberships kept apart so that a test can be in any number of suites. All of a project's
// suites live in one versioned document, "Suites/suites.json" (type "SuiteData", version 2).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/model/versioned_document.hpp"
#include "app/projects/window_services.hpp"
#include "base/uuid.hpp"

namespace quarnel::suites {

using projects::Suite;
using projects::SuiteColor;

inline constexpr std::array kAllSuiteColors = {
    SuiteColor::coral, SuiteColor::amber,   SuiteColor::citrus, SuiteColor::mint,    SuiteColor::teal,
    SuiteColor::azure, SuiteColor::lavender, SuiteColor::rose,  SuiteColor::slate,   SuiteColor::violet,
    SuiteColor::sky,   SuiteColor::lime,    SuiteColor::peach,  SuiteColor::indigo,  SuiteColor::orchid,
    SuiteColor::emerald, SuiteColor::sienna, SuiteColor::gold,
};

// "FF6B6B": six upper-case hex digits, also the colour's identifier and what is stored.
std::string_view rawValue(SuiteColor color);
inline std::string_view hex(SuiteColor color) { return rawValue(color); }
// "Coral".
std::string_view displayName(SuiteColor color);
// Exact, case-sensitive: "ff6b6b" and "#FF6B6B" are no colour.
std::optional<SuiteColor> suiteColorFromRawValue(std::string_view raw);
// The first colour, in palette order, whose raw value is not among `used`; coral when all are.
SuiteColor nextAvailable(const std::set<std::string>& used);

struct SuiteMembership {
  base::Uuid suiteId;
  std::set<base::Uuid> testIds;
  bool operator==(const SuiteMembership&) const = default;
};

struct SuiteData {
  static constexpr std::string_view documentType = "SuiteData";
  static constexpr std::int64_t currentSchemaVersion = 2;

  std::int64_t schemaVersion = currentSchemaVersion;
  std::vector<Suite> suites;
  std::vector<SuiteMembership> memberships;

  static SuiteData empty() { return {}; }
  bool operator==(const SuiteData&) const = default;

  // Throws core::DecodingError for a missing required key, a wrong kind or a bad date.
  static SuiteData fromJson(const nlohmann::json& json, const std::string& codingPath = "");
  // Always writes "schemaVersion" 2.
  nlohmann::json toJson() const;
  // Pretty-printed, sorted keys, slashes escaped.
  std::string encoded() const;
};

// The suites file of a project. Holds no state.
class SuiteStorage {
 public:
  // Told of every successful save with the suites file and its project folder.
  using SavedFilePublisher =
      std::function<void(const std::filesystem::path& file, const std::filesystem::path& projectFolder)>;
  // Told of a file written by a newer build; the window shows its newer-version alert.
  using TooNewReporter = std::function<void(model::TooNewSchemaError)>;

  enum class LoadOutcome {
    loaded,   // the file was read
    missing,  // no file: a project without suites
    unusable, // the file exists but could not be used (damaged, or from a newer build)
  };
  struct LoadResult {
    SuiteData data;
    LoadOutcome outcome = LoadOutcome::missing;
  };

  SuiteStorage(SavedFilePublisher publish, TooNewReporter reportTooNew, double lockTimeoutSeconds = 5.0);

  static std::filesystem::path suitesFile(const std::filesystem::path& projectFolder) {
    return projectFolder / "Suites" / "suites.json";
  }

  // Never fails: a missing or unusable file gives empty data (a newer one after reporting it).
  SuiteData load(const std::filesystem::path& projectFolder) const { return loadReporting(projectFolder).data; }
  // The same, saying whether the data stands for the file.
  LoadResult loadReporting(const std::filesystem::path& projectFolder) const;
  // Locked atomic write, then the saved-file notice. Every failure is silent and leaves the
  // previous file intact. Returns whether the file was written.
  bool save(const SuiteData& data, const std::filesystem::path& projectFolder) const;

  // The versioned decoding. Throws base::JsonParseError, model::CorruptDocumentError,
  // model::TooNewSchemaError, model::MissingMigrationError or a migration step's error.
  static SuiteData decodeSuiteData(std::string_view bytes, const std::optional<std::filesystem::path>& fileURL,
                                   const model::MigrationLoader& loader);

 private:
  SavedFilePublisher publish_;
  TooNewReporter reportTooNew_;
  double lockTimeout_;
};

}  // namespace quarnel::suites
