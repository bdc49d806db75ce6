#include "app/agent_bridge/coding_client_integration.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app/platform/child_process.hpp"
#include "app/platform/process_runner.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/files.hpp"
#include "core/agent_paths.hpp"

#ifndef QUARNEL_INSTALL_PREFIX
#define QUARNEL_INSTALL_PREFIX ""
#endif
#ifndef QUARNEL_BUILD_TREE
#define QUARNEL_BUILD_TREE ""
#endif

namespace quarnel::agent_bridge {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::string_view kHelperName = "quarnel-mcp";
constexpr std::string_view kCodexHeader = "[mcp_servers.quarnel]";

bool isExecutableFile(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool pathExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

std::string_view trimBlanks(std::string_view text) {
  auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Lines at every line feed; a carriage return before it stays part of the line's text
// only when trimming does not remove it, so "\r\n" files keep their ends on rejoining.
std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (!text.empty() && text.back() == '\n') lines.pop_back();
  return lines;
}

struct Section {
  std::size_t begin;
  std::size_t end;  // one past the last line
};

std::optional<Section> findCodexSection(const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (trimBlanks(lines[i]) != kCodexHeader) continue;
    std::size_t end = i + 1;
    while (end < lines.size() && !(trimBlanks(lines[end]).substr(0, 1) == "[")) ++end;
    return Section{i, end};
  }
  return std::nullopt;
}

std::optional<std::string> readQuoted(std::string_view text, char quote) {
  std::string value;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == quote) return value;
    if (c != '\\') {
      value += c;
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    char next = text[i];
    if (quote == '"') {
      switch (next) {
        case 'n': next = '\n'; break;
        case 't': next = '\t'; break;
        case 'r': next = '\r'; break;
        default: break;
      }
    }
    value += next;
  }
  return std::nullopt;  // no closing quote
}

std::optional<std::string> parseCommandLine(std::string_view line) {
  line = trimBlanks(line);
  auto equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  if (trimBlanks(line.substr(0, equals)) != "command") return std::nullopt;
  auto value = trimBlanks(line.substr(equals + 1));
  if (value.empty()) return std::nullopt;
  if (value.front() == '"') return readQuoted(value.substr(1), '"');
  if (value.front() == '\'') return readQuoted(value.substr(1), '\'');
  return std::nullopt;
}

std::string escapeTOML(const std::string& path) {
  std::string escaped;
  for (char c : path) {
    if (c == '\\' || c == '"') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

bool isUTF8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) return false;
    i += length;
  }
  return true;
}

// The platform serializer's form: forward slashes escaped. In JSON text a slash can only
// stand inside a string, so every one is replaced.
std::string escapeSlashes(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    if (c == '/') out += '\\';
    out += c;
  }
  return out;
}

std::string lastLines(const std::string& text, std::size_t count) {
  std::vector<std::string> lines;
  for (auto& line : splitLines(text))
    if (!trimBlanks(line).empty()) lines.push_back(line);
  std::size_t from = lines.size() > count ? lines.size() - count : 0;
  std::string joined;
  for (std::size_t i = from; i < lines.size(); ++i) joined += (i > from ? " | " : "") + lines[i];
  return joined;
}

}  // namespace

std::string_view rawValue(AIAgent agent) {
  switch (agent) {
    case AIAgent::cursor: return "cursor";
    case AIAgent::claudeCode: return "claudeCode";
    case AIAgent::codex: return "codex";
  }
  return "";
}

std::optional<AIAgent> aiAgentFromRawValue(std::string_view raw) {
  for (auto agent : kAllAIAgents)
    if (rawValue(agent) == raw) return agent;
  return std::nullopt;
}

std::string_view displayName(AIAgent agent) {
  switch (agent) {
    case AIAgent::cursor: return "Cursor";
    case AIAgent::claudeCode: return "Claude Code";
    case AIAgent::codex: return "Codex";
  }
  return "";
}

std::string_view symbolName(AIAgent agent) {
  switch (agent) {
    case AIAgent::cursor: return "cursorarrow.rays";
    case AIAgent::claudeCode: return "terminal";
    case AIAgent::codex: return "curlybraces";
  }
  return "";
}

AIIntegrationError AIIntegrationError::configWriteFailed(const fs::path& file, std::string_view reason) {
  return AIIntegrationError("Could not write " + file.string() + ": " + std::string(reason));
}

