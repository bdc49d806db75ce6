// A loopback stand-in for the cloud inference function and the screenshot upload: it runs on
// the loopback backend (user pool, identity pool, SigV4 check of the function URL) and adds
// the inference envelope, the upload intent and the presigned PUT. Answers can be scripted
// per prompt type, and everything received is recorded for the tests to read back.
//
// Where the right answer depends on what was sent (tile ids exist only once the engine has
// built its grid), a test installs a responder instead of a script:
//   stand.respond("itemIdentification", [&](const InferenceBackend::PromptRequest& prompt) {
//     auto sent = vision::ImageUtils::imageFromData(*prompt.image);  // the uploaded JPEG
//     return InferenceBackend::answer(R"({"description":"Log in","tileIds":[)" + idFor(*sent) + "]}");
//   });
// and the product's client, pointed at this stand-in, reaches it over real HTTP.
//
// A session a person watches (the window's authoring, the stand-in backend program) is
// scripted by a file instead, one list of answers per prompt type:
//   {"prompts": {"explorationPlanner": [{"result": {...}, "delayMs": 800}, ...],
//                "progressEvaluation": [{"status": 503, "body": "busy"}, {"result": {...}}]}}
// Each answer is a result (answered {"success":true,"result":...} with the answer's other
// members "credits" and "usage" beside it) or a bare status and body; "delayMs" holds it back.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/backend/loopback_backend.hpp"

namespace quarnel::testing {

class InferenceBackend {
 public:
  // On a loopback backend of its own.
  InferenceBackend();
  // On `backend`, whose function URL and upload routes it takes over; `backend` must outlive it.
  explicit InferenceBackend(LoopbackBackend& backend);
  ~InferenceBackend();
  InferenceBackend(const InferenceBackend&) = delete;
  InferenceBackend& operator=(const InferenceBackend&) = delete;

  LoopbackBackend& backend() { return backend_; }

  // The answers of a script file's text (see above), by prompt type. Throws std::runtime_error
  // naming what is wrong with it.
  static std::map<std::string, std::vector<BackendResponse>> parseScript(const std::string& text);
  // Scripts every prompt type the file names, as script() does; throws as parseScript, or
  // when the file cannot be read.
  void scriptFromFile(const std::filesystem::path& file);
  std::string origin() const { return backend_.origin(); }
  // The values the bootstrap document names.
  std::string inferenceFunctionUrl() const { return origin() + backend_.functionPath(); }
  std::string httpApiBaseUrl() const { return origin() + "/api"; }
  // A loopback URL on which nothing listens (connection refused), the same one for the whole
  // process: its port stays bound, so no other server can come to answer on it.
  static std::string refusedUrl();

  // Answers for requests of one prompt type ("visualCheck", ...), in order; the last one
  // keeps answering. Without a script a prompt is answered {"success":true,"result":{}}, but
  // "itemIdentification", whose answer always carries a description, by the service's own
  // answer for no tile: {"description": <the description asked for>, "tileIds": []}.
  void script(const std::string& promptType, std::vector<BackendResponse> answers);
  // Appends one line per AI request to `file` as it arrives: the milliseconds since the epoch
  // and the prompt type, so a program that drives the service can be checked for what it asked
  // and when.
  void logPromptsTo(std::filesystem::path file);

  // One prompt as a responder sees it: the request as received, its envelope's prompt type
  // and params, and the screenshot uploaded under the params' "imageS3Key" (the bytes of the
  // presigned PUT; none when the prompt names no key or nothing was uploaded under it).
  struct PromptRequest {
    BackendRequest request;
    std::string promptType;
    nlohmann::json params;
    std::optional<std::string> image;
    std::string imageContentType;
  };
  using Responder = std::function<BackendResponse(const PromptRequest&)>;
  // Answers every request of the prompt type through `responder` (called on the server's
  // thread, outside the stand-in's lock, so it may read the logs) until replaced; a later
  // script() of the same prompt type replaces it, as this replaces a script.
  void respond(const std::string& promptType, Responder responder);
  // Answers for the local-run reports (envelopes carrying "localReport"); by default
  // {"success":true,"credits":{"used":0.5,"remaining":99.5,"creditToDollar":0.01}}.
  void scriptReports(std::vector<BackendResponse> answers);
  // Answers of the upload intent, in order; by default a fresh key and presigned URL.
  // An answer's body may use "{PUT_URL}" and "{KEY}" for the URL and key it would have sent.
  void scriptIntents(std::vector<BackendResponse> answers);
  // Answers of the segmentation function (bodies with "imageS3Key" and "resolution"); by
  // default a successful one-pixel PNG mask made by provider "Gemini" for 0.25 credits.
  void scriptSegmentations(std::vector<BackendResponse> answers);
  static constexpr const char* kOnePixelPngBase64 =
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
  // Answers of the presigned PUT, in order; by default 200 after checking the content type.
  void scriptPuts(std::vector<BackendResponse> answers);

  // What the function received: each envelope as JSON text, with its headers.
  std::vector<BackendRequest> functionRequests() const;
  std::vector<BackendRequest> intentRequests() const;
  std::vector<BackendRequest> putRequests() const;
  std::string lastSignatureProblem() const { return backend_.lastSignatureProblem(); }

  // An answer envelope with the result (a JSON text) and optional extra members (a JSON
  // object's text, merged in).
  static BackendResponse answer(const std::string& resultJson, const std::string& extraMembers = "{}");
  static BackendResponse reply(int status, std::string body);

 private:
  BackendResponse function(const BackendRequest& request);
  BackendResponse intent(const BackendRequest& request);
  BackendResponse put(const BackendRequest& request);
  void install();
  static std::optional<BackendResponse> take(std::vector<BackendResponse>& queue);

  std::unique_ptr<LoopbackBackend> owned_;
  LoopbackBackend& backend_;
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<BackendResponse>> prompts_;
  std::map<std::string, Responder> responders_;
  std::optional<std::filesystem::path> promptLog_;
  struct Upload {
    std::string bytes, contentType;
  };
  std::map<std::string, Upload> uploads_;  // key -> what was PUT under it
  std::vector<BackendResponse> reports_, intents_, puts_, segmentations_;
  std::vector<BackendRequest> functionLog_, intentLog_, putLog_;
  std::map<std::string, std::string> issuedKeys_;  // key -> content type
  int serial_ = 0;
};

}  // namespace quarnel::testing
