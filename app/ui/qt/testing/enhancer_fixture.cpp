#include "app/ui/qt/testing/enhancer_fixture.hpp"

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/environment/quarnel_config.hpp"

namespace quarnel::ui::qt::testing {
namespace {

using quarnel::testing::InferenceBackend;
using nlohmann::json;

constexpr const char* kPromptType = "enhanceInteraction";

std::vector<json> enhanceRequests(const InferenceBackend& stand) {
  std::vector<json> found;
  for (const auto& request : stand.functionRequests()) {
    // With exceptions turned off, a malformed body parses to a discarded value, which is no object
    // and is skipped below.
    auto envelope = json::parse(request.body, nullptr, false);
    if (envelope.is_object() && envelope.value("promptType", "") == kPromptType) found.push_back(envelope["params"]);
  }
  return found;
}

void pointFunctionAt(const InferenceBackend& stand, const std::string& functionUrl) {
  auto config = environment::BootstrapConfigClient::decodeAndValidate(
      inference::test::bootstrapJson(stand.origin(), functionUrl), environment::QuarnelEnvironment::prod);
  environment::QuarnelConfig::configure(*config);
}

}  // namespace

EnhancerFixture::EnhancerFixture(QObject* parent)
    : QObject(parent), service_(std::make_shared<prompt_enhancer::InteractionEnhanceService>(*world_.client)) {}

// A held reply loops on a member of this object, so the flag is raised before any member is
// destroyed.
EnhancerFixture::~EnhancerFixture() { release(); }

void EnhancerFixture::answer(const QString& improvedPrompt, const QString& reasoning) {
  json result{{"improvedPrompt", improvedPrompt.toStdString()}};
  if (!reasoning.isEmpty()) result["reasoning"] = reasoning.toStdString();
  world_.stand.script(kPromptType, {InferenceBackend::answer(result.dump())});
}

void EnhancerFixture::fail(int status) { world_.stand.script(kPromptType, {InferenceBackend::reply(status, "down")}); }

void EnhancerFixture::holdAnswer(const QString& improvedPrompt) {
  // Lowered before the reply is registered, so a request that arrives at once already waits.
  released_ = false;
  json result{{"improvedPrompt", improvedPrompt.toStdString()}};
  world_.stand.respond(kPromptType, [this, body = result.dump()](const InferenceBackend::PromptRequest&) {
    // On the stand-in's own thread: the window's loop keeps turning meanwhile.
    while (!released_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return InferenceBackend::answer(body);
  });
}

void EnhancerFixture::release() { released_ = true; }

void EnhancerFixture::setReachable(bool reachable) {
  pointFunctionAt(world_.stand, reachable ? world_.stand.inferenceFunctionUrl() : InferenceBackend::refusedUrl());
}

int EnhancerFixture::requests() const { return static_cast<int>(enhanceRequests(world_.stand).size()); }

QString EnhancerFixture::lastPrompt() const {
  auto sent = enhanceRequests(world_.stand);
  if (sent.empty()) return {};
  return QString::fromStdString(sent.back().value("interactionType", "") + ": " + sent.back().value("currentPrompt", ""));
}

}  // namespace quarnel::ui::qt::testing
