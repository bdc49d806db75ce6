/*
 * Converts a project to its JSON record and back. Encoding writes the folder as a file URL and
 * delegates each test to its own toJson; decoding parses the bytes, then checks keys, kinds, id
 * and path before it reads the tests. Failures found on the way in surface as
 * ProjectDecodingError.
 */
#include "app/projects/project.hpp"

#include <nlohmann/json.hpp>

#include "app/model/versioned_document.hpp"
#include "app/projects/internal/file_url.hpp"
#include "base/json_text.hpp"

namespace quarnel::projects {

nlohmann::json Project::toJson() const {
  nlohmann::json testsJson = nlohmann::json::array();
  for (const auto& test : tests) testsJson.push_back(test->toJson());
  return nlohmann::json{{"id", id.string()}, {"name", name}, {"path", internal::folderURLString(path)}, {"tests", testsJson}};
}

std::string Project::encoded() const { return model::documentBytes(toJson()); }

Project Project::fromJson(const nlohmann::json& json) {
  if (!json.is_object()) throw ProjectDecodingError("The project record is not a JSON object.");
  // Returns a reference into the caller's JSON, so nothing is copied. All four lookups run before
  // the kind check, so a missing key is reported ahead of a wrong kind.
  auto field = [&json](const char* key) -> const nlohmann::json& {
    auto found = json.find(key);
    if (found == json.end()) throw ProjectDecodingError(std::string("The project record has no \"") + key + "\".");
    return *found;
  };
  const auto& id = field("id");
  const auto& name = field("name");
  const auto& path = field("path");
  const auto& tests = field("tests");
  // Must precede the get calls below, which would otherwise throw the JSON library's own error
  // type.
  if (!id.is_string() || !name.is_string() || !path.is_string() || !tests.is_array()) {
    throw ProjectDecodingError("The project record holds a value of the wrong kind.");
  }
  auto uuid = base::Uuid::parse(id.get<std::string>());
  if (!uuid) throw ProjectDecodingError("The project record's id is not a UUID.");
  auto folder = internal::pathFromFileURL(path.get<std::string>());
  if (!folder) throw ProjectDecodingError("The project record's path is not a file URL.");
  Project project{*uuid, name.get<std::string>(), *folder, {}};
  for (std::size_t i = 0; i < tests.size(); ++i) {
    try {
      // The label gives the position, so a bad third test is named "tests[2]".
      project.tests.push_back(model::Test::fromJson(tests[i], "tests[" + std::to_string(i) + "]"));
    } catch (const std::exception& error) {
      throw ProjectDecodingError(std::string("A test of the project record cannot be read: ") + error.what());
    }
  }
  return project;
}

Project Project::decode(std::string_view bytes) {
  auto json = base::tryParseJson(bytes);
  if (!json) throw ProjectDecodingError("The project record is not JSON.");
  return fromJson(*json);
}

bool Project::operator==(const Project& other) const {
  // Tests compare by object, not by content, so decoding the same bytes twice gives unequal
  // projects as soon as there is one test.
  return id == other.id && name == other.name && path == other.path && tests == other.tests;
}

}  // namespace quarnel::projects
