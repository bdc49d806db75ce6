/*
 * Answers prompt, upload-intent and upload requests from responders, scripted queues or built-in
 * defaults. A screenshot travels through three handlers: intent() issues a key and a URL, put()
 * stores the bytes sent to that URL under the key, and function() hands them to a responder when
 * the prompt's params name the same key. Each handler records the request before it checks
 * anything, so refused requests show up in the logs too. One mutex guards the queues, responders,
 * logs, uploads and issued keys, because the server's thread and the test's thread both touch
 * them.
 */
#include "base/base64.hpp"
#include "testing/inference_backend/inference_backend.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <nlohmann/json.hpp>

namespace quarnel::testing {
using nlohmann::json;

namespace {

// The pool's ID tokens carry "token_use" "id" and an "exp" in the future; the signature is the
// identity pool's business, which the function URL's SigV4 check covers.
bool isCurrentIdToken(const std::string& token) {
  // For "aa.bbb.cc" the dots are at 2 and 6, so the payload is the 3 characters from 3. When there
  // is no first dot, the second search starts at npos and finds nothing either.
  auto first = token.find('.');
  auto second = token.find('.', first == std::string::npos ? first : first + 1);
  if (first == std::string::npos || second == std::string::npos) return false;
  auto payload = base::decodeBase64Url(token.substr(first + 1, second - first - 1));
  if (!payload) return false;
  // With exceptions off, malformed JSON gives a discarded value, which is_object() reports as
  // false. Only then is the lookup of "exp" reached, where a missing member reads as null and is
  // refused as not a number.
  auto claims = json::parse(*payload, nullptr, false);
  if (!claims.is_object() || claims.value("token_use", "") != "id" || !claims["exp"].is_number()) return false;
  auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // Compared in whole seconds and strictly: a token whose "exp" equals the current second already
  // counts as expired.
  return claims["exp"].get<double>() > static_cast<double>(now);
}

BackendResponse jsonAnswer(int status, const json& body) { return {status, body.dump(), "application/json", {}, {}}; }

// The search resumes after the inserted text, so a replacement that itself contains the
// placeholder is not expanded again. The placeholder must not be empty, since an empty one matches
// at every position and the loop would not end.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

// The owned backend has to exist before the reference binds to it; this holds because owned_ is
// declared before backend_ in the class.
InferenceBackend::InferenceBackend() : owned_(std::make_unique<LoopbackBackend>()), backend_(*owned_) { install(); }

// owned_ stays null here, and the caller keeps ownership of the backend.
InferenceBackend::InferenceBackend(LoopbackBackend& backend) : backend_(backend) { install(); }

void InferenceBackend::install() {
  // The handlers capture this, so they depend on the object staying at one address; the deleted
  // copy operations keep it there.
  backend_.setFunctionHandler([this](const BackendRequest& request) { return function(request); });
  backend_.addRoute("POST /api/inference/upload-intent", [this](const BackendRequest& request) { return intent(request); });
  backend_.addRoute("PUT /upload", [this](const BackendRequest& request) { return put(request); });
}

InferenceBackend::~InferenceBackend() = default;

std::string InferenceBackend::refusedUrl() {
  // A port this process keeps bound and never listens on: the kernel refuses connections to
  // it, and neither a server of this process nor one of a test running beside it can take it
  // over, as any of them could a port that was bound and closed again.
  static const std::string url = [] {
    // Runs once per process, as the initializer of a function-local static; if it throws, the next
    // call tries again. SOCK_CLOEXEC keeps programs started by this process from inheriting the
    // descriptor.
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) throw std::runtime_error("refusedUrl: no socket for a refused port");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still zero from the initialization above, which makes the kernel choose a free
    // one; getsockname then writes the chosen port back into the address.
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ::close(socket);
      throw std::runtime_error("refusedUrl: could not bind a loopback port");
    }
    // The descriptor is deliberately left open on this path, since closing it would release the
    // port.
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/function";
  }();
  return url;
}