AIIntegrationError AIIntegrationError::smokeTestFailed(std::string_view message) {
  return AIIntegrationError("MCP smoke test failed: " + std::string(message));
}

CodingClientPlaces CodingClientPlaces::current() {
  CodingClientPlaces places;
  if (const char* home = std::getenv("HOME"); home && *home) places.home = home;
  if (const char* path = std::getenv("PATH")) {
    std::stringstream entries{std::string(path)};
    for (std::string entry; std::getline(entries, entry, ':');)
      if (!entry.empty()) places.searchPath.emplace_back(entry);
  }
  if (const char* helper = std::getenv("QUARNEL_MCP_HELPER"); helper && *helper) places.helperOverride = helper;
  std::error_code error;
  if (auto self = fs::read_symlink("/proc/self/exe", error); !error) places.executableFolder = self.parent_path();
  if (std::string_view prefix = QUARNEL_INSTALL_PREFIX; !prefix.empty()) places.installPrefix = fs::path(prefix);
  if (std::string_view tree = QUARNEL_BUILD_TREE; !tree.empty()) places.buildTree = fs::path(tree);
  return places;
}

fs::path configPath(AIAgent agent, const fs::path& home) {
  switch (agent) {
    case AIAgent::cursor: return home / ".cursor" / "mcp.json";
    case AIAgent::claudeCode: return home / ".claude.json";
    case AIAgent::codex: return home / ".codex" / "config.toml";
  }
  return {};
}

std::optional<std::string> unsafeHelperPathReason(const std::string& path) {
  for (char c : path) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      return "the helper's path " + json(path).dump() + " holds a line break or control character";
    if (c == '"') return "the helper's path " + json(path).dump() + " holds a double quote";
  }
  return std::nullopt;
}

std::string mergeJSONConfig(const std::optional<std::string>& existing, const std::string& helperPath) {
  json root = json::object();
  if (existing) {
    auto parsed = json::parse(*existing, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
      throw AIIntegrationError(
          "it is not a JSON object, so it was left unchanged — correct or move the file, then set up again");
    root = std::move(parsed);
  }
  json servers = root.contains("mcpServers") && root["mcpServers"].is_object() ? root["mcpServers"] : json::object();
  servers["quarnel"] = json{{"command", helperPath}, {"args", json::array()}, {"env", json::object()}};
  root["mcpServers"] = std::move(servers);
  return escapeSlashes(root.dump(2)) + "\n";
}

std::optional<std::string> jsonCommand(std::string_view text) {
  auto parsed = json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  auto servers = parsed.find("mcpServers");
  if (servers == parsed.end() || !servers->is_object()) return std::nullopt;
  auto entry = servers->find("quarnel");
  if (entry == servers->end() || !entry->is_object()) return std::nullopt;
  auto command = entry->find("command");
  if (command == entry->end() || !command->is_string()) return std::nullopt;
  return command->get<std::string>();
}

std::string upsertCodexSection(std::string_view existing, const std::string& helperPath) {
  std::vector<std::string> section{std::string(kCodexHeader), "command = \"" + escapeTOML(helperPath) + "\"", "args = []"};
  auto lines = splitLines(existing);
  auto found = findCodexSection(lines);
  if (!found) {
    std::string text(existing);
    if (!text.empty()) {
      if (text.back() != '\n') text += '\n';
      text += '\n';
    }
    for (const auto& line : section) text += line + "\n";
    return text;
  }
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(found->begin), lines.begin() + static_cast<std::ptrdiff_t>(found->end));
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(found->begin), section.begin(), section.end());
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  if (!existing.empty() && existing.back() == '\n' && (text.empty() || text.back() != '\n')) text += '\n';
  return text;
}

std::optional<std::string> codexCommand(std::string_view text) {
  auto lines = splitLines(text);
  auto found = findCodexSection(lines);
  if (!found) return std::nullopt;
  for (std::size_t i = found->begin + 1; i < found->end; ++i)
    if (auto command = parseCommandLine(lines[i])) return command;
  return std::nullopt;
}

