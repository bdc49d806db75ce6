/*
 * Turns an agent-authored test file into JSON text and back, and stores it under a name derived
 * from its contents. Reading goes from text to a JSON tree and then through the nested fromJson
 * functions, where the first bad field stops everything. Writing builds the tree through the
 * matching toJson methods, encodes it in the file's style, and only then creates the folder and
 * replaces the file. The name joins the project, the first test and the request id, each cleaned
 * and shortened to fit one folder entry.
 */
#include "core/agent_test_schema.hpp"

#include <algorithm>
#include <chrono>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "base/files.hpp"
#include "core/agent_paths.hpp"
#include "core/json_fields.hpp"

namespace quarnel::core {
namespace {

using wire::Json;

// Letters, marks and digits of any script: the general categories L*, M* and N*.
bool isAlphanumeric(UChar32 scalar) {
  // The macro turns the category into a single bit, so one AND tests all three groups. Marks have
  // to count: a decomposed accent such as U+0301 would otherwise become "-" in the middle of a
  // word.
  auto mask = U_GET_GC_MASK(scalar);
  return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// Every Unicode scalar that is neither alphanumeric nor "-" or "_" becomes one "-". A byte
// that is not valid UTF-8 counts as one scalar of its own, so it is replaced too.
std::string fileNameComponent(std::string_view text) {
  std::string out;
  // The result is never longer than the input, because each "-" replaces at least one byte.
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t offset = 0;
  while (offset < length) {
    std::int32_t start = offset;
    UChar32 scalar = 0;
    // U8_NEXT moves offset past what it has read and sets scalar negative for ill-formed bytes.
    // That is why start is saved first: accepted characters are copied as their original bytes.
    U8_NEXT(bytes, offset, length, scalar);
    // The sign test has to come first, so that no negative value reaches the category lookup. "-"
    // and "_" are punctuation in Unicode and need their own exception.
    if (scalar >= 0 && (scalar == '-' || scalar == '_' || isAlphanumeric(scalar)))
      out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
    else
      out.push_back('-');
  }
  return out;
}

// The request id is the agent's handle on the run and goes into the name as it is; only what
// would make the name leave the folder or end early is replaced.
std::string requestIdComponent(std::string_view requestId) {
  // Working byte by byte is fine for UTF-8, where neither "/" nor NUL occurs inside a longer
  // character. "../../etc/x" becomes "..-..-etc-x", which is no longer a path of several parts.
  std::string out(requestId);
  for (char& c : out)
    if (c == '/' || c == '\0') c = '-';
  return out;
}

}  // namespace

Json AgentTestSchema::AgentInteraction::toJson() const {
  Json json = Json::object();
  wire::put(json, "type", type);
  wire::putOptional(json, "title", title);
  wire::put(json, "description", description);
  // Parameters are converted by hand because each value needs a path for its errors. That path
  // begins at this step, as toJson is not told where the step sits in the file. A present but
  // empty map is still written as an empty object.
  if (parameters) {
    Json object = Json::object();
    for (const auto& [key, value] : *parameters) object[key] = value.toJson(wire::childPath("parameters", key));
    json["parameters"] = std::move(object);
  }
  wire::putOptional(json, "aiSegmentationMode", aiSegmentationMode);
  wire::putOptional(json, "memoryEnabled", memoryEnabled);
  wire::putOptional(json, "children", children);
  wire::putOptional(json, "previousStepCondition", previousStepCondition);
  wire::putOptional(json, "referencedTestId", referencedTestId);
  wire::putOptional(json, "referencedTestName", referencedTestName);
  wire::putOptional(json, "arguments", arguments);
  wire::putOptional(json, "fromStep", fromStep);
  wire::putOptional(json, "toStep", toStep);
  wire::putOptional(json, "udiName", udiName);
  wire::putOptional(json, "visualCheckpoint", visualCheckpoint);
  return json;
}

AgentTestSchema::AgentInteraction AgentTestSchema::AgentInteraction::fromJson(const Json& json,
                                                                              const std::string& path) {
  // The kind is checked before any field is looked up. The braced initializers then run in field
  // order, so of several faults the earliest field is the one reported.
  wire::requireObject(json, path);
  return AgentInteraction{
      .type = wire::get<std::string>(json, "type", path),
      .title = wire::getOptional<std::string>(json, "title", path),
      .description = wire::get<std::string>(json, "description", path),
      .parameters = wire::getOptional<std::map<std::string, AnyCodable>>(json, "parameters", path),
      .aiSegmentationMode = wire::getOptional<std::string>(json, "aiSegmentationMode", path),
      .memoryEnabled = wire::getOptional<bool>(json, "memoryEnabled", path),
      .children = wire::getOptional<std::vector<AgentInteraction>>(json, "children", path),
      .previousStepCondition = wire::getOptional<std::string>(json, "previousStepCondition", path),
      .referencedTestId = wire::getOptional<std::string>(json, "referencedTestId", path),
      .referencedTestName = wire::getOptional<std::string>(json, "referencedTestName", path),
      .arguments = wire::getOptional<std::map<std::string, std::string>>(json, "arguments", path),
      .fromStep = wire::getOptional<std::int64_t>(json, "fromStep", path),
      .toStep = wire::getOptional<std::int64_t>(json, "toStep", path),
      .udiName = wire::getOptional<std::string>(json, "udiName", path),
      .visualCheckpoint = wire::getOptional<bool>(json, "visualCheckpoint", path),
  };
}

Json AgentTestSchema::AgentTest::toJson() const {
  // The order of the puts does not show in the output: the JSON object keeps its keys sorted.
  Json json = Json::object();
  wire::put(json, "name", name);
  wire::putOptional(json, "description", description);
  wire::put(json, "index", index);
  wire::put(json, "interactions", interactions);
  wire::putOptional(json, "parameterValues", parameterValues);
  wire::putOptional(json, "selfHealingMode", selfHealingMode);
  return json;
}

AgentTestSchema::AgentTest AgentTestSchema::AgentTest::fromJson(const Json& json, const std::string& path) {
  // The same path goes into every field lookup, so an error inside a nested step can be located
  // from the file's root.
  wire::requireObject(json, path);
  return AgentTest{
      .name = wire::get<std::string>(json, "name", path),
      .description = wire::getOptional<std::string>(json, "description", path),
      .index = wire::get<std::int64_t>(json, "index", path),
      .interactions = wire::get<std::vector<AgentInteraction>>(json, "interactions", path),
      .parameterValues = wire::getOptional<std::map<std::string, std::string>>(json, "parameterValues", path),
      .selfHealingMode = wire::getOptional<std::string>(json, "selfHealingMode", path),
  };
}

base::JsonStyle AgentTestSchema::fileStyle() { return base::JsonStyle{.pretty = true, .escapeSlashes = false}; }

Json AgentTestSchema::toJson() const {
  Json json = Json::object();
  wire::put(json, "version", version);
  wire::put(json, "projectName", projectName);
  wire::putOptional(json, "targetPlatform", targetPlatform);
  wire::putOptional(json, "iosProjectPath", iosProjectPath);
  wire::putOptional(json, "bundleIdentifier", bundleIdentifier);
  wire::putOptional(json, "androidProjectPath", androidProjectPath);
  wire::putOptional(json, "applicationId", applicationId);
  wire::put(json, "createdAt", createdAt);
  wire::put(json, "tests", tests);
  wire::putOptional(json, "autoRun", autoRun);
  wire::putOptional(json, "buildFirst", buildFirst);
  wire::putOptional(json, "requestId", requestId);
  wire::putOptional(json, "suiteName", suiteName);
  wire::putOptional(json, "clientName", clientName);
  wire::putOptional(json, "simulatorUDID", simulatorUDID);
  return json;
}

AgentTestSchema AgentTestSchema::fromJson(const Json& json, const std::string& path) {
  wire::requireObject(json, path);
  return AgentTestSchema{
      .version = wire::get<std::string>(json, "version", path),
      .projectName = wire::get<std::string>(json, "projectName", path),
      .targetPlatform = wire::getOptional<std::string>(json, "targetPlatform", path),
      .iosProjectPath = wire::getOptional<std::string>(json, "iosProjectPath", path),
      .bundleIdentifier = wire::getOptional<std::string>(json, "bundleIdentifier", path),
      .androidProjectPath = wire::getOptional<std::string>(json, "androidProjectPath", path),
      .applicationId = wire::getOptional<std::string>(json, "applicationId", path),
      .createdAt = wire::get<base::Date>(json, "createdAt", path),
      .tests = wire::get<std::vector<AgentTest>>(json, "tests", path),
      .autoRun = wire::getOptional<bool>(json, "autoRun", path),
      .buildFirst = wire::getOptional<bool>(json, "buildFirst", path),
      .requestId = wire::getOptional<std::string>(json, "requestId", path),
      .suiteName = wire::getOptional<std::string>(json, "suiteName", path),
      .clientName = wire::getOptional<std::string>(json, "clientName", path),
      .simulatorUDID = wire::getOptional<std::string>(json, "simulatorUDID", path),
  };
}

std::string AgentTestSchema::encoded() const {
  // Encoding can fail in two places: building the tree throws EncodingError by itself, while the
  // text writer has its own error type. The latter is translated, with an empty path, so callers
  // have one type to catch.
  Json json = toJson();
  try {
    return base::writeJson(json, fileStyle());
  } catch (const base::JsonWriteError& error) {
    throw EncodingError("", error.what());
  }
}

// The empty path marks the document's root.
AgentTestSchema AgentTestSchema::decode(std::string_view text) { return fromJson(AgentWire::decode(text), ""); }

// The reason for a failure is lost here; a caller that has to report it needs decode.
std::optional<AgentTestSchema> AgentTestSchema::read(const std::filesystem::path& path) {
  return wire::readRecord<AgentTestSchema>(path);
}

std::optional<std::string> AgentTestSchema::projectFolderNameProblem() const {
  const auto& name = projectName;
  // 255 bytes: the longest name one folder entry may have on the file systems we store on.
  constexpr std::size_t kLongestFileName = 255;
  // This looks at the raw name, not at the cleaned one fileName uses: "Shop/App" is refused here
  // although its file name would begin with "Shop-App". NUL has its own search because it would
  // end the separator literal. 255 bytes pass, 256 do not.
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos ||
      name.find('\0') != std::string::npos || name.size() > kLongestFileName) {
    return "projectName '" + name + "' cannot name a project folder.";
  }
  return std::nullopt;
}

std::string AgentTestSchema::fileName(base::Date now) const {
  constexpr std::string_view kEnding = ".quarnel.json";
  std::string project = fileNameComponent(projectName);
  // Only an empty list gives "test". A first test with an empty name leaves that part empty, and
  // later tests never affect the name.
  std::string test = tests.empty() ? std::string("test") : fileNameComponent(tests.front().name);
  std::string id;
  if (requestId) {
    id = requestIdComponent(*requestId);
  } else {
    // Without a request id, files for the same project and first test differ only by this
    // millisecond count.
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    id = std::to_string(millis);
  }
  // A file name holds 255 bytes. Long names are cut by bytes at a character, the test name
  // first (down to half of what is left), then the project name; the id is kept whole while
  // it can be, since it is what tells the files apart.
  id = std::string(base::cutAtCharacter(id, base::kMaxFileNameBytes / 2));
  // The 2 stands for the two joining dashes. As the id holds at most 127 bytes by now, room is at
  // least 255 - 13 - 2 - 127 = 113 and the unsigned subtraction cannot wrap. A 36-byte id leaves
  // 204.
  const std::size_t room = base::kMaxFileNameBytes - kEnding.size() - 2 - id.size();
  if (project.size() + test.size() > room) {
    // The test name gets half the room or whatever the project leaves, if that is more. With room
    // 204 and two names of 180 bytes, that is max(102, 24) = 102, and the project then gets 102 as
    // well. The inner min stops the subtraction from wrapping when the project alone exceeds the
    // room.
    test = std::string(base::cutAtCharacter(test, std::max(room / 2, room - std::min(room, project.size()))));
    project = std::string(base::cutAtCharacter(project, room - test.size()));
  }
  return project + "-" + test + "-" + id + std::string(kEnding);
}

// The clock is read on each call, so without a request id two calls may give different names. Pass
// one `now` where names have to agree.
std::string AgentTestSchema::fileName() const { return fileName(std::chrono::system_clock::now()); }

std::filesystem::path AgentTestSchema::fileLocation(base::Date now) const {
  return AgentPaths::agentImportsDirectory() / fileName(now);
}

std::filesystem::path AgentTestSchema::write(base::Date now) const {
  // Encode before touching the disk: a file that cannot be encoded leaves nothing behind.
  std::string bytes = encoded();
  // A failure here is not reported; it surfaces in the write below.
  AgentPaths::ensureAgentImportsDirectoryExists();
  auto location = fileLocation(now);
  // Whoever watches the folder sees the complete file or none. A file with the same project, first
  // test and request id is replaced.
  base::writeFileAtomically(location, bytes);
  return location;
}

std::filesystem::path AgentTestSchema::write() const { return write(std::chrono::system_clock::now()); }

}  // namespace quarnel::core
