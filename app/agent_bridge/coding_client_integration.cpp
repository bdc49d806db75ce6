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
#include <toml++/toml.h>

#include "app/platform/child_process.hpp"
#include "app/platform/process_runner.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/files.hpp"
#include "base/json_text.hpp"
#include "base/lines.hpp"
#include "base/text.hpp"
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

// The owner's write permission for a file of ours (root may write anything, so the bit is what
// says the user meant it read-only), the process's access otherwise.
bool isReadOnly(const fs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return false;
  if (info.st_uid == ::geteuid()) return (info.st_mode & S_IWUSR) == 0;
  return ::access(file.c_str(), W_OK) != 0;
}

bool pathExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

// Spaces and tabs, and the carriage return a CRLF line keeps before its line feed.
std::string_view trimBlanks(std::string_view text) { return base::trimmedBytes(text, " \t\r"); }

struct Section {
  std::size_t begin;
  std::size_t end;  // one past the last line
  bool crlf;        // its header line ended in a carriage return
};

// A line that is a table header on its own ("[a.b]", "[[a]]", with blanks, quotes and a
// trailing comment as TOML allows), judged by the TOML parser rather than by its first
// character, so a nested array's line "[1, 2]," is no header.
std::optional<toml::table> headerLine(std::string_view line) {
  auto trimmed = trimBlanks(line);
  if (trimmed.empty() || trimmed.front() != '[') return std::nullopt;
  try {
    return toml::parse(trimmed);
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
}

// The header of the table mcp_servers.quarnel itself: exactly that one table, nothing below it.
bool isQuarnelHeader(std::string_view line) {
  if (trimBlanks(line) == kCodexHeader) return true;
  auto table = headerLine(line);
  if (!table || table->size() != 1) return false;
  const auto* servers = table->get_as<toml::table>("mcp_servers");
  if (!servers || servers->size() != 1) return false;
  const auto* quarnel = servers->get_as<toml::table>("quarnel");
  return quarnel && quarnel->empty();
}

bool parsesAsTOML(std::string_view text) {
  try {
    static_cast<void>(toml::parse(text));
    return true;
  } catch (const toml::parse_error&) {
    return false;
  }
}

// Our section runs from its header to the next line that opens another. In a file that is
// whole TOML every line starting with "[" outside a value is a header the parser accepts on
// its own, so a nested array's line "[1, 2]," stays inside. In a file with an error somewhere
// any line starting with "[" ends it, a header too broken to parse included, so none of the
// user's lines after our section is taken for ours and dropped.
std::optional<Section> findCodexSection(const std::vector<std::string>& lines, bool wholeTOML) {
  auto opensAnother = [wholeTOML](std::string_view line) {
    if (wholeTOML) return headerLine(line).has_value();
    auto trimmed = trimBlanks(line);
    return !trimmed.empty() && trimmed.front() == '[';
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!isQuarnelHeader(lines[i])) continue;
    std::size_t end = i + 1;
    while (end < lines.size() && !opensAnother(lines[end])) ++end;
    return Section{i, end, !lines[i].empty() && lines[i].back() == '\r'};
  }
  return std::nullopt;
}

// A quoted value up to its closing quote. In a double-quoted one a backslash escapes the next
// character (\\, \", n, t, r, or that character itself), and a trailing backslash gives
// nothing. A single-quoted one is TOML's literal string: a backslash in it is a character of
// the value, so '/x\y' is the path /x\y the client itself reads. A missing closing quote gives
// nothing.
std::optional<std::string> quotedValue(std::string_view text, char quote) {
  std::string value;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == quote) return value;
    if (c == '\\' && quote == '"') {
      if (++i == text.size()) return std::nullopt;
      char next = text[i];
      if (next == 'n') next = '\n';
      else if (next == 't') next = '\t';
      else if (next == 'r') next = '\r';
      value += next;
      continue;
    }
    value += c;
  }
  return std::nullopt;
}

