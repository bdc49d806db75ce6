/*
 * Drives a local Ollama server over HTTP and can also put that server on the machine. Requests go
 * through transport_ to addresses built from settings_.base, which is kept ending in a slash. The
 * tag calls turn connection failures into false or an empty set, while pull and chat let them
 * reach the caller. For a machine without the runtime the order is installRuntime, which checks
 * and unpacks the archive, then launchRuntime, which starts the installed bundle, then
 * waitUntilReady, which polls isAvailable until the server answers.
 */
#include "app/inference/local/ollama_inference_engine.hpp"

#include <stdlib.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <map>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app/environment/http_transport.hpp"
#include "app/inference/internal/child_run.hpp"
#include "app/inference/internal/image_limits.hpp"
#include "app/inference/internal/json_object.hpp"
#include "app/vision/image_utils.hpp"
#include "base/base64.hpp"
#include "base/data_roots.hpp"
#include "base/files.hpp"
#include "base/process.hpp"
#include "base/sha256.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"

namespace quarnel::inference {
using environment::HttpRequest;
using environment::HttpResponse;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Request timeouts: shortest for the probe, which waitUntilReady repeats, and longest for chat,
// whose answer comes in one piece because streaming is off.
constexpr std::chrono::duration<double> kProbeTimeout{2.0};
constexpr std::chrono::duration<double> kListTimeout{5.0};
constexpr std::chrono::duration<double> kPullSilence{60.0};
constexpr std::chrono::duration<double> kChatTimeout{180.0};
using internal::kImageMaxSide;
using internal::kImageQuality;
// Sent as num_ctx with each chat; the prompt and the generated reply share this many tokens.
constexpr int kContextWindow = 16384;

// A variable that is set but empty counts as unset, so an override cannot blank out a default.
std::string environmentOr(const char* name, std::string fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : fallback;
}

// The file's SHA-256 in lowercase hexadecimal, read in pieces (a runtime archive is large).
std::optional<std::string> sha256OfFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  base::Sha256 hash;
  std::vector<char> buffer(1 << 16);
  while (in) {
    // The last read usually comes up short and ends the loop, yet gcount still reports its bytes,
    // so they are hashed before the stream is tested again. A file of 100000 bytes goes in as
    // 65536 and then 34464.
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (in.gcount() > 0) hash.update(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
  }
  // Reaching the end of the file also sets the fail state, so bad() is what tells a real read
  // error, where the digest would cover just part of the file.
  if (in.bad()) return std::nullopt;
  return hash.hexDigest();
}

// An archive entry that would land outside the folder it is unpacked into.
bool escapesFolder(std::string_view entry) {
  if (entry.starts_with('/')) return true;
  std::size_t start = 0;
  // Compares whole path components: "a/../b" is refused at its second part, even though it would
  // stay inside, while "a..b/c" passes. With no slash left, end becomes the size and start moves
  // one past it, which ends the loop.
  while (start <= entry.size()) {
    auto end = entry.find('/', start);
    if (end == std::string_view::npos) end = entry.size();
    if (entry.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// A link unpacked into `folder` whose target lies outside it.
std::optional<fs::path> linkLeaving(const fs::path& folder) {
  // The root is resolved like the targets below; if the folder were itself reached through a link,
  // targets inside it would otherwise look foreign.
  auto root = fs::weakly_canonical(folder);
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_symlink()) continue;
    auto target = fs::read_symlink(entry.path());
    // A relative target counts from the directory that holds the link, not from the process's
    // working directory.
    auto resolved = fs::weakly_canonical(target.is_absolute() ? target : entry.path().parent_path() / target);
    // With root /opt/s, a target /opt/s/lib/x becomes "lib/x" and is accepted, while /opt/y
    // becomes "../y" and is reported. An empty result means no relative path exists, which counts
    // as outside.
    auto relative = resolved.lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..") return entry.path();
  }
  return std::nullopt;
}

// "host:port" of the base address, as the runtime's OLLAMA_HOST takes it.
std::string hostAndPort(const std::string& base) {
  // Scheme and path are dropped. An address without a port gets 11434, and one that cannot be
  // parsed gives the local default.
  auto parts = environment::parseUrl(base);
  if (!parts) return "127.0.0.1:11434";
  return parts->host + ":" + std::to_string(parts->port.value_or(11434));
}

// Cuts by graphemes rather than bytes, so an error message never ends in the middle of a
// character. A body that is not valid UTF-8 is replaced by the text the caller chose.
std::string bodyExcerpt(const std::string& body, std::size_t count, const char* notUtf8) {
  if (!base::isValidUtf8(body)) return notUtf8;
  return std::string(base::firstGraphemes(body, count));
}

}  // namespace

// "aarch64" selects the arm64 archive; any other name, including the empty one left by a failed
// uname, selects amd64.
std::string OllamaRuntimeSettings::downloadURLFor(std::string_view processor) {
  const std::string_view architecture = processor == "aarch64" ? "arm64" : "amd64";
  return "https://ollama.com/download/ollama-linux-" + std::string(architecture) + ".tgz";
}

std::string OllamaRuntimeSettings::thisMachinesProcessor() {
  // Computed on the first call and kept for the life of the process; the language makes this
  // initialisation safe across threads.
  static const std::string processor = [] {
    utsname names{};
    return ::uname(&names) == 0 ? std::string(names.machine) : std::string();
  }();
  return processor;
}

OllamaRuntimeSettings OllamaRuntimeSettings::fromEnvironment() {
  OllamaRuntimeSettings settings;
  settings.base = environmentOr("QUARNEL_OLLAMA_BASE_URL", settings.base);
  if (!settings.base.ends_with('/')) settings.base.push_back('/');
  settings.downloadURL = environmentOr("QUARNEL_OLLAMA_DOWNLOAD_URL", settings.downloadURL);
  // Lowercased so that a digest given in capitals still equals the lowercase one computed from the
  // file.
  settings.downloadSha256 = base::lowercasedAscii(environmentOr("QUARNEL_OLLAMA_DOWNLOAD_SHA256", settings.downloadSha256));
  settings.systemInstallFolder = environmentOr("QUARNEL_OLLAMA_INSTALL_DIR", settings.systemInstallFolder.string());
  settings.userInstallFolder = environmentOr("QUARNEL_OLLAMA_USER_INSTALL_DIR", settings.userInstallFolder.string());
  settings.archiveTool = environmentOr("QUARNEL_OLLAMA_ARCHIVE_TOOL", settings.archiveTool);
  return settings;
}

OllamaInferenceEngine::OllamaInferenceEngine(std::shared_ptr<environment::HttpTransport> transport,
                                             std::shared_ptr<base::Clock> clock, OllamaRuntimeSettings settings)
    : transport_(std::move(transport)), clock_(std::move(clock)), settings_(std::move(settings)) {
  // Repeated here because settings can be built without fromEnvironment, and url() joins its parts
  // without adding a separator.
  if (!settings_.base.ends_with('/')) settings_.base.push_back('/');
}

// The path must come without a leading slash, as in "api/tags", since the base already ends with
// one.
std::string OllamaInferenceEngine::url(const std::string& path) const { return settings_.base + path; }

// --- Tags ------------------------------------------------------------------------------------

bool OllamaInferenceEngine::isAvailable(const base::CancellationToken& token) {
  HttpRequest request;
  request.url = url("api/tags");
  request.timeout = kProbeTimeout;
  try {
    // A server that answers with another status counts as unavailable too. Exceptions other than
    // UrlError pass through to the caller.
    return transport_->send(request, token).statusCode == 200;
  } catch (const environment::UrlError&) {
    return false;
  }
}

// Unreachable server, bad status and malformed body all give an empty set, so the caller cannot
// tell them from a server that has no models.
std::set<std::string> OllamaInferenceEngine::listModels(const base::CancellationToken& token) {
  HttpRequest request;
  request.url = url("api/tags");
  request.timeout = kListTimeout;
  HttpResponse response;
  try {
    response = transport_->send(request, token);
  } catch (const environment::UrlError&) {
    return {};
  }
  if (response.statusCode != 200) return {};
  // The false argument makes the parser return a discarded value instead of throwing on bad JSON.
  auto body = json::parse(response.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return {};
  auto models = body.find("models");
  if (models == body.end() || !models->is_array()) return {};
  // One element that is not an object rejects the whole list, whereas an object without a string
  // name is merely skipped in the next loop.
  for (const auto& element : *models) {
    if (!element.is_object()) return {};
  }
  std::set<std::string> names;
  for (const auto& element : *models) {
    auto name = element.find("name");
    if (name != element.end() && name->is_string()) names.insert(name->get<std::string>());
  }
  return names;
}

// --- Pull ------------------------------------------------------------------------------------

void OllamaInferenceEngine::pullModel(const std::string& model, const Progress& progress,
                                      const base::CancellationToken& token) {
  HttpRequest request;
  request.url = url("api/pull");
  request.method = "POST";
  request.headers.set("Content-Type", "application/json");
  request.body = json{{"name", model}, {"stream", true}}.dump();
  request.timeout = kPullSilence;

  // Holds the bytes after the last newline seen, because a chunk may end anywhere inside a line.
  std::string pending;
  std::optional<std::string> failure;
  // Keeps an exception thrown while handling a chunk, for instance by the progress callback, so
  // that it is rethrown after the stream returns instead of unwinding through the transport.
  std::exception_ptr handlerError;
  // Lines are checked error, then fraction, then success; "success" does not end the stream.
  auto handleLine = [&](std::string_view line) {
    auto value = json::parse(line, nullptr, false);
    // A line that is not a JSON object is ignored and the pull carries on.
    if (value.is_discarded() || !value.is_object()) return true;
    if (auto error = value.find("error"); error != value.end() && error->is_string()) {
      failure = error->get<std::string>();
      return false;
    }
    auto completed = value.find("completed");
    auto total = value.find("total");
    // Requiring a total above zero keeps the division defined.
    if (completed != value.end() && total != value.end() && completed->is_number_integer() &&
        total->is_number_integer() && total->get<std::int64_t>() > 0) {
      // 512 of 2048 reports 0.25, and a count beyond its total is clamped to 1. Each line is
      // measured alone, so the reported value can drop from one line to the next.
      double fraction = static_cast<double>(completed->get<std::int64_t>()) / static_cast<double>(total->get<std::int64_t>());
      if (progress) progress(std::clamp(fraction, 0.0, 1.0));
    }
    if (auto status = value.find("status"); status != value.end() && status->is_string() && *status == "success") {
      if (progress) progress(1.0);
    }
    return true;
  };
  auto onChunk = [&](long status, std::string_view chunk) {
    // Chunks of an error reply are not parsed; the status check after the stream reports them.
    if (status != 200) return false;
    try {
      pending.append(chunk);
      std::size_t start = 0;
      // If "A\nB" arrives, A is handled, start becomes 2 and "B" stays pending; a following "C\n"
      // then completes the line "BC".
      for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', start)) {
        bool goOn = handleLine(std::string_view(pending).substr(start, end - start));
        start = end + 1;
        if (!goOn) return false;
      }
      pending.erase(0, start);
      return true;
    } catch (...) {
      handlerError = std::current_exception();
      return false;
    }
  };
  auto response = transport_->stream(request, onChunk, token);
  // Comes before the status check so that the handler's own exception wins over any error derived
  // from the interrupted response.
  if (handlerError) std::rethrow_exception(handlerError);
  if (response.statusCode != 200) {
    throw LocalEngineError::installFailed("pull HTTP " + std::to_string(response.statusCode));
  }
  // After a failure the early return has left handled lines in the buffer, so it must not be
  // parsed again. An error found in this last line is still caught by the next check.
  if (!failure && !pending.empty()) handleLine(pending);  // a last line without its newline
  if (failure) throw LocalEngineError::installFailed(*failure);
}

// --- Chat ------------------------------------------------------------------------------------

std::string OllamaInferenceEngine::chatBody(const LocalRunInput& input) {
  json user{{"role", "user"}, {"content", input.user}};
  if (input.image) {
    // A screenshot that cannot be encoded is left out; the model answers without it.
    if (auto jpeg = vision::ImageUtils::downscaledJPEGData(*input.image, kImageMaxSide, kImageQuality)) {
      user["images"] = json::array({base::encodeBase64(*jpeg)});
    }
  }
  // With streaming off the reply is a single JSON object, which parseChatResponse relies on.
  // keep_alive holds the model in memory for 30 minutes after the request, and num_predict caps
  // the length of the reply.
  json body{{"model", input.model},
            {"messages", json::array({json{{"role", "system"}, {"content", input.system}}, user})},
            {"stream", false},
            {"think", false},
            {"keep_alive", "30m"},
            {"options", {{"temperature", input.temperature}, {"num_predict", input.maxTokens}, {"num_ctx", kContextWindow}}}};
  // The key is left out entirely when there is no tool; the answer is then looked for in the
  // message content.
  if (input.tool) body["tools"] = json::array({input.tool->toJson()});
  return body.dump();
}

LocalRunResult OllamaInferenceEngine::chat(const LocalRunInput& input, const base::CancellationToken& token) {
  HttpRequest request;
  request.url = url("api/chat");
  request.method = "POST";
  request.headers.set("Content-Type", "application/json");
  request.body = chatBody(input);
  request.timeout = kChatTimeout;
  // Connection errors are not caught here, unlike in isAvailable and listModels.
  return parseChatResponse(transport_->send(request, token));
}

// Looks for the result in a fixed order: the arguments of the first tool call as an object, the
// same arguments as text, then JSON within the message content. If none yields an object, the
// reply is an error.
LocalRunResult OllamaInferenceEngine::parseChatResponse(const HttpResponse& response) {
  if (response.statusCode != 200) {
    throw LocalEngineError::generationFailed("HTTP " + std::to_string(response.statusCode) + ": " +
                                             bodyExcerpt(response.body, 300, ""));
  }
  auto body = json::parse(response.body, nullptr, false);
  std::optional<json> result;
  std::int64_t inputTokens = 0, outputTokens = 0;
  // Points into body, so body must stay alive and unchanged while this is used.
  const json* message = nullptr;
  if (!body.is_discarded() && body.is_object()) {
    auto found = body.find("message");
    if (found != body.end() && found->is_object()) message = &*found;
  }
  if (message) {
    auto calls = message->find("tool_calls");
    // One entry that is not an object disqualifies the whole list; otherwise the first call is
    // used and later ones are ignored.
    if (calls != message->end() && calls->is_array() && !calls->empty() &&
        std::all_of(calls->begin(), calls->end(), [](const json& call) { return call.is_object(); })) {
      auto function = (*calls)[0].find("function");
      if (function != (*calls)[0].end() && function->is_object()) {
        auto arguments = function->find("arguments");
        if (arguments != function->end()) {
          if (arguments->is_object()) {
            result = *arguments;
          } else if (arguments->is_string()) {
            // Some replies carry the arguments as a JSON string. A strict parse is tried first,
            // and the extractor gets the text when that fails or gives something other than an
            // object.
            auto parsed = json::parse(arguments->get<std::string>(), nullptr, false);
            if (!parsed.is_discarded() && parsed.is_object()) {
              result = parsed;
            } else {
              result = internal::extractJSONObject(arguments->get<std::string>());
            }
          }
        }
      }
    }
    // Also reached when a tool call was present but gave no usable arguments.
    if (!result) {
      auto content = message->find("content");
      if (content != message->end() && content->is_string() && !content->get_ref<const std::string&>().empty()) {
        result = internal::extractJSONObject(content->get<std::string>());
      }
    }
    // A missing or non-integer count becomes 0, so 0 can also mean that the server did not report
    // it.
    auto count = [&](const char* key) -> std::int64_t {
      auto value = body.find(key);
      return value != body.end() && value->is_number_integer() ? value->get<std::int64_t>() : 0;
    };
    inputTokens = count("prompt_eval_count");
    outputTokens = count("eval_count");
  }
  if (!result) {
    throw LocalEngineError::invalidOutput("no tool call or parseable JSON; raw=" +
                                          bodyExcerpt(response.body, 800, "<non-utf8>"));
  }
  return LocalRunResult{core::AnyCodable::fromJson(*result), inputTokens, outputTokens};
}

// --- Runtime installation and start -----------------------------------------------------------

fs::path OllamaInferenceEngine::userInstallFolder() const {
  if (!settings_.userInstallFolder.empty()) return settings_.userInstallFolder;
  return base::userHomeDirectory() / ".local" / "opt";
}

std::optional<fs::path> OllamaInferenceEngine::installedAppURL() const {
  std::error_code error;
  // The system folder wins when both hold a bundle. The error_code form makes a folder that cannot
  // be examined count as having none, instead of throwing.
  auto system = settings_.systemInstallFolder / settings_.bundleName;
  if (fs::exists(system, error)) return system;
  auto user = userInstallFolder() / settings_.bundleName;
  if (fs::exists(user, error)) return user;
  return std::nullopt;
}

void OllamaInferenceEngine::runTool(const std::string& executable, const std::vector<std::string>& arguments) {
  base::ProcessSpec spec;
  spec.executable = executable;
  spec.arguments = arguments;
  auto started = base::spawnAttached(spec);
  // A tool that cannot be started raises system_error, while one that runs and exits with a
  // nonzero status raises LocalEngineError.
  if (!started) throw std::system_error(started.error().error, std::generic_category(), executable);
  auto status = base::waitForExit(started->pid);
  if (status != 0) throw LocalEngineError::installFailed(executable + " exited " + std::to_string(status));
}

std::string OllamaInferenceEngine::archiveListing(const fs::path& archive) {
  // Goes through runChild rather than runTool because the tool's output is needed, not just its
  // exit status.
  internal::ChildRunRequest request{settings_.archiveTool, {"-t", "-f", archive.string()}, std::nullopt,
                                    std::nullopt, std::nullopt, std::nullopt};
  auto outcome = internal::runChild(request, *clock_);
  if (!outcome) throw std::runtime_error(settings_.archiveTool + ": " + outcome.error());
  if (outcome->exitStatus != 0) {
    throw LocalEngineError::installFailed(settings_.archiveTool + " exited " + std::to_string(outcome->exitStatus));
  }
  return std::move(outcome->standardOutput);
}

void OllamaInferenceEngine::unpackInto(const fs::path& archive, const fs::path& staging) {
  // The listing is read before anything is unpacked, so an entry that would land outside the
  // folder is refused up front.
  auto listing = archiveListing(archive);
  std::size_t start = 0;
  // Takes one entry per line; a last line without a newline ends at the size of the listing.
  while (start < listing.size()) {
    auto end = listing.find('\n', start);
    if (end == std::string::npos) end = listing.size();
    auto entry = std::string_view(listing).substr(start, end - start);
    if (escapesFolder(entry)) {
      throw LocalEngineError::installFailed("the runtime archive holds an unsafe entry: " + std::string(entry));
    }
    start = end + 1;
  }
  // The option makes unpacked files belong to the current user, even when running as root, instead
  // of to the owner recorded in the archive.
  runTool(settings_.archiveTool, {"-x", "--no-same-owner", "-f", archive.string(), "-C", staging.string()});
  // The plain listing gives names but not link targets, so links are examined once they are on
  // disk.
  if (auto link = linkLeaving(staging)) {
    fs::remove_all(staging);
    throw LocalEngineError::installFailed("the runtime archive holds a link leaving its folder: " +
                                          link->lexically_relative(staging).string());
  }
}

void OllamaInferenceEngine::installRuntime(const base::CancellationToken& token) {
  // Refused before any folder is created or anything is fetched.
  if (settings_.downloadSha256.empty()) {
    throw LocalEngineError::installFailed("no SHA-256 is pinned for the runtime download, so it cannot be checked");
  }
  std::string pattern = (base::userTemporaryDirectory() / "quarnel-ollama-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs a writable string, and pattern holds
  // the real folder name afterwards.
  if (!::mkdtemp(pattern.data())) throw base::FileError("Could not create a folder for the runtime download");
  fs::path work = pattern;
  auto archive = work / "runtime-download";

  HttpRequest request;
  request.url = settings_.downloadURL;
  auto response = transport_->download(request, archive, token);
  // The download stays where it was fetched, whatever follows: nothing here removes it.
  if (response.statusCode != 200) {
    throw LocalEngineError::installFailed("download HTTP " + std::to_string(response.statusCode));
  }
  auto digest = sha256OfFile(archive);
  // A file that could not be read fails like a mismatch. The check comes before the destination is
  // touched, so a wrong download leaves an existing installation as it was.
  if (!digest || *digest != base::lowercasedAscii(settings_.downloadSha256)) {
    throw LocalEngineError::installFailed("the runtime download does not match its pinned SHA-256");
  }

  // Both choices are folders that installedAppURL searches. A system folder that does not exist
  // fails the access test, so the user folder is used.
  fs::path destination = ::access(settings_.systemInstallFolder.c_str(), W_OK) == 0 ? settings_.systemInstallFolder
                                                                                     : userInstallFolder();
  fs::create_directories(destination);
  // Unpacked beside its final place, so the move into place is one rename on one file system.
  fs::path staging = destination / ("." + settings_.bundleName + ".staging");
  // Clears what an interrupted earlier run may have left, so old files cannot mix with the new
  // ones.
  fs::remove_all(staging);
  fs::create_directories(staging);
  unpackInto(archive, staging);
  std::error_code error;
  // Checked while the old bundle is still in place, so an archive with the wrong contents does not
  // cost the user a working one.
  if (!fs::exists(staging / settings_.executableInBundle, error)) {
    throw LocalEngineError::installFailed(settings_.bundleName + " not found after unpacking");
  }
  auto bundle = destination / settings_.bundleName;
  // A directory cannot be renamed onto one that is not empty, so the old bundle has to go first.
  fs::remove_all(bundle);
  fs::rename(staging, bundle);
  // The platform's quarantine mark has no counterpart here; there is nothing to remove.
}

void OllamaInferenceEngine::launchRuntime() {
  auto bundle = installedAppURL();
  if (!bundle) throw LocalEngineError::installFailed("Ollama is not installed");
  base::ProcessSpec spec;
  spec.executable = (*bundle / settings_.executableInBundle).string();
  spec.arguments = {"serve"};
  // Null streams keep the server, which runs detached, from using this process's input and output.
  spec.standardInput = base::ChildStream::null();
  spec.standardOutput = base::ChildStream::null();
  spec.standardError = base::ChildStream::null();
  // Makes the server listen on the host and port that this engine sends its requests to.
  spec.environment = base::environmentWith({{"OLLAMA_HOST", hostAndPort(settings_.base)}});
  spec.workingDirectory = bundle->string();
  auto started = base::spawnDetached(spec);
  // Success means just that the process was started; waitUntilReady finds out when it answers.
  if (!started) throw LocalEngineError::installFailed("Ollama could not start: " + started.error().reason());
}

bool OllamaInferenceEngine::waitUntilReady(base::Clock::Duration timeout, const base::CancellationToken& token) {
  auto deadline = clock_->now() + timeout;
  // With instant probes and a timeout of 3 seconds, it probes at 0, 1 and 2 seconds, and the
  // return below makes the last attempt at 3. A timeout of zero skips the loop and leaves that
  // single probe.
  while (clock_->now() < deadline) {
    if (token.isCancelled()) return false;
    if (isAvailable(token)) return true;
    // A cancelled pause is not the end of the wait; the deadline is.
    (void)clock_->sleepFor(std::chrono::seconds(1), token);
    // Tested again after the pause so that a cancelled wait returns false without another probe.
    if (token.isCancelled()) return false;
  }
  return isAvailable(token);
}

}  // namespace quarnel::inference
