// The project record: a project's identity, name, folder and tests, stored as "metadata.json"
// in the project folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/model/test.hpp"
#include "base/error.hpp"
#include "base/uuid.hpp"

namespace quarnel::projects {

// A record file that is not a project record: a key missing, a value of the wrong kind, or a
// test the document model refuses.
class ProjectDecodingError : public Error {
 public:
  using Error::Error;
};

struct Project {
  static constexpr std::string_view kRecordFileName = "metadata.json";

  base::Uuid id;
  std::string name;
  std::filesystem::path path;  // the project folder
  std::vector<model::TestPtr> tests;

  // Keys "id", "name", "path" (the folder's file URL) and "tests" (each test's stored form).
  // Throws core::EncodingError for a test that cannot be stored.
  nlohmann::json toJson() const;
  // The record's bytes: compact, slashes escaped, as the test documents inside it.
  std::string encoded() const;
  // All four keys are required; unknown keys are ignored. Throws ProjectDecodingError.
  static Project fromJson(const nlohmann::json& json);
  static Project decode(std::string_view bytes);

  // Same id, name and folder, holding the same test objects in the same order.
  bool operator==(const Project& other) const;
};

}  // namespace quarnel::projects