// The value of a `command = "…"` (or '…') line; nothing for any other line.
std::optional<std::string> commandOfLine(std::string_view line) {
  auto trimmed = base::trimmedBytes(line, " \t");
  auto equals = trimmed.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  if (base::trimmedBytes(trimmed.substr(0, equals), " \t") != "command") return std::nullopt;
  auto value = base::trimmedBytes(trimmed.substr(equals + 1), " \t");
  if (value.empty() || (value.front() != '"' && value.front() != '\'')) return std::nullopt;
  return quotedValue(value.substr(1), value.front());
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

// The last `count` lines that hold anything, a line of blanks included, joined by " | ".
std::string lastLines(const std::string& text, std::size_t count) {
  std::vector<std::string> lines;
  for (auto& line : base::splitLines(text))
    if (!line.empty()) lines.push_back(line);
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
  }
  return std::nullopt;
}

namespace {

using ordered_json = nlohmann::ordered_json;

// Builds the document as written: members in their order, and every number with a fraction
// or exponent (or too large for 64 bits) kept as its own text, through a placeholder that
// `writeKeepingNumbers` puts back. Nesting deeper than the bound stops the reading, so a
// hostile file cannot blow up the pretty-printed copy.
class AsWrittenReader final : public nlohmann::json_sax<ordered_json> {
 public:
  explicit AsWrittenReader(std::string marker) : marker_(std::move(marker)) {}

