/*
 * Carries out three kinds of library request: it copies a step range of an editor test into a
 * reusable template, deletes a template by name, or removes a project's exploration map files. The
 * action name picks the path; an unknown one is answered at once, and the rest wait for the user's
 * storage. Extraction and reset then also need a resolved project, while deletion skips that. The
 * three paths report their own outcomes through the feedback center and leave the callback to
 * execute, which runs it after them. A context write is scheduled before a success is reported.
 */
#include "app/agent_bridge/agent_library_actions.hpp"

#include <algorithm>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app/agent_bridge/agent_context_writer.hpp"
#include "app/agent_bridge/agent_run_feedback_center.hpp"
#include "app/agent_bridge/request_project_resolution.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "app/templates/user_defined_interaction_manager.hpp"
#include "base/clock.hpp"
#include "base/text.hpp"
#include "core/exploration_synopsis.hpp"
#include "core/result_envelope_texts.hpp"

namespace quarnel::agent_bridge {

namespace fs = std::filesystem;
using Status = core::AgentRunResult::Status;
using core::AgentRunResult;

namespace {

// Fills only the blocked part of an outcome, a code to branch on and a sentence to read; callers
// still pass Status::blocked themselves.
AgentRunResult::BlockedInfo blocked(std::string_view code, std::string message) {
  return {.code = std::string(code), .message = std::move(message)};
}

// The result points into `library`, or is null when no name matches. It holds only while that
// vector is left unchanged, so callers copy the entry before they save or delete. Of several names
// that differ only in case, the first in library order wins.
const model::UserDefinedTemplate* templateNamed(const std::vector<model::UserDefinedTemplate>& library,
                                                const std::string& name) {
  auto found = std::find_if(library.begin(), library.end(),
                            [&](const auto& entry) { return base::equalIgnoringCase(entry.name, name); });
  return found == library.end() ? nullptr : &*found;
}

// The test a request names by id (when the id parses) or else by name, ignoring case.
model::TestPtr sourceTest(const std::vector<model::TestPtr>& tests, const core::AgentLibraryRequest& request) {
  // An id that does not parse counts as no id, so "not-a-uuid" with the name "CHECKOUT" still
  // finds "Checkout". An id that parses but belongs to no test ends the search without trying the
  // name.
  auto byId = request.testId ? base::Uuid::parse(*request.testId) : std::nullopt;
  // Starting at the end lets a request with neither a usable id nor a name come out as null.
  std::vector<model::TestPtr>::const_iterator found = tests.end();
  if (byId) {
    found = std::find_if(tests.begin(), tests.end(), [&](const auto& test) { return test->id() == *byId; });
  } else if (request.testName) {
    found = std::find_if(tests.begin(), tests.end(),
                         [&](const auto& test) { return base::equalIgnoringCase(test->name(), *request.testName); });
  }
  return found != tests.end() ? *found : nullptr;
}

// Copies of the request's steps as a template; a refreshed one keeps the existing template's
// id, colour and creation time and drops its repeat settings.
model::UserDefinedTemplate templateOfRange(const model::Test& source, const core::AgentLibraryRequest& request,
                                           const std::optional<model::UserDefinedTemplate>& existing, base::Date now) {
  const auto& steps = source.toolboxItems();
  model::ToolboxItems copies;
  // Both ends are included, so 0 to 2 copies three steps. The caller must have checked the bounds:
  // a negative index would become a huge one in the cast. The copies have ids of their own, apart
  // from the source test's steps.
  for (auto i = request.fromStep; i <= request.toStep; ++i) copies.push_back(steps[static_cast<std::size_t>(i)]->copy());
  // makeFromTest takes a whole test, so the range is wrapped in a temporary one that exists only
  // for this call.
  model::Test scratch(base::Uuid::random(), request.udiName, std::move(copies), 0);
  auto made = model::UserDefinedTemplate::makeFromTest(
      scratch, request.udiName, model::Color::fromHex(AgentLibraryActions::kTemplateColour), now);
  // With the old id kept, the save replaces the existing entry instead of adding a second one. The
  // name is not carried over: refreshing "Sign In" as "sign in" leaves the template with the new
  // spelling.
  if (existing) {
    made.id = existing->id;
    made.color = existing->color;
    made.createdAt = existing->createdAt;
    made.repeatUntilLastStepPasses.reset();
    made.maxRepeatIterations.reset();
  }
  // Set for new and refreshed templates alike, so a refresh moves this time while the creation
  // time stays.
  made.updatedAt = now;
  return made;
}

// What the agent reads: the block, where it came from, and how a test embeds it.
std::string extractedText(const model::UserDefinedTemplate& made, bool refreshed, const model::Test& source,
                          const core::AgentLibraryRequest& request) {
  const auto stepCount = static_cast<std::int64_t>(made.toolboxItems.size());
  // Dumped from JSON rather than pasted together, so a quote or backslash in the name comes out
  // escaped and the agent can use the reference as it stands.
  nlohmann::json reference = {{"type", "userDefined"}, {"udiName", made.name}};
  std::string message = "UDI '" + made.name + "' " + (refreshed ? "refreshed in place" : "created") + " from '" +
                        source.name() + "' steps " + std::to_string(request.fromStep) + "-" +
                        std::to_string(request.toStep) + " (" + std::to_string(stepCount) +
                        " step(s)). Embed it via create_test with " + reference.dump() + ".";
  if (refreshed)
    message += " Tests already embedding it keep their copy — re-upsert them via create_test to pick up the new steps.";
  return message;
}

AgentRunResult::UdiInfo udiInfo(const model::UserDefinedTemplate& made) {
  // Sorted in a copy, which leaves the template's own order alone. An empty list becomes nullopt
  // below, so a template without parameters reports none rather than an empty list.
  auto parameters = made.extractedParameters;
  std::sort(parameters.begin(), parameters.end());
  return AgentRunResult::UdiInfo{.udiId = made.id.string(),
                                 .name = made.name,
                                 .stepCount = static_cast<std::int64_t>(made.toolboxItems.size()),
                                 .parameterNames = parameters.empty() ? std::nullopt : std::make_optional(parameters)};
}

}  // namespace

// Only the editor provider and the storage wait are held by value; the referenced services must
// outlive this object.
AgentLibraryActions::AgentLibraryActions(AgentRunFeedbackCenter& feedback, ProjectResolver& resolver,
                                         templates::UserDefinedInteractionManager& library, ContextRefresh& context,
                                         AgentEditorProvider editor, const base::Clock& clock,
                                         UserStorageWait userStorage)
    : feedback_(feedback), resolver_(resolver), library_(library), context_(context), editor_(std::move(editor)),
      clock_(clock), userStorage_(std::move(userStorage)) {}

void AgentLibraryActions::execute(const core::AgentLibraryRequest& request, base::CancellationToken token,
                                  std::function<void()> done) {
  // Answered before any waiting, so for an unknown action `done` runs before this call returns.
  // Callers have to be ready for that.
  auto action = request.knownAction();
  if (!action) {
    feedback_.reportLibraryOutcome(request.requestId, Status::error,
                                   core::AgentLibraryRequest::unknownActionMessage(request.action), std::nullopt,
                                   std::nullopt);
    done();
    return;
  }
  // The work can go on after this call has returned, when the caller's request may be gone, so the
  // callbacks share a copy. They also capture `this`, which must therefore outlive pending
  // requests.
  auto shared = std::make_shared<core::AgentLibraryRequest>(request);
  // The library and the projects are the signed-in user's: a request taken right after launch
  // waits for them as every request kind does.
  userStorage_(token, [this, shared, action = *action, token, done] {
    // Deletion needs the library alone, so it comes before project resolution and works even with
    // an empty project name.
    if (action == core::AgentLibraryAction::deleteUdi) {
      remove(*shared);
      return done();
    }
    ResolutionInputs inputs{.requestId = shared->requestId, .projectName = shared->projectName};
    resolver_.resolve(std::move(inputs), token, [this, shared, action, done](std::optional<WorkContext> context) {
      // Without a context nothing is reported here: resolution has already ended the request, as
      // for an unknown project, or the token was cancelled. `done` runs either way.
      if (context) {
        if (action == core::AgentLibraryAction::extractUdi)
          extract(*shared, *context);
        else
          resetWorldMap(*shared, *context);
      }
      done();
    });
  });
}

void AgentLibraryActions::extract(const core::AgentLibraryRequest& request, const WorkContext&) {
  const auto& id = request.requestId;
  // An empty provider and one that returns null are treated alike. It is asked anew for each
  // request, because the editor can become ready between two of them.
  AgentEditor* editor = editor_ ? editor_() : nullptr;
  if (!editor) {
    feedback_.reportLibraryOutcome(id, Status::error, "Quarnel's editor is not ready yet — retry in a few seconds.",
                                   std::nullopt, std::nullopt);
    return;
  }
  // tests() returns a temporary vector; holding the shared pointer keeps the test alive beyond it.
  const auto source = sourceTest(editor->tests(), request);
  if (!source) {
    std::string named = request.testName ? *request.testName : request.testId ? *request.testId : "<missing>";
    feedback_.reportLibraryOutcome(
        id, Status::blocked, "Source test '" + named + "' not found in '" + request.projectName + "'.", std::nullopt,
        blocked(core::blocked_code::unknownTest, "Source test not found — check describe_project for exact names."));
    return;
  }
  const auto count = static_cast<std::int64_t>(source->toolboxItems().size());
  // Steps count from 0, so with 4 steps 3 is the last allowed end and 4 is refused. Equal ends are
  // fine and give one step; a reversed range is not. A test without steps fails too, since any end
  // from 0 up reaches its count. templateOfRange indexes without checks and relies on this.
  if (request.fromStep < 0 || request.toStep < request.fromStep || request.toStep >= count) {
    feedback_.reportLibraryOutcome(
        id, Status::blocked,
        "Step range " + std::to_string(request.fromStep) + "..." + std::to_string(request.toStep) +
            " is out of bounds for '" + source->name() + "' (" + std::to_string(count) + " steps, 0-based).",
        std::nullopt,
        blocked(core::blocked_code::unknownTest, "Step range out of bounds — describe_project lists the steps in order."));
    return;
  }
  library_.loadTemplates();
  std::optional<model::UserDefinedTemplate> existing;
  // Copied out of the library's list, because the save may change that list while the old values
  // and the reply text still depend on `existing`.
  if (const auto* taken = templateNamed(library_.templates(), request.udiName)) existing = *taken;
  // A missing overwrite counts as false, so only an explicit true replaces a template. When the
  // name is free the flag has no effect.
  if (existing && !request.overwrite.value_or(false)) {
    feedback_.reportLibraryOutcome(
        id, Status::blocked,
        "A UDI named '" + request.udiName +
            "' already exists — pass overwrite:true to refresh it in place, pick a different name, or reuse the "
            "existing one via create_test's userDefined reference.",
        std::nullopt, blocked(core::blocked_code::udiNameTaken, "UDI name already in use (overwrite:true replaces it)."));
    return;
  }

  auto made = templateOfRange(*source, request, existing, clock_.now());
  made.sourceProjectId = editor->currentProjectId();
  made.sourceProjectName = request.projectName;
  try {
    library_.saveTemplate(made);
  } catch (const std::exception& error) {
    feedback_.reportLibraryOutcome(id, Status::error, std::string("Could not save the UDI: ") + error.what(),
                                   std::nullopt, std::nullopt);
    return;
  }
  // Reached only after a successful save; the failure path returns earlier and schedules nothing.
  context_.scheduleWrite();
  feedback_.reportLibraryOutcome(id, Status::extracted, extractedText(made, existing.has_value(), *source, request),
                                 udiInfo(made), std::nullopt);
}

void AgentLibraryActions::remove(const core::AgentLibraryRequest& request) {
  library_.loadTemplates();
  const auto& library = library_.templates();
  const auto* found = templateNamed(library, request.udiName);
  if (!found) {
    std::vector<std::string> names;
    for (const auto& entry : library) names.push_back(entry.name);
    // Sorted by character code, which puts capitals before small letters: "Sign In, alpha, zeta".
    std::sort(names.begin(), names.end());
    std::string known;
    for (const auto& name : names) known += (known.empty() ? "" : ", ") + name;
    feedback_.reportLibraryOutcome(
        request.requestId, Status::blocked,
        "No UDI named '" + request.udiName + "'. Known UDIs: " + (known.empty() ? "(none)" : known) + ".", std::nullopt,
        blocked(core::blocked_code::unknownUdi,
                "UDI not found — describe_project lists the library under userDefinedInteractions."));
    return;
  }
  // A copy, because `found` points into the list that the deletion changes, and the reply still
  // needs the id, name and step count.
  auto removed = *found;
  try {
    library_.deleteTemplate(removed.id);
  } catch (const std::exception& error) {
    feedback_.reportLibraryOutcome(request.requestId, Status::error,
                                   std::string("Could not delete the UDI: ") + error.what(), std::nullopt, std::nullopt);
    return;
  }
  context_.scheduleWrite();
  // Reports the stored name rather than the requested spelling: asking for "SIGN IN" answers with
  // 'Sign In'.
  feedback_.reportLibraryOutcome(
      request.requestId, Status::deleted,
      "UDI '" + removed.name +
          "' deleted from the library. Tests already embedding it keep their copy; create_test can no longer "
          "reference it by name.",
      AgentRunResult::UdiInfo{.udiId = removed.id.string(),
                              .name = removed.name,
                              .stepCount = static_cast<std::int64_t>(removed.toolboxItems.size())},
      std::nullopt);
}

void AgentLibraryActions::resetWorldMap(const core::AgentLibraryRequest& request, const WorkContext& context) {
  // A map may be filed under the project's name or under its app identifier, so both keys are
  // tried.
  std::vector<std::string> keys{request.projectName};
  const auto& identifier = context.platform == core::TargetPlatform::android ? context.settings.applicationId
                                                                               : context.settings.bundleIdentifier;
  // An unset or empty identifier adds no key, and one equal to the project name would only repeat
  // the first.
  if (identifier && !identifier->empty() && *identifier != request.projectName) keys.push_back(*identifier);
  int removed = 0;
  for (const auto& key : keys) {
    std::error_code error;
    // For a file that does not exist, remove returns false without an error, so a project without
    // maps still ends as deleted, with a count of 0. The error_code overload keeps a file system
    // failure from throwing past the report below.
    if (fs::remove(core::ExplorationSynopsisStore::synopsisFile(key), error) && !error) ++removed;
  }
  context_.scheduleWrite();
  feedback_.reportLibraryOutcome(request.requestId, Status::deleted,
                                 "World map reset for '" + request.projectName + "' (" + std::to_string(removed) +
                                     " map file(s) removed). The map rebuilds from the next exploration session — "
                                     "deterministic runs never chart.",
                                 std::nullopt, std::nullopt);
}

}  // namespace quarnel::agent_bridge