void replaceKeepingMode(const fs::path& requested, std::string_view bytes, unsigned newFileMode) {
  // Through a link the file it names is replaced, so the link stays a link.
  std::error_code error;
  fs::path file = fs::is_symlink(requested, error) ? fs::canonical(requested, error) : requested;
  if (error) file = requested;
  mode_t mode = static_cast<mode_t>(newFileMode);
  struct stat info {};
  if (::stat(file.c_str(), &info) == 0) mode = info.st_mode & 07777;
  std::string temporary = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
  int descriptor = ::mkstemp(temporary.data());
  if (descriptor < 0) throw base::FileError(std::strerror(errno));
  auto fail = [&](int number) {
    ::close(descriptor);
    ::unlink(temporary.c_str());
    throw base::FileError(std::strerror(number));
  };
  if (::fchmod(descriptor, mode) != 0) fail(errno);
  for (std::size_t written = 0; written < bytes.size();) {
    auto n = ::write(descriptor, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(descriptor) != 0) fail(errno);
  if (::close(descriptor) != 0) {
    int number = errno;
    ::unlink(temporary.c_str());
    throw base::FileError(std::strerror(number));
  }
  if (::rename(temporary.c_str(), file.c_str()) != 0) {
    int number = errno;
    ::unlink(temporary.c_str());
    throw base::FileError(std::strerror(number));
  }
}

AIIntegrationService::AIIntegrationService(CodingClientPlaces places, base::Executor& main, base::Executor& background,
                                           base::Clock& clock)
    : places_(std::move(places)), main_(main), background_(background), clock_(clock),
      self_(std::make_shared<AIIntegrationService*>(this)) {
  refreshDetections();
}

AIIntegrationService::~AIIntegrationService() { self_.reset(); }

void AIIntegrationService::changed() {
  if (onChange) onChange();
}

std::optional<fs::path> AIIntegrationService::locateHelper() const {
  std::vector<fs::path> candidates;
  if (places_.helperOverride) candidates.push_back(*places_.helperOverride);
  if (places_.executableFolder) candidates.push_back(*places_.executableFolder / kHelperName);
  if (places_.installPrefix) candidates.push_back(*places_.installPrefix / "bin" / kHelperName);
  if (places_.buildTree) candidates.push_back(*places_.buildTree / "mcp" / kHelperName);
  for (const auto& candidate : candidates)
    if (isExecutableFile(candidate)) return fs::absolute(candidate);
  return std::nullopt;
}

bool AIIntegrationService::probeInstalled(AIAgent agent) const {
  std::string tool = agent == AIAgent::cursor ? "cursor" : agent == AIAgent::claudeCode ? "claude" : "codex";
  std::vector<fs::path> folders = places_.searchPath;
  folders.push_back(places_.home / ".local" / "bin");
  for (const auto& folder : folders)
    if (isExecutableFile(folder / tool)) return true;
  switch (agent) {
    case AIAgent::cursor:
      return pathExists(places_.opt / "cursor") || pathExists(places_.opt / "Cursor");
    case AIAgent::claudeCode:
      return pathExists(places_.opt / "Claude") || pathExists(places_.opt / "claude") ||
             isExecutableFile(places_.home / ".claude" / "local" / "claude");
    case AIAgent::codex:
      return isExecutableFile(places_.opt / "codex" / "bin" / "codex");
  }
  return false;
}

std::optional<std::string> AIIntegrationService::installHint(AIAgent agent) const {
  switch (agent) {
    case AIAgent::cursor:
      return "Install Cursor from " + places_.cursorDownloadURL + ", then return to this window.";
    case AIAgent::claudeCode:
      return "Install the Claude desktop app from " + places_.claudeDownloadURL +
             ", or the CLI via `npm install -g @anthropic-ai/claude-code`.";
    case AIAgent::codex:
      return "Install OpenAI Codex CLI from " + places_.codexDownloadURL + ", then return to this window.";
  }
  return std::nullopt;
}

bool AIIntegrationService::checkWiredUp(AIAgent agent, const fs::path& file, const std::optional<fs::path>& helper) const {
  auto text = base::readFile(file);
  if (!text) return false;
  std::optional<std::string> command;
  if (agent == AIAgent::codex) {
    if (!isUTF8(*text)) return false;
    command = codexCommand(*text);
  } else {
    command = jsonCommand(*text);
  }
  if (!command) return false;
  return !helper || *command == helper->string();
}

void AIIntegrationService::refreshDetections() {
  auto helper = locateHelper();
  std::vector<AIAgentDetection> rows;
  for (auto agent : kAllAIAgents) {
    AIAgentDetection row{.agent = agent, .configPath = configPath(agent, places_.home)};
    row.isInstalled = probeInstalled(agent);
    if (row.isInstalled)
      row.isWiredUp = checkWiredUp(agent, row.configPath, helper);
    else
      row.installHint = installHint(agent);
    rows.push_back(std::move(row));
  }
  detections_ = std::move(rows);
  changed();
}

void AIIntegrationService::writeConfig(AIAgent agent, const fs::path& helper, const fs::path& file) const {
  if (auto reason = unsafeHelperPathReason(helper.string())) throw AIIntegrationError::configWriteFailed(file, *reason);
  fs::create_directories(file.parent_path());  // its own error is the step's detail
  std::optional<std::string> existing;
  if (pathExists(file)) {
    existing = base::readFile(file);
    if (!existing)
      throw AIIntegrationError::configWriteFailed(file, "the existing file cannot be read, so it was left unchanged");
  }
  std::string bytes;
  if (agent == AIAgent::codex) {
    if (existing && !isUTF8(*existing))
      throw AIIntegrationError::configWriteFailed(file, "the existing file is not UTF-8 text, so it was left unchanged");
    bytes = upsertCodexSection(existing.value_or(""), helper.string());
  } else {
    try {
      bytes = mergeJSONConfig(existing, helper.string());
    } catch (const AIIntegrationError& error) {
      throw AIIntegrationError::configWriteFailed(file, error.description());
    }
  }
  try {
    replaceKeepingMode(file, bytes);
  } catch (const base::FileError& error) {
    throw AIIntegrationError::configWriteFailed(file, error.description());
  }
}

std::string AIIntegrationService::runSmokeTest(const fs::path& helper) const {
  auto collected = std::make_shared<std::pair<std::mutex, std::pair<std::string, std::string>>>();
  platform::ChildProcess::Options options;
  options.executable = helper.string();
  options.pipeStdin = true;
  options.onStdout = [collected](const std::string& chunk) {
    std::lock_guard lock(collected->first);
    collected->second.first += chunk;
  };
  options.onStderr = [collected](const std::string& chunk) {
    std::lock_guard lock(collected->first);
    collected->second.second += chunk;
  };
  auto launched = platform::ChildProcess::launch(std::move(options));
  if (!launched) throw AIIntegrationError(launched.error());
  auto child = launched.value();
  std::string requests =
      "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{}}\n"
      "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/list\",\"params\":{}}\n";
  child->writeInput(requests.data(), requests.size());
  child->closeInput();
  auto deadline = clock_.now() + kSmokeTestDeadline;
  base::CancellationToken never;
  while (child->isRunning() && clock_.now() < deadline) (void)clock_.sleepFor(kSmokeTestPoll, never);
  if (child->isRunning()) {
    child->terminate();
    child->kill();
    child->waitForExitAndOutput();
    throw AIIntegrationError::smokeTestFailed("Helper did not exit within 5 s");
  }
  child->waitForExitAndOutput();
  std::string output, errors;
  {
    std::lock_guard lock(collected->first);
    output = collected->second.first;
    errors = collected->second.second;
  }
  if (!isUTF8(output)) output.clear();
  if (!isUTF8(errors)) errors.clear();
  for (const auto& line : splitLines(output)) {
    if (line.empty()) continue;
    auto message = json::parse(line, nullptr, false);
    if (message.is_discarded() || !message.is_object()) continue;
    auto id = message.find("id");
    if (id == message.end() || !id->is_number_integer() || id->get<std::int64_t>() != 1) continue;
    if (message.contains("result")) return "initialize round-trip OK";
  }
  throw AIIntegrationError::smokeTestFailed("No valid initialize response. stderr tail: " + lastLines(errors, 3));
}

AISetupStep AIIntegrationService::connectionTest(const fs::path& helper) const {
  if (!isExecutableFile(helper))
    return {.title = "Connection test", .success = false, .detail = "Helper not executable at " + helper.string()};
  try {
    return {.title = "Connection test", .success = true, .detail = runSmokeTest(helper)};
  } catch (const Error& error) {
    return {.title = "Connection test", .success = false, .detail = error.description()};
  }
}

AIIntegrationSetupResult AIIntegrationService::setUpAgent(AIAgent agent) {
  AIIntegrationSetupResult result{.agent = agent};
  auto helper = locateHelper();
  if (!helper) {
    result.steps.push_back({.title = "Locate quarnel-mcp helper", .detail = "Bundled helper not found. Reinstall Quarnel."});
    return result;
  }
  result.steps.push_back({.title = "Located quarnel-mcp helper", .success = true, .detail = helper->string()});
  auto imports = core::AgentPaths::agentImportsDirectory();
  std::error_code error;
  fs::create_directories(imports, error);
  if (error)
    result.steps.push_back({.title = "Ensured AgentImports directory", .detail = error.message()});
  else
    result.steps.push_back({.title = "Ensured AgentImports directory", .success = true, .detail = imports.string()});
  auto file = configPath(agent, places_.home);
  std::string title = "Updated " + std::string(displayName(agent)) + " MCP config";
  try {
    writeConfig(agent, *helper, file);
    result.steps.push_back({.title = title, .success = true, .detail = file.string()});
  } catch (const std::exception& failure) {
    result.steps.push_back({.title = title, .detail = failure.what()});
    return result;
  }
  result.steps.push_back(connectionTest(*helper));
  return result;
}

void AIIntegrationService::configure(std::vector<AIAgent> agents,
                                     std::function<void(std::vector<AIIntegrationSetupResult>)> done) {
  if (agents.empty()) {
    if (done) done({});
    return;
  }
  isWorking_ = true;
  changed();
  std::weak_ptr<AIIntegrationService*> weak = self_;
  auto& main = main_;
  background_.post([this, weak, &main, agents = std::move(agents), done = std::move(done)] {
    std::vector<AIIntegrationSetupResult> results;
    for (auto agent : agents) {
      main.post([weak, agent] {
        if (auto self = weak.lock()) {
          (*self)->currentStep_ = "Configuring " + std::string(displayName(agent)) + "…";
          (*self)->changed();
        }
      });
      if (weak.expired()) return;
      results.push_back(setUpAgent(agent));
    }
    main.post([weak, results = std::move(results), done]() {
      auto self = weak.lock();
      if (!self) return;
      auto& service = **self;
      service.lastResults_ = results;
      service.isWorking_ = false;
      service.currentStep_.clear();
      service.refreshDetections();
      if (done) done(results);
    });
  });
}

// ---- The setup modal ----

void AIIntegrationSetupModel::appear() {
  service_.refreshDetections();
  selection_.clear();
  for (const auto& row : service_.detections())
    if (row.isInstalled) selection_.push_back(row.agent);
}

bool AIIntegrationSetupModel::isSelected(AIAgent agent) const {
  return std::find(selection_.begin(), selection_.end(), agent) != selection_.end();
}

void AIIntegrationSetupModel::toggle(AIAgent agent) {
  const auto& rows = service_.detections();
  auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& entry) { return entry.agent == agent; });
  if (row == rows.end() || !row->isInstalled) return;
  if (isSelected(agent))
    std::erase(selection_, agent);
  else
    selection_.push_back(agent);
}