  bool null() override { return put(nullptr); }
  bool boolean(bool value) override { return put(value); }
  bool number_integer(number_integer_t value) override { return put(value); }
  bool number_unsigned(number_unsigned_t value) override { return put(value); }
  bool number_float(number_float_t, const string_t& text) override {
    raws.push_back(text);
    return put(marker_ + std::to_string(raws.size() - 1));
  }
  bool string(string_t& value) override { return put(value); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(ordered_json::object()); }
  bool key(string_t& key) override {
    key_ = key;
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(ordered_json::array()); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  ordered_json root;
  std::vector<std::string> raws;
  bool tooDeep = false;

 private:
  ordered_json* place(ordered_json value) {
    if (stack_.empty()) {
      root = std::move(value);
      return &root;
    }
    ordered_json& top = *stack_.back();
    if (top.is_object()) {
      top[key_] = std::move(value);  // a repeated key keeps its first place and its last value
      return &top[key_];
    }
    top.push_back(std::move(value));
    return &top.back();
  }
  bool put(ordered_json value) {
    place(std::move(value));
    return true;
  }
  bool open(ordered_json container) {
    if (stack_.size() >= kMaxCodingClientJSONDepth) {
      tooDeep = true;
      return false;
    }
    stack_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  std::string marker_;
  std::string key_;
  std::vector<ordered_json*> stack_;
};

// Pretty-printed as the platform serializer writes it, the keys of every object sorted and
// slashes escaped, each kept number in its own text again.
std::string writeKeepingNumbers(const ordered_json& root, const std::string& marker, const std::vector<std::string>& raws) {
  const base::JsonStyle style{.pretty = true, .escapeSlashes = true};
  std::string text = base::writeJson(json(root), style);
  // The marker begins with a control character, which the writer escapes; its escaped form
  // cannot be produced by any member the reader met, since each holds the random part.
  const std::string escaped = base::writeJson(json(marker), style);  // "\u0001…" with its quotes
  const std::string opening = escaped.substr(0, escaped.size() - 1);
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0;;) {
    auto found = text.find(opening, at);
    if (found == std::string::npos) {
      out.append(text, at, std::string::npos);
      break;
    }
    out.append(text, at, found - at);
    std::size_t digits = found + opening.size();
    std::size_t close = text.find('"', digits);
    out += raws.at(std::stoul(text.substr(digits, close - digits)));
    at = close + 1;
  }
  return out + "\n";
}

}  // namespace

std::string mergeJSONConfig(const std::optional<std::string>& existing, const std::string& helperPath) {
  const std::string marker = "\x01quarnel-number-" + base::Uuid::random().string() + "-";
  AsWrittenReader reader(marker);
  ordered_json root = ordered_json::object();
  if (existing) {
    bool parsed = ordered_json::sax_parse(*existing, &reader);
    if (reader.tooDeep)
      throw AIIntegrationError("it nests deeper than " + std::to_string(kMaxCodingClientJSONDepth) +
                               " levels, so it was left unchanged — correct or move the file, then set up again");
    if (!parsed || !reader.root.is_object())
      throw AIIntegrationError(
          "it is not a JSON object, so it was left unchanged — correct or move the file, then set up again");
    root = std::move(reader.root);
  }
  ordered_json entry = ordered_json::object();
  entry["args"] = ordered_json::array();
  entry["command"] = helperPath;
  entry["env"] = ordered_json::object();
  auto servers = root.find("mcpServers");
  if (servers == root.end() || !servers->is_object()) {
    root["mcpServers"] = ordered_json::object();
    servers = root.find("mcpServers");
  }
  (*servers)["quarnel"] = std::move(entry);
  return writeKeepingNumbers(root, marker, reader.raws);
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

namespace {

// The document without the quarnel server (and without an mcp_servers table left empty by
// that): what a merge must leave exactly as it was.
toml::table withoutQuarnel(toml::table table) {
  if (auto* servers = table.get_as<toml::table>("mcp_servers")) {
    servers->erase("quarnel");
    if (servers->empty()) table.erase("mcp_servers");
  }
  return table;
}

}  // namespace

std::string upsertCodexSection(std::string_view existing, const std::string& helperPath) {
  // A file that is not whole TOML (an error elsewhere in it) is mended line by line all the
  // same: only our section changes, every other line is written back byte for byte, and the
  // client reads the rest as it did before.
  std::optional<toml::table> before;
  try {
    before = toml::parse(existing);
  } catch (const toml::parse_error&) {
  }
  const std::vector<std::string> section{std::string(kCodexHeader), "command = \"" + escapeTOML(helperPath) + "\"",
                                         "args = []"};
  // Lines are cut at line feeds only, so a carriage return stays with its line as it was; our
  // own lines take the file's CRLF when it uses them.
  auto lines = base::splitLines(existing);
  auto found = findCodexSection(lines, before.has_value());
  std::string text;
  if (!found) {
    auto firstBreak = existing.find('\n');
    std::string end = firstBreak != std::string_view::npos && firstBreak > 0 && existing[firstBreak - 1] == '\r'
                          ? "\r\n"
                          : "\n";
    text = std::string(existing);
    if (!text.empty()) {
      if (text.back() != '\n') text += end;
      text += end;
    }
    for (const auto& line : section) text += line + end;
  } else {
    std::vector<std::string> ours = section;
    if (found->crlf)
      for (auto& line : ours) line += '\r';
    bool endsWithBreak = !existing.empty() && existing.back() == '\n';
    // The file's last line has no line break of its own, so no carriage return either.
    if (found->crlf && found->end == lines.size() && !endsWithBreak) ours.back().pop_back();
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(found->begin),
                lines.begin() + static_cast<std::ptrdiff_t>(found->end));
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(found->begin), ours.begin(), ours.end());
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    if (endsWithBreak && (text.empty() || text.back() != '\n')) text += '\n';
  }
  if (!before) return text;
  // Written only when it reads back as the user's own settings plus exactly our entry: a
  // quarnel server given as dotted keys or an inline table, say, is not a section this merge
  // can replace, and appending one would break the file.
  const std::string refusal = "Quarnel could not put its entry in without changing the rest of the file "
                              "(mcp_servers.quarnel is written in a form it does not rewrite), so it was left "
                              "unchanged — set command = \"" + escapeTOML(helperPath) +
                              "\" under [mcp_servers.quarnel] by hand, then set up again";
  toml::table after;
  try {
    after = toml::parse(text);
  } catch (const toml::parse_error&) {
    throw AIIntegrationError(refusal);
  }
  const auto* args = after.at_path("mcp_servers.quarnel.args").as_array();
  if (after.at_path("mcp_servers.quarnel.command").value<std::string>() != helperPath || !args || !args->empty() ||
      withoutQuarnel(after) != withoutQuarnel(*before))
    throw AIIntegrationError(refusal);
  return text;
}