BackendResponse InferenceBackend::answer(const std::string& resultJson, const std::string& extraMembers) {
  json body{{"success", true}, {"result", json::parse(resultJson)}};
  // Extra members overwrite those of the same name, so {"success":false} turns the answer into a
  // failure with status 200. Malformed text in either argument throws from the parser.
  body.update(json::parse(extraMembers));
  return jsonAnswer(200, body);
}

BackendResponse InferenceBackend::reply(int status, std::string body) {
  BackendResponse response;
  response.status = status;
  response.body = std::move(body);
  return response;
}

// Callers must hold mutex_. A queue of A, B yields A, B, B and so on, because the last element is
// copied out and not removed; an empty queue yields nothing, which sends the caller to its default
// answer.
std::optional<BackendResponse> InferenceBackend::take(std::vector<BackendResponse>& queue) {
  if (queue.empty()) return std::nullopt;
  BackendResponse next = queue.front();
  if (queue.size() > 1) queue.erase(queue.begin());
  return next;
}

void InferenceBackend::script(const std::string& promptType, std::vector<BackendResponse> answers) {
  std::lock_guard lock(mutex_);
  // function() looks for a responder first, so one left in place would hide the new script.
  responders_.erase(promptType);
  prompts_[promptType] = std::move(answers);
}
void InferenceBackend::respond(const std::string& promptType, Responder responder) {
  std::lock_guard lock(mutex_);
  prompts_.erase(promptType);
  responders_[promptType] = std::move(responder);
}
std::map<std::string, std::vector<BackendResponse>> InferenceBackend::parseScript(const std::string& text) {
  auto fail = [](const std::string& problem) { throw std::runtime_error("inference script: " + problem); };
  auto document = json::parse(text, nullptr, false);
  // A missing "prompts" reads as null and fails the same check as one of the wrong type. The first
  // test has to come first, as indexing a value that is not an object by name throws the library's
  // own error.
  if (!document.is_object() || !document["prompts"].is_object()) fail("expected an object with a \"prompts\" object");
  std::map<std::string, std::vector<BackendResponse>> scripts;
  for (const auto& [promptType, answers] : document["prompts"].items()) {
    const auto where = "\"" + promptType + "\"";
    if (!answers.is_array() || answers.empty()) fail(where + " must list one answer or more");
    auto& list = scripts[promptType];
    for (const auto& entry : answers) {
      if (!entry.is_object()) fail(where + " holds an answer that is not an object");
      BackendResponse response;
      // "result" wins over "status": an entry holding both is answered with 200 and the result.
      if (entry.contains("result")) {
        json body{{"success", true}, {"result", entry["result"]}};
        for (const char* member : {"credits", "usage"})
          if (entry.contains(member)) body[member] = entry[member];
        response = jsonAnswer(200, body);
      } else if (entry.contains("status") && entry["status"].is_number_integer()) {
        // A string body goes out unquoted as plain text, a missing or null one as an empty body,
        // and other JSON as its serialized text, so {"message":"busy"} arrives as that object.
        const auto sent = entry.value("body", json());
        response = reply(entry["status"].get<int>(), sent.is_string() ? sent.get<std::string>() : sent.is_null() ? "" : sent.dump());
        response.contentType = sent.is_string() ? "text/plain" : "application/json";
      } else {
        fail(where + " holds an answer with neither \"result\" nor \"status\"");
      }
      // Applies to both kinds of answer. Zero is accepted, while 1.5 and -5 are refused.
      if (entry.contains("delayMs")) {
        if (!entry["delayMs"].is_number_integer() || entry["delayMs"].get<int>() < 0)
          fail(where + " holds a \"delayMs\" that is not a whole number of milliseconds");
        response.delay = std::chrono::milliseconds(entry["delayMs"].get<int>());
      }
      list.push_back(std::move(response));
    }
  }
  return scripts;
}

