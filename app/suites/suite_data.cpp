/*
 * Converts a project's suites between memory and their JSON document, and reads and writes that
 * document on disk. Loading runs the bytes through the migration loader and sorts the result into
 * loaded, missing or unusable, which callers need in order to tell an empty project from a file
 * they must not overwrite. Saving encodes first, then writes under a cross-process lock, and
 * announces the file only after the write succeeded. The colour palette is a table indexed by the
 * enum, and stored colours are plain strings that need not come from it.
 */
#include "app/suites/suite_data.hpp"

#include <exception>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app/history/stored_json_fields.hpp"
#include "app/instances/locked_file_storage.hpp"
#include "base/files.hpp"
#include "base/json_text.hpp"
#include "base/log.hpp"

namespace quarnel::suites {

namespace fs = std::filesystem;
using namespace history::stored_json;

namespace {

struct PaletteEntry {
  std::string_view raw;
  std::string_view name;
};

// Indexed by the numeric value of SuiteColor, so the rows must follow the order of the
// enumerators. The size comes from kAllSuiteColors: a surplus row does not compile, but a
// forgotten one would leave empty texts at the end.
constexpr std::array<PaletteEntry, kAllSuiteColors.size()> kPalette{{
    {"FF6B6B", "Coral"},  {"FFB347", "Amber"},  {"FFD93D", "Citrus"},   {"6BCB77", "Mint"},   {"4ECDC4", "Teal"},
    {"45B7D1", "Azure"},  {"9B59B6", "Lavender"}, {"E91E63", "Rose"},   {"607D8B", "Slate"},  {"7C4DFF", "Violet"},
    {"56CCF2", "Sky"},    {"9CCC65", "Lime"},   {"FF8A65", "Peach"},    {"5C6BC0", "Indigo"}, {"BA68C8", "Orchid"},
    {"2BB673", "Emerald"}, {"C56C3E", "Sienna"}, {"E0A92E", "Gold"},
}};

const PaletteEntry& entry(SuiteColor color) { return kPalette[static_cast<std::size_t>(color)]; }

void requireObject(const nlohmann::json& json, const std::string& path) {
  if (!json.is_object()) typeMismatch(path, "Dictionary<String, Any>");
}

const nlohmann::json& requiredArray(const nlohmann::json& object, std::string_view key, const std::string& codingPath) {
  const auto& value = required(object, key, codingPath);
  if (!value.is_array()) typeMismatch(pathOf(codingPath, key), "Array<Any>");
  return value;
}

// Names an array element in error messages: "suites" with index 2 gives "suites[2]".
std::string indexPath(const std::string& path, std::size_t index) { return path + "[" + std::to_string(index) + "]"; }

// Any failing field throws and so rejects the whole document; no suite is skipped on its own.
// colorHex is taken as it stands, without a check against the palette, so that foreign colours
// survive a save.
Suite suiteFromJson(const nlohmann::json& json, const std::string& path) {
  requireObject(json, path);
  Suite suite;
  suite.id = asUuid(required(json, "id", path), pathOf(path, "id"));
  suite.name = asString(required(json, "name", path), pathOf(path, "name"));
  suite.colorHex = asString(required(json, "colorHex", path), pathOf(path, "colorHex"));
  suite.createdAt = asDate(required(json, "createdAt", path), pathOf(path, "createdAt"));
  // Without a parentId the suite is top-level, which is also how files written before nesting
  // read.
  if (auto* parent = optionalValue(json, "parentId")) suite.parentId = asUuid(*parent, pathOf(path, "parentId"));
  return suite;
}

SuiteMembership membershipFromJson(const nlohmann::json& json, const std::string& path) {
  requireObject(json, path);
  SuiteMembership membership;
  membership.suiteId = asUuid(required(json, "suiteId", path), pathOf(path, "suiteId"));
  // The ids go into a set, so an id listed twice is kept once, and their order in the file is
  // lost.
  const auto& ids = requiredArray(json, "testIds", path);
  for (std::size_t i = 0; i < ids.size(); ++i)
    membership.testIds.insert(asUuid(ids[i], indexPath(pathOf(path, "testIds"), i)));
  return membership;
}

}  // namespace

std::string_view rawValue(SuiteColor color) { return entry(color).raw; }

std::string_view displayName(SuiteColor color) { return entry(color).name; }

std::optional<SuiteColor> suiteColorFromRawValue(std::string_view raw) {
  for (auto color : kAllSuiteColors)
    if (rawValue(color) == raw) return color;
  return std::nullopt;
}

// Compares exact strings, so a stored "ff6b6b" does not occupy coral. With "FF6B6B" and "FFB347"
// used, the result is citrus.
SuiteColor nextAvailable(const std::set<std::string>& used) {
  for (auto color : kAllSuiteColors)
    if (!used.contains(std::string(rawValue(color)))) return color;
  return SuiteColor::coral;
}

SuiteData SuiteData::fromJson(const nlohmann::json& json, const std::string& codingPath) {
  requireObject(json, codingPath);
  SuiteData data;
  // Overrides the member's default, which is the current version, so that a document without the
  // key does not pass for a current one.
  data.schemaVersion = 0;
  if (auto* version = optionalValue(json, "schemaVersion"))
    data.schemaVersion = asInt(*version, pathOf(codingPath, "schemaVersion"));
  const auto& suites = requiredArray(json, "suites", codingPath);
  for (std::size_t i = 0; i < suites.size(); ++i)
    data.suites.push_back(suiteFromJson(suites[i], indexPath(pathOf(codingPath, "suites"), i)));
  const auto& memberships = requiredArray(json, "memberships", codingPath);
  for (std::size_t i = 0; i < memberships.size(); ++i)
    data.memberships.push_back(membershipFromJson(memberships[i], indexPath(pathOf(codingPath, "memberships"), i)));
  return data;
}

// Suites and memberships keep their order in memory, while test ids come out in the set's sorted
// order, so equal data gives equal bytes.
nlohmann::json SuiteData::toJson() const {
  nlohmann::json suitesJson = nlohmann::json::array();
  for (const auto& suite : suites) {
    nlohmann::json object = {{"id", suite.id.string()},
                             {"name", suite.name},
                             {"colorHex", suite.colorHex},
                             {"createdAt", base::formatIso8601(suite.createdAt)}};
    // The key is left out for a top-level suite rather than written as null.
    if (suite.parentId) object["parentId"] = suite.parentId->string();
    suitesJson.push_back(std::move(object));
  }
  nlohmann::json membershipsJson = nlohmann::json::array();
  for (const auto& membership : memberships) {
    nlohmann::json ids = nlohmann::json::array();
    for (const auto& id : membership.testIds) ids.push_back(id.string());
    membershipsJson.push_back({{"suiteId", membership.suiteId.string()}, {"testIds", std::move(ids)}});
  }
  // Whatever version was read, what is written is this build's shape.
  return {{"schemaVersion", currentSchemaVersion}, {"suites", std::move(suitesJson)}, {"memberships", std::move(membershipsJson)}};
}

std::string SuiteData::encoded() const { return base::writeJson(toJson(), {.pretty = true, .escapeSlashes = true}); }

// Both callbacks may be empty; they are tested before each call.
SuiteStorage::SuiteStorage(SavedFilePublisher publish, TooNewReporter reportTooNew, double lockTimeoutSeconds)
    : publish_(std::move(publish)), reportTooNew_(std::move(reportTooNew)), lockTimeout_(lockTimeoutSeconds) {}

SuiteData SuiteStorage::decodeSuiteData(std::string_view bytes, const std::optional<fs::path>& fileURL,
                                        const model::MigrationLoader& loader) {
  return loader.decodeVersionedDocument<SuiteData>(bytes, fileURL);
}

// Whatever the outcome, the data can be used, but only the outcome tells whether it stands for the
// file. Empty data from an unusable file must not be saved back, as that would replace contents
// that might still be repaired.
SuiteStorage::LoadResult SuiteStorage::loadReporting(const fs::path& projectFolder) const {
  const fs::path file = suitesFile(projectFolder);
  std::error_code error;
  if (!fs::exists(file, error)) return {SuiteData::empty(), LoadOutcome::missing};
  auto bytes = base::readFile(file);
  if (!bytes) return {SuiteData::empty(), LoadOutcome::unusable};
  try {
    return {decodeSuiteData(*bytes, file, model::MigrationLoader::shared()), LoadOutcome::loaded};
  } catch (const model::TooNewSchemaError& tooNew) {
    if (reportTooNew_) reportTooNew_(tooNew);
  } catch (const std::exception&) {
    // Damaged files give no suites and no message; the service keeps them from being overwritten.
  }
  return {SuiteData::empty(), LoadOutcome::unusable};
}

bool SuiteStorage::save(const SuiteData& data, const fs::path& projectFolder) const {
  const fs::path file = suitesFile(projectFolder);
  std::error_code error;
  // The first save of a project finds no Suites folder yet; an existing one is no error.
  fs::create_directories(file.parent_path(), error);
  if (error) return false;
  std::string bytes;
  try {
    // Encoding comes before the lock and the write, so data that cannot be encoded never touches
    // the file or keeps other processes waiting.
    bytes = data.encoded();
  } catch (const Error&) {
    return false;
  }
  try {
    auto lock = instances::LockedFileStorage::acquireLock(instances::LockedFileStorage::lockFileFor(file), lockTimeout_);
    instances::LockedFileStorage::writeAtomically(bytes, file);
  } catch (const instances::LockedFileStorageError&) {
    return false;  // no lock in time, or the write failed: the previous file stays whole
  }
  // The lock object went out of scope with the try block, so listeners are told when the new file
  // is in place and the lock is no longer held here.
  if (publish_) publish_(file, projectFolder);
  return true;
}

}  // namespace quarnel::suites
