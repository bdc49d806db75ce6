#include "app/agent_bridge/agent_udi_extractor.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <set>

#include "app/agent_bridge/agent_context_writer.hpp"
#include "app/agent_bridge/agent_library_actions.hpp"
#include "app/inference/inference_client.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "app/templates/user_defined_interaction_manager.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

namespace quarnel::agent_bridge {

namespace {

// A test with fewer steps that may belong to a group has nothing to share.
constexpr std::size_t kLeastEligibleSteps = 2;

bool eligible(const model::ToolboxItem& step) {
  if (step.isRuntimeScaffold) return false;
  auto interaction = step.interaction();
  if (!interaction) return false;
  auto kind = interaction->kind();
  return kind != model::InteractionKind::explorationReasoning && kind != model::InteractionKind::builtIn;
}

// The positions of a test's steps that may belong to a group; none for a test with too few to
// share. What is sent for a test and what its answer is checked against both come from here.
std::vector<std::int64_t> eligiblePositionsIn(const model::Test& test) {
  std::vector<std::int64_t> positions;
  const auto& steps = test.toolboxItems();
  for (std::size_t i = 0; i < steps.size(); ++i)
    if (eligible(*steps[i])) positions.push_back(static_cast<std::int64_t>(i));
  if (positions.size() < kLeastEligibleSteps) positions.clear();
  return positions;
}

// A copy for the template: new id, no template link, not running; children one level down
// copied the same way, deeper ones as the model copies them.
model::ToolboxItemPtr templateCopy(const model::ToolboxItem& source, bool deep) {
  model::ToolboxItem::Fields fields;
  fields.color = source.color().color();
  fields.title = source.title();
  fields.interaction = source.interaction()->copy();
  fields.previousStepCondition = source.previousStepCondition();
  fields.isLocallyOverridden = source.isLocallyOverridden();
  for (const auto& child : source.children()) fields.children.push_back(deep ? templateCopy(*child, false) : child->copy());
  auto copy = model::ToolboxItem::make(std::move(fields));
  copy->setIsPartOfTest(source.isPartOfTest());
  copy->setSelfHealingEnabled(source.selfHealingEnabled());
  return copy;
}

model::ToolboxItemPtr referenceStep(const model::UserDefinedTemplate& saved) {
  model::ToolboxItem::Fields fields;
  fields.color = saved.color.color();
  fields.title = "USER DEFINED";
  fields.interaction = std::make_shared<model::UserDefinedInteraction>(saved);
  fields.previousStepCondition = model::PreviousStepCondition::previousSucceeded;
  auto step = model::ToolboxItem::make(std::move(fields));
  step->setIsPartOfTest(true);
  return step;
}

struct Verified {
  model::TestPtr test;
  std::int64_t lo = 0;
  std::int64_t hi = 0;
  std::vector<std::string> types;
};

struct Planned {
  model::TestPtr test;
  std::int64_t lo = 0;
  std::int64_t hi = 0;
  std::shared_ptr<const model::UserDefinedTemplate> saved;
};

using EligiblePositions = std::map<base::Uuid, std::set<std::int64_t>>;
using TestsByLoweredName = std::map<std::string, model::TestPtr>;

// The eligible positions of each test that was sent.
// Kept by each test's own id: two tests may share a name, and one's left-out steps must not be
// hidden by the other's.
EligiblePositions eligiblePositionsOf(const std::vector<model::TestPtr>& tests) {
  EligiblePositions eligiblePositions;
  for (const auto& test : tests) {
    auto positions = eligiblePositionsIn(*test);
    if (!positions.empty()) eligiblePositions.emplace(test->id(), std::set<std::int64_t>(positions.begin(), positions.end()));
  }
  return eligiblePositions;
}

// The tests by lower-cased name; the first of a name wins.
TestsByLoweredName testsByName(const std::vector<model::TestPtr>& tests) {
  TestsByLoweredName byName;
  for (const auto& test : tests) byName.emplace(base::lowercased(test->name()), test);
  return byName;
}

// An occurrence the tests bear out: a test that was sent, a range of at least two steps inside
// it, every step of it eligible. The steps' types say whether occurrences are the same block.
std::optional<Verified> verifiedOccurrence(const inference::UDIOccurrenceDTO& occurrence, const TestsByLoweredName& byName,
                                           const EligiblePositions& eligiblePositions) {
  auto test = byName.find(base::lowercased(occurrence.testName));
  if (test == byName.end()) return std::nullopt;
  auto positions = eligiblePositions.find(test->second->id());
  if (positions == eligiblePositions.end()) return std::nullopt;
  auto lo = std::min(occurrence.fromIndex, occurrence.toIndex);
  auto hi = std::max(occurrence.fromIndex, occurrence.toIndex);
  const auto& steps = test->second->toolboxItems();
  if (lo < 0 || hi >= static_cast<std::int64_t>(steps.size()) || hi <= lo) return std::nullopt;
  bool allEligible = true;
  for (auto i = lo; i <= hi; ++i) allEligible = allEligible && positions->second.count(i) > 0;
  if (!allEligible) return std::nullopt;
  Verified verified{test->second, lo, hi, {}};
  for (auto i = lo; i <= hi; ++i) verified.types.push_back(steps[static_cast<std::size_t>(i)]->interaction()->interactionType());
  return verified;
}

std::vector<Verified> verifiedOccurrences(const inference::ProposedUDIDTO& proposal, const TestsByLoweredName& byName,
                                          const EligiblePositions& eligiblePositions) {
  std::vector<Verified> accepted;
  for (const auto& occurrence : proposal.occurrences) {
    if (auto verified = verifiedOccurrence(occurrence, byName, eligiblePositions)) accepted.push_back(std::move(*verified));
  }
  return accepted;
}

// The occurrences whose steps have the types of the first one's, the first included.
std::vector<const Verified*> consistentWithFirst(const std::vector<Verified>& accepted) {
  std::vector<const Verified*> consistent;
  for (const auto& occurrence : accepted)
    if (occurrence.types == accepted.front().types) consistent.push_back(&occurrence);
  return consistent;
}

// The template made of copies of the first occurrence's steps, saved in the library; nothing
// when it could not be saved (the proposal is then passed over).
std::optional<model::UserDefinedTemplate> savedTemplate(templates::UserDefinedInteractionManager& library,
                                                        const base::Clock& clock, const Verified& reference,
                                                        const std::string& name, std::optional<base::Uuid> projectId,
                                                        const std::string& projectName) {
  model::ToolboxItems copies;
  for (auto i = reference.lo; i <= reference.hi; ++i)
    copies.push_back(templateCopy(*reference.test->toolboxItems()[static_cast<std::size_t>(i)], true));
  model::Test scratch(base::Uuid::random(), name, std::move(copies), 0);
  auto made = model::UserDefinedTemplate::makeFromTest(
      scratch, name, model::Color::fromHex(AgentLibraryActions::kTemplateColour), clock.now());
  made.sourceProjectId = projectId;
  made.sourceProjectName = projectName;
  try {
    library.saveTemplate(made);
  } catch (const std::exception& error) {
    base::log(base::LogLevel::warn, base::LogTag::API,
              "AgentUDIExtractor", "Could not save '" + name + "': " + error.what());
    return std::nullopt;
  }
  return made;
}

// Occurrences are replaced only where the block recurs (two consistent occurrences or more);
// the number of distinct tests that will change.
std::int64_t planSubstitutions(const std::vector<const Verified*>& consistent, const model::UserDefinedTemplate& made,
                               std::vector<Planned>& planned) {
  auto saved = std::make_shared<const model::UserDefinedTemplate>(made);
  if (consistent.size() < 2) return 0;
  std::set<base::Uuid> distinct;
  for (const auto* occurrence : consistent) {
    planned.push_back({occurrence->test, occurrence->lo, occurrence->hi, saved});
    distinct.insert(occurrence->test->id());
  }
  base::log(base::LogLevel::info, base::LogTag::API,
            "AgentUDIExtractor", "substituted " + std::to_string(consistent.size()) + " occurrence(s)");
  return static_cast<std::int64_t>(distinct.size());
}

// The ranges of one test's group replaced by the block's step, from the end towards the start
// so the ranges still to come keep their positions; a range that overlaps one already
// replaced, or no longer fits the test, is left. Returns the test.
model::TestPtr replaceRanges(std::vector<Planned>& group) {
  std::stable_sort(group.begin(), group.end(), [](const auto& a, const auto& b) { return a.lo > b.lo; });
  auto test = group.front().test;
  std::vector<std::pair<std::int64_t, std::int64_t>> done;
  for (const auto& replacement : group) {
    auto steps = test->toolboxItems();
    if (replacement.hi >= static_cast<std::int64_t>(steps.size())) continue;
    bool overlaps = std::any_of(done.begin(), done.end(), [&](const auto& range) {
      return replacement.hi >= range.first && range.second >= replacement.lo;
    });
    if (overlaps) continue;
    steps.erase(steps.begin() + replacement.lo, steps.begin() + replacement.hi + 1);
    steps.insert(steps.begin() + replacement.lo, referenceStep(*replacement.saved));
    test->setToolboxItems(std::move(steps));
    done.emplace_back(replacement.lo, replacement.hi);
  }
  return test;
}

// Per test, in the order of their first planned replacement: the ranges replaced by the
// block's step, then the test stored through the editor at its place in the editor's list.
void substitute(std::vector<Planned> planned, AgentEditor& editor) {
  std::map<base::Uuid, std::vector<Planned>> groups;
  std::vector<base::Uuid> order;
  for (auto& replacement : planned) {
    auto id = replacement.test->id();
    if (!groups.count(id)) order.push_back(id);
    groups[id].push_back(std::move(replacement));
  }
  auto editorTests = editor.tests();
  for (const auto& id : order) {
    const auto test = replaceRanges(groups[id]);
    auto position = std::find_if(editorTests.begin(), editorTests.end(), [&](const auto& t) { return t->id() == id; });
    try {
      editor.saveTest(test, position == editorTests.end() ? 0 : static_cast<std::size_t>(position - editorTests.begin()));
    } catch (const std::exception& error) {
      // The block exists; this test keeps its stored steps until its next save.
      base::log(base::LogLevel::error, base::LogTag::API,
                "AgentUDIExtractor", "Could not store '" + test->name() + "' with the new block: " + error.what());
    }
  }
}

}  // namespace

std::optional<inference::ExtractSessionUDIsResponse> InferenceSessionUdiProposer::propose(
    core::TargetPlatform platform, const std::vector<inference::SessionTestDTO>& tests) {
  try {
    return client_.extractSessionUDIs(
        platform == core::TargetPlatform::android ? inference::InferencePlatform::android : inference::InferencePlatform::iOS,
        tests);
  } catch (const std::exception& error) {
    base::log(base::LogLevel::warn, base::LogTag::API, "AgentUDIExtractor", std::string("No proposals: ") + error.what());
    return std::nullopt;
  }
}

AgentUdiExtractor::AgentUdiExtractor(SessionUdiProposer& proposer, templates::UserDefinedInteractionManager& library,
                                     ContextRefresh& context, base::Executor& main, base::Executor& background,
                                     const base::Clock& clock)
    : proposer_(proposer), library_(library), context_(context), main_(main), background_(background), clock_(clock) {}

std::vector<inference::SessionTestDTO> AgentUdiExtractor::sessionTests(const std::vector<model::TestPtr>& tests) {
  std::vector<inference::SessionTestDTO> sent;
  for (const auto& test : tests) {
    auto positions = eligiblePositionsIn(*test);
    if (positions.empty()) continue;
    inference::SessionTestDTO dto{.name = test->name()};
    const auto& steps = test->toolboxItems();
    for (auto i : positions)
      dto.steps.push_back({.index = i,
                           .interactionType = steps[static_cast<std::size_t>(i)]->interaction()->interactionType(),
                           .prompt = steps[static_cast<std::size_t>(i)]->interaction()->prompt()});
    sent.push_back(std::move(dto));
  }
  return sent;
}

void AgentUdiExtractor::extract(std::vector<model::TestPtr> tests, core::TargetPlatform platform,
                                std::optional<base::Uuid> projectId, std::string projectName, AgentEditor& editor,
                                std::function<void(std::vector<CreatedUdi>)> done) {
  auto sent = sessionTests(tests);
  if (sent.empty()) {
    done({});
    return;
  }
  background_.post([this, &editor, platform, sent = std::move(sent), tests = std::move(tests), projectId,
                    projectName = std::move(projectName), done = std::move(done)]() mutable {
    auto answer = std::make_shared<std::optional<inference::ExtractSessionUDIsResponse>>(proposer_.propose(platform, sent));
    main_.post([this, &editor, answer, tests = std::move(tests), projectId, projectName = std::move(projectName),
                done = std::move(done)] {
      if (!*answer || (*answer)->udis.empty()) return done({});
      done(apply(**answer, tests, projectId, projectName, editor));
    });
  });
}

std::vector<CreatedUdi> AgentUdiExtractor::extractNow(const std::vector<model::TestPtr>& tests,
                                                      core::TargetPlatform platform, std::optional<base::Uuid> projectId,
                                                      const std::string& projectName,
                                                      const EditorThread& onEditorThread) {
  // The tests are the editor's own objects: they are read and changed only where the editor
  // lives, and only the proposal request runs here.
  std::vector<inference::SessionTestDTO> sent;
  onEditorThread([&](AgentEditor&) { sent = sessionTests(tests); });
  if (sent.empty()) return {};
  auto answer = proposer_.propose(platform, sent);
  if (!answer || answer->udis.empty()) return {};
  std::vector<CreatedUdi> created;
  onEditorThread([&](AgentEditor& editor) { created = apply(*answer, tests, projectId, projectName, editor); });
  return created;
}

std::vector<CreatedUdi> AgentUdiExtractor::apply(const inference::ExtractSessionUDIsResponse& answer,
                                                 const std::vector<model::TestPtr>& tests,
                                                 std::optional<base::Uuid> projectId, const std::string& projectName,
                                                 AgentEditor& editor) {
  const auto eligiblePositions = eligiblePositionsOf(tests);
  const auto byName = testsByName(tests);
  library_.loadTemplates();
  std::set<std::string> takenNames;
  for (const auto& entry : library_.templates()) takenNames.insert(base::lowercased(entry.name));

  std::vector<CreatedUdi> created;
  std::vector<Planned> planned;
  for (const auto& proposal : answer.udis) {
    if (created.size() >= kMaxTemplates) break;
    auto name = std::string(base::trimmed(proposal.name, base::TrimSet::whitespaceAndNewlines));
    if (name.empty() || takenNames.count(base::lowercased(name))) continue;
    const auto accepted = verifiedOccurrences(proposal, byName, eligiblePositions);
    if (accepted.empty()) continue;
    const auto made = savedTemplate(library_, clock_, accepted.front(), name, projectId, projectName);
    if (!made) continue;
    takenNames.insert(base::lowercased(name));
    const auto testsAffected = planSubstitutions(consistentWithFirst(accepted), *made, planned);
    created.push_back({name, static_cast<std::int64_t>(made->toolboxItems.size()), testsAffected});
  }
  if (planned.empty()) return created;

  substitute(std::move(planned), editor);
  context_.scheduleWrite();
  return created;
}

}  // namespace quarnel::agent_bridge