void InferenceBackend::scriptFromFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("inference script: cannot read " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  // The whole file is parsed before the first script is installed, so a broken file leaves the
  // earlier scripts untouched. Prompt types the file does not name keep what they had.
  for (auto& [promptType, answers] : parseScript(text.str())) script(promptType, std::move(answers));
}

void InferenceBackend::scriptReports(std::vector<BackendResponse> answers) {
  // The new list replaces whatever was left of the old one, and an empty list brings back the
  // default answer. The three setters below work the same way.
  std::lock_guard lock(mutex_);
  reports_ = std::move(answers);
}
void InferenceBackend::scriptIntents(std::vector<BackendResponse> answers) {
  std::lock_guard lock(mutex_);
  intents_ = std::move(answers);
}
void InferenceBackend::scriptSegmentations(std::vector<BackendResponse> answers) {
  std::lock_guard lock(mutex_);
  segmentations_ = std::move(answers);
}
void InferenceBackend::scriptPuts(std::vector<BackendResponse> answers) {
  std::lock_guard lock(mutex_);
  puts_ = std::move(answers);
}

void InferenceBackend::logPromptsTo(std::filesystem::path file) {
  std::lock_guard lock(mutex_);
  promptLog_ = std::move(file);
}

std::vector<BackendRequest> InferenceBackend::functionRequests() const {
  // Returns a copy made under the lock, so a test can walk it while further requests are being
  // recorded.
  std::lock_guard lock(mutex_);
  return functionLog_;
}
std::vector<BackendRequest> InferenceBackend::intentRequests() const {
  std::lock_guard lock(mutex_);
  return intentLog_;
}
std::vector<BackendRequest> InferenceBackend::putRequests() const {
  std::lock_guard lock(mutex_);
  return putLog_;
}

BackendResponse InferenceBackend::function(const BackendRequest& request) {
  // A unique_lock, because the responder path has to release it before the function returns.
  std::unique_lock lock(mutex_);
  functionLog_.push_back(request);
  if (!isCurrentIdToken(request.header("x-id-token"))) return jsonAnswer(401, {{"message", "Invalid identity token"}});
  auto envelope = json::parse(request.body, nullptr, false);
  // Segmentation bodies are told apart by "resolution" and handled first, since they need not
  // carry the "promptType" and "params" demanded below.
  if (envelope.is_object() && envelope.contains("resolution")) {
    if (!envelope["imageS3Key"].is_string() || !envelope["resolution"]["width"].is_number_integer()) {
      return jsonAnswer(400, {{"success", false}, {"error", "Malformed segmentation request"}});
    }
    if (auto scripted = take(segmentations_)) return *scripted;
    return jsonAnswer(200, {{"success", true},
                            {"maskBase64", kOnePixelPngBase64},
                            {"mimeType", "image/png"},
                            {"usage", {{"model", "seg-1"}, {"provider", "Gemini"}, {"inputTokens", 1}, {"outputTokens", 2}}},
                            {"credits", {{"used", 0.25}, {"remaining", 9}, {"creditToDollar", 0.01}}}});
  }
  if (!envelope.is_object() || !envelope["promptType"].is_string() || !envelope["params"].is_object()) {
    return jsonAnswer(400, {{"success", false}, {"error", "Malformed request envelope"}});
  }
  // Reports pass the envelope check above but return before the prompt log, so they leave no line
  // in it.
  if (envelope.contains("localReport")) {
    if (auto scripted = take(reports_)) return *scripted;
    return jsonAnswer(200, {{"success", true}, {"credits", {{"used", 0.5}, {"remaining", 99.5}, {"creditToDollar", 0.01}}}});
  }
  const auto promptType = envelope["promptType"].get<std::string>();
  if (promptLog_) {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // The file is opened and closed for each prompt, so the line is written out before the answer
    // is sent.
    std::ofstream(*promptLog_, std::ios::app) << now.count() << ' ' << promptType << '\n';
  }
  if (auto found = responders_.find(promptType); found != responders_.end()) {
    PromptRequest prompt{request, promptType, envelope["params"], std::nullopt, ""};
    if (auto key = prompt.params.find("imageS3Key"); key != prompt.params.end() && key->is_string())
      if (auto upload = uploads_.find(key->get<std::string>()); upload != uploads_.end()) {
        prompt.image = upload->second.bytes;
        prompt.imageContentType = upload->second.contentType;
      }
    // Copied while the lock is held: once it is released, a respond() or script() call may replace
    // or erase the stored one during the call.
    Responder responder = found->second;
    // The mutex is not recursive, so a responder that reads the logs would deadlock if it were
    // still held.
    lock.unlock();
    return responder(prompt);
  }
  // An unknown prompt type gets an empty queue here, from which take() returns nothing, and the
  // defaults below apply.
  if (auto scripted = take(prompts_[promptType])) return *scripted;
  if (promptType == "itemIdentification") {
    // The service always names the item it looked for; finding no tile is an empty list, not a
    // result the client cannot read.
    const auto asked = envelope["params"].find("description");
    const json description = asked != envelope["params"].end() && asked->is_string() ? *asked : json("");
    return jsonAnswer(200, {{"success", true}, {"result", {{"description", description}, {"tileIds", json::array()}}}});
  }
  return jsonAnswer(200, {{"success", true}, {"result", json::object()}});
}

