// Factors recurring runs of steps out of freshly authored tests: the tests, reduced to step
// kinds and prompts, go to the inference service, which proposes named groups with their
// occurrences; every occurrence is checked against the tests, each accepted group becomes a
// user-defined interaction template, and when a group occurs at least twice consistently its
// occurrences are replaced by one step that runs the template. Only the given tests change.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/inference/prompt_records.hpp"
#include "app/model/test.hpp"
#include "base/uuid.hpp"
#include "core/target_platform.hpp"

namespace quarnel::base {
class Clock;
class Executor;
}  // namespace quarnel::base

namespace quarnel::inference {
class InferenceClient;
}

namespace quarnel::templates {
class UserDefinedInteractionManager;
}

namespace quarnel::agent_bridge {

class AgentEditor;
class ContextRefresh;

// The inference service's proposals; nothing on any failure. Called off the main executor.
class SessionUdiProposer {
 public:
  virtual ~SessionUdiProposer() = default;
  virtual std::optional<inference::ExtractSessionUDIsResponse> propose(core::TargetPlatform platform,
                                                                      const std::vector<inference::SessionTestDTO>& tests) = 0;
};

class InferenceSessionUdiProposer final : public SessionUdiProposer {
 public:
  explicit InferenceSessionUdiProposer(inference::InferenceClient& client) : client_(client) {}
  std::optional<inference::ExtractSessionUDIsResponse> propose(core::TargetPlatform platform,
                                                              const std::vector<inference::SessionTestDTO>& tests) override;

 private:
  inference::InferenceClient& client_;
};

struct CreatedUdi {
  std::string name;
  std::int64_t stepCount = 0;
  std::int64_t testsAffected = 0;  // 0 when no occurrence was substituted
  bool operator==(const CreatedUdi&) const = default;
};

class AgentUdiExtractor {
 public:
  static constexpr std::size_t kMaxTemplates = 6;

  AgentUdiExtractor(SessionUdiProposer& proposer, templates::UserDefinedInteractionManager& library,
                    ContextRefresh& context, base::Executor& main, base::Executor& background,
                    const base::Clock& clock);

  // On the main executor; the proposal request runs on the background executor and `done`
  // on the main one. Never fails: every failure gives fewer or no results.
  void extract(std::vector<model::TestPtr> tests, core::TargetPlatform platform, std::optional<base::Uuid> projectId,
               std::string projectName, AgentEditor& editor, std::function<void(std::vector<CreatedUdi>)> done);

  // The same with the proposal asked for on the calling thread (the explore session's worker).
  // The tests are read and the answer applied (templates saved in the library, the tests' steps
  // replaced) through `onEditorThread`, which runs its work where the editor's tests and the
  // library live, hands it the editor to use there and returns once the work ended; work it
  // never ran (the application is closing) leaves everything as it was.
  using EditorThread = std::function<void(const std::function<void(AgentEditor&)>& edit)>;
  std::vector<CreatedUdi> extractNow(const std::vector<model::TestPtr>& tests, core::TargetPlatform platform,
                                     std::optional<base::Uuid> projectId, const std::string& projectName,
                                     const EditorThread& onEditorThread);

  // The tests as the service sees them: eligible top-level steps only (no scaffold, reasoning
  // or built-in steps), tests with fewer than two left out; positions count every step.
  static std::vector<inference::SessionTestDTO> sessionTests(const std::vector<model::TestPtr>& tests);

  // The same as extract() once the answer is in; on the main executor.
  std::vector<CreatedUdi> apply(const inference::ExtractSessionUDIsResponse& answer,
                                const std::vector<model::TestPtr>& tests, std::optional<base::Uuid> projectId,
                                const std::string& projectName, AgentEditor& editor);

 private:
  SessionUdiProposer& proposer_;
  templates::UserDefinedInteractionManager& library_;
  ContextRefresh& context_;
  base::Executor& main_;
  base::Executor& background_;
  const base::Clock& clock_;
};

}  // namespace quarnel::agent_bridge