std::optional<std::string> codexCommand(std::string_view text) {
  // Read from the section's own lines, as written, whether or not the rest of the file parses:
  // the first command line of the section, never a command the parser would find elsewhere.
  auto lines = base::splitLines(text);
  auto found = findCodexSection(lines, parsesAsTOML(text));
  if (!found) return std::nullopt;
  for (std::size_t i = found->begin + 1; i < found->end; ++i)
    if (auto command = commandOfLine(lines[i])) return command;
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
    : places_(std::move(places)), main_(main), background_(background), clock_(clock) {
  refreshDetections();
}

AIIntegrationService::~AIIntegrationService() { lifetime_.end(); }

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
  // Fixed places only, never the search path: the same tool the local engine finds by its own
  // fixed list must not read as missing here, nor a stray one on PATH as installed.
  switch (agent) {
    case AIAgent::cursor:
      return pathExists(places_.opt / "cursor") || pathExists(places_.opt / "Cursor") ||
             pathExists(places_.home / "Applications" / "Cursor.AppImage");
    case AIAgent::claudeCode:
      return pathExists(places_.opt / "Claude") || pathExists(places_.opt / "claude") ||
             platform::ProcessRunner::findClaudeExecutable(places_.home.string()).has_value();
    case AIAgent::codex:
      for (const auto& place : places_.codexSystemPlaces)
        if (isExecutableFile(place)) return true;
      return isExecutableFile(places_.home / ".local" / "bin" / "codex");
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
    // Replacing goes through a new file and a rename, which a read-only file would not stop.
    if (isReadOnly(file))
      throw AIIntegrationError::configWriteFailed(
          file, "it is read-only, so it was left unchanged — make it writable (chmod u+w), then set up again");
  }
  std::string bytes;
  try {
    if (agent == AIAgent::codex) {
      if (existing && !isUTF8(*existing))
        throw AIIntegrationError("the existing file is not UTF-8 text, so it was left unchanged");
      bytes = upsertCodexSection(existing.value_or(""), helper.string());
      // A Linux path need not be UTF-8; the client could not read such a file, nor could we.
      if (!isUTF8(bytes)) throw AIIntegrationError("Could not encode config.toml as UTF-8.");
    } else {
      bytes = mergeJSONConfig(existing, helper.string());
    }
  } catch (const AIIntegrationError& error) {
    throw AIIntegrationError::configWriteFailed(file, error.description());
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
  for (const auto& line : base::splitLines(output)) {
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
  const auto alive = lifetime_.watch();
  auto& main = main_;
  background_.post([this, alive, &main, agents = std::move(agents), done = std::move(done)] {
    std::vector<AIIntegrationSetupResult> results;
    for (auto agent : agents) {
      main.post([this, alive, agent] {
        if (alive) {
          currentStep_ = "Configuring " + std::string(displayName(agent)) + "…";
          changed();
        }
      });
      if (!alive) return;
      results.push_back(setUpAgent(agent));
    }
    main.post([this, alive, results = std::move(results), done]() {
      if (!alive) return;
      auto& service = *this;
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
  const auto alive = lifetime_.watch();
  service_.configure(std::move(chosen), [this, alive](const auto&) {
    if (!alive) return;
    phase_ = Phase::results;
    if (onPhaseChange) onPhaseChange();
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