BackendResponse InferenceBackend::intent(const BackendRequest& request) {
  std::lock_guard lock(mutex_);
  intentLog_.push_back(request);
  auto authorization = request.header("authorization");
  if (!authorization.starts_with("Bearer ") || !isCurrentIdToken(authorization.substr(7))) {
    return jsonAnswer(401, {{"message", "Unauthorized"}});
  }
  auto body = json::parse(request.body, nullptr, false);
  if (!body.is_object() || !body["mime"].is_string()) return jsonAnswer(400, {{"message", "mime is required"}});
  // The key is issued even when a scripted answer follows, because its placeholders need the
  // values and a later PUT is checked against the issued content types. The first key is
  // "uploads/1.jpg".
  std::string key = "uploads/" + std::to_string(++serial_) + ".jpg";
  std::string putUrl = origin() + "/upload?key=" + key;
  issuedKeys_[key] = body["mime"].get<std::string>();
  if (auto scripted = take(intents_)) {
    // take() returned a copy, so the queued answer keeps its placeholders and each repeat of it
    // gets a fresh key and URL.
    replaceAll(scripted->body, "{PUT_URL}", putUrl);
    replaceAll(scripted->body, "{KEY}", key);
    return *scripted;
  }
  return jsonAnswer(200, {{"key", key}, {"putUrl", putUrl}, {"contentType", body["mime"]}});
}

BackendResponse InferenceBackend::put(const BackendRequest& request) {
  std::lock_guard lock(mutex_);
  putLog_.push_back(request);
  // Keeps the bytes only when the answer is a 200 and the query names a key, so a scripted failure
  // leaves nothing for a responder to see. A second successful PUT under a key replaces the first.
  auto stored = [&](BackendResponse answer) {
    auto key = request.query.find("key");
    if (answer.status == 200 && key != request.query.end())
      uploads_[key->second] = Upload{request.body, request.header("content-type")};
    return answer;
  };
  // A scripted answer skips the content type and empty body checks below.
  if (auto scripted = take(puts_)) return stored(*scripted);
  // The presigned URL is valid only for the content type it was signed for.
  bool known = false;
  for (const auto& [key, type] : issuedKeys_) known = known || request.header("content-type") == type;
  // Before any intent has been accepted no type is known, so an unscripted PUT gets this 403.
  if (!known || request.body.empty()) return {403, "<Error><Code>SignatureDoesNotMatch</Code></Error>", "application/xml", {}, {}};
  return stored({200, "", "text/plain", {}, {}});
}

}  // namespace quarnel::testing
