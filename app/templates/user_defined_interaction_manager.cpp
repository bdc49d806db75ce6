#include "app/templates/user_defined_interaction_manager.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

#include <unicode/ucol.h>

#include "app/instances/locked_file_storage.hpp"
#include "base/error.hpp"
#include "base/files.hpp"

namespace quarnel::templates {

namespace fs = std::filesystem;

namespace {

struct CollatorCloser {
  void operator()(UCollator* collator) const { ucol_close(collator); }
};

std::optional<std::string> readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace

void sortByName(std::vector<UserDefinedTemplate>& templates) {
  // Opening a collator reads ICU's collation data; a start with no template or one has nothing
  // to order, and it loads them before the window's first frame.
  if (templates.size() < 2) return;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCollator, CollatorCloser> collator(ucol_open("", &status));
  if (U_FAILURE(status) || !collator) {
    std::stable_sort(templates.begin(), templates.end(),
                     [](const auto& a, const auto& b) { return a.name < b.name; });
    return;
  }
  // Secondary strength: accents count, case does not.
  ucol_setStrength(collator.get(), UCOL_SECONDARY);
  std::stable_sort(templates.begin(), templates.end(), [&](const auto& a, const auto& b) {
    UErrorCode compareStatus = U_ZERO_ERROR;
    return ucol_strcollUTF8(collator.get(), a.name.data(), static_cast<int32_t>(a.name.size()), b.name.data(),
                            static_cast<int32_t>(b.name.size()), &compareStatus) == UCOL_LESS;
  });
}

UserDefinedInteractionManager::UserDefinedInteractionManager(std::function<fs::path()> userRoot,
                                                             double lockTimeoutSeconds)
    : userRoot_(std::move(userRoot)), lockTimeoutSeconds_(lockTimeoutSeconds) {
  templates_.set({});
  ensureStorageDirectory();
  loadTemplates();
}

fs::path UserDefinedInteractionManager::storageDirectory() const { return userRoot_() / storageDirectoryName; }

fs::path UserDefinedInteractionManager::templateFileURL(const base::Uuid& id) const {
  return storageDirectory() / ("template_" + id.string() + ".json");
}

void UserDefinedInteractionManager::ensureStorageDirectory() const {
  std::error_code ignored;  // a folder that cannot be made shows as an empty library
  fs::create_directories(storageDirectory(), ignored);
}

void UserDefinedInteractionManager::loadTemplates() {
  std::vector<UserDefinedTemplate> loaded;
  std::error_code error;
  fs::directory_iterator entries(storageDirectory(), error);
  if (error) {
    setTemplates({});
    return;
  }
  std::vector<fs::path> files;
  for (auto it = entries; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    const fs::path& path = it->path();
    std::string name = path.filename().string();
    if (name.empty() || name.front() == '.') continue;
    if (path.extension() != ".json") continue;  // exactly "json", case-sensitive
    files.push_back(path);
  }
  // The directory's own order is arbitrary; name order keeps equal names in a stable order.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    auto bytes = readBytes(file);
    if (!bytes) continue;
    try {
      loaded.push_back(decodeTemplate(*bytes));
    } catch (const Error&) {
      continue;  // a foreign or broken file is skipped and left where it is
    } catch (const std::exception&) {
      continue;
    }
  }
  sortByName(loaded);
  setTemplates(std::move(loaded));
}

void UserDefinedInteractionManager::saveTemplate(const UserDefinedTemplate& record) {
  std::string bytes = encodeTemplate(record);  // outside the lock
  instances::LockedFileStorage::writeUnderLock(templateFileURL(record.id), bytes, lockTimeoutSeconds_);
  auto list = templates();
  auto found = std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.id == record.id; });
  if (found != list.end()) {
    *found = record;  // keeps its place until the next load, even when renamed
  } else {
    list.push_back(record);
    sortByName(list);
  }
  setTemplates(std::move(list));
}

void UserDefinedInteractionManager::deleteTemplate(const base::Uuid& id) {
  fs::path file = templateFileURL(id);
  std::error_code error;
  if (fs::exists(file, error)) {
    fs::remove(file, error);
    if (error) throw base::FileError("Could not remove the template " + file.string() + ": " + error.message());
  }
  auto list = templates();
  auto before = list.size();
  std::erase_if(list, [&](const auto& entry) { return entry.id == id; });
  if (list.size() != before) setTemplates(std::move(list));
}

const UserDefinedTemplate* UserDefinedInteractionManager::templateWithId(const base::Uuid& id) const {
  for (const auto& entry : templates())
    if (entry.id == id) return &entry;
  return nullptr;
}

}  // namespace quarnel::templates