bool AIIntegrationSetupModel::canStart() const { return !selection_.empty() && service_.locateHelper().has_value(); }

void AIIntegrationSetupModel::startSetup() {
  std::vector<AIAgent> chosen;
  for (const auto& row : service_.detections())
    if (isSelected(row.agent)) chosen.push_back(row.agent);
  phase_ = Phase::running;
  std::weak_ptr<bool> alive = alive_;
  service_.configure(std::move(chosen), [this, alive](const auto&) {
    if (alive.lock()) phase_ = Phase::results;
  });
}

void AIIntegrationSetupModel::setUpMore() {
  phase_ = Phase::selecting;
  service_.refreshDetections();
}

std::optional<std::string> AIIntegrationSetupModel::helperMissingMessage() const {
  if (service_.locateHelper()) return std::nullopt;
  return "quarnel-mcp helper binary not found. Reinstall Quarnel (it should live beside the quarnel program).";
}

bool AIIntegrationSetupModel::allSucceeded() const {
  for (const auto& result : service_.lastResults())
    for (const auto& step : result.steps)
      if (!step.success) return false;
  return true;
}

std::string AIIntegrationSetupModel::statusLine() const {
  return service_.currentStep().empty() ? "Working…" : service_.currentStep();
}

AIIntegrationSetupModel::Badge AIIntegrationSetupModel::badge(const AIAgentDetection& detection) {
  if (detection.isWiredUp) return {"CONNECTED", "green"};
  if (!detection.isInstalled) return {"NOT INSTALLED", "secondary"};
  return {"READY", "blue"};
}

std::string AIIntegrationSetupModel::rowDetail(const AIAgentDetection& detection) {
  return detection.installHint ? *detection.installHint : detection.configPath.string();
}

}  // namespace quarnel::agent_bridge
