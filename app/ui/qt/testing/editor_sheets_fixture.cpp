/*
 * Appends steps of a requested kind to a test in the editor fixture's view model, and reads a step
 * back as a map, either from memory or from the saved test folder. The constructor connects the
 * sheets model to the edit requests of the editor screen and its column set, and the destructor
 * disconnects them. Tests are found by name, then changed or saved through the shared view model.
 * Reading from disk first waits for queued saves, so a step can be added and read back at once.
 */
#include "app/ui/qt/testing/editor_sheets_fixture.hpp"

#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/automation/visual_brain_service.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/annotation_interactions.hpp"
#include "app/model/builtin_tiles.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "app/projects/test_folder.hpp"
#include "app/ui/editor/edit_columns.hpp"
#include "app/ui/qt/testing/editor_fixture.hpp"

namespace quarnel::ui::qt::testing {
namespace {

// Names need not be unique: the first match in the view model's order wins. Null when none
// matches, which callers check.
model::TestPtr testNamed(const editor::DragDropViewModel& viewModel, const QString& name) {
  for (const auto& test : viewModel.tests)
    if (QString::fromStdString(test->name()) == name) return test;
  return nullptr;
}

// Titles are tried on the whole list before prompts, so a later step titled "Login" wins over an
// earlier one that merely prompts "Login". Only the test's own list is walked: "DEEP TAP" inside a
// nested instance is not found.
model::ToolboxItemPtr stepTitled(const model::Test& test, const QString& title) {
  for (const auto& step : test.toolboxItems())
    if (QString::fromStdString(step->title()) == title) return step;
  for (const auto& step : test.toolboxItems())
    if (step->interaction() && QString::fromStdString(step->interaction()->prompt()) == title) return step;
  return nullptr;
}

// The interaction as its file holds it, and the drag's points as plain numbers.
QVariantMap describe(const model::ToolboxItemPtr& step) {
  // Lets callers pass a failed lookup straight in and get an empty map.
  if (!step || !step->interaction()) return {};
  const auto& interaction = *step->interaction();
  // Goes through JSON text because the interaction serializes to nlohmann's type while QML needs
  // Qt's.
  auto map = QJsonDocument::fromJson(QByteArray::fromStdString(interaction.toJson().dump())).object().toVariantMap();
  if (const auto* drag = dynamic_cast<const model::DragInteraction*>(&interaction)) {
    // Each end is optional: an end without a point leaves its two keys out, rather than reporting
    // 0.
    if (auto from = drag->from()) {
      map["fromX"] = from->x;
      map["fromY"] = from->y;
    }
    if (auto to = drag->to()) {
      map["toX"] = to->x;
      map["toY"] = to->y;
    }
  }
  return map;
}

// A toolbox tile's kind by its interaction's name in the fixture's calls.
std::optional<model::InteractionKind> tileKind(const QString& kind) {
  // The key is "autoDrag" because addStep handles "drag" earlier, as the drag with hardcoded
  // points.
  static const std::map<QString, model::InteractionKind> kinds{
      {"tap", model::InteractionKind::tap},          {"input", model::InteractionKind::input},
      {"scroll", model::InteractionKind::scroll},    {"visualAssert", model::InteractionKind::visualAssert},
      {"builtIn", model::InteractionKind::builtIn},  {"waitToLoad", model::InteractionKind::waitToLoad},
      {"autoDrag", model::InteractionKind::drag}};
  auto found = kinds.find(kind);
  return found == kinds.end() ? std::nullopt : std::optional(found->second);
}

}  // namespace

EditorSheetsFixture::EditorSheetsFixture(EditorFixture& editor,
                                         std::shared_ptr<prompt_enhancer::InteractionEnhanceServicing> enhanceService,
                                         QObject* parent)
    : QObject(parent), editor_(editor) {
  // The model gets raw pointers to main_ and clock_. Both are declared before model_, so they are
  // destroyed after it; keep that order.
  model_ = std::make_unique<EditorSheetsModel>(EditorSheetsModel::Services{
      .viewModel = &editor_.viewModel(),
      .mainExecutor = &main_,
      .clock = &clock_,
      .enhanceService = std::move(enhanceService),
      .platform = [] { return inference::InferencePlatform::android; },
      .suites = &editor_.suiteService(),
  });
  model_->followEditRequests(editor_.screen());
  model_->followEmbeddedEdits(editor_.model().editColumnSet());
}

// Runs while model_ still exists. The editor is only referenced and must outlive this object, so
// its callbacks are emptied here, before the model they serve is gone.
EditorSheetsFixture::~EditorSheetsFixture() {
  editor_.screen().onEditRequested = {};
  editor_.model().editColumnSet().onEmbeddedEditRequested = {};
  editor_.viewModel().waitForPendingSaves();
}

bool EditorSheetsFixture::addStep(const QString& testName, const QString& kind, const QString& title,
                                  const QString& text) {
  auto test = testNamed(editor_.viewModel(), testName);
  if (!test) return false;
  model::InteractionPtr interaction;
  if (kind == "delay") {
    auto delay = std::make_shared<model::DelayInteraction>();
    delay->setSeconds(1);
    interaction = delay;
  } else if (kind == "drag") {
    auto drag = std::make_shared<model::DragInteraction>();
    drag->setMode(core::DragMode::hardcoded);
    drag->setFrom(model::NormalizedPoint{0.333, 0.5});
    drag->setTo(model::NormalizedPoint{0.5, 0.5});
    drag->setPrompt("Hardcoded Drag");
    interaction = drag;
  } else if (kind == "condition") {
    interaction = model::makeTileInteraction(model::InteractionKind::logicalCondition);
  } else if (kind == "reuse") {
    interaction = std::make_shared<model::ReuseStepsInteraction>();
  } else if (kind == "runTest") {
    auto referenced = testNamed(editor_.viewModel(), text);
    // Refused before the test is touched, so a failed call leaves no half-made step.
    if (!referenced) return false;
    auto run = std::make_shared<model::RunTestInteraction>();
    run->setReferencedTestId(referenced->id());
    run->setReferencedTestName(referenced->name());
    interaction = run;
  } else if (kind == "userDefined") {
    model::UserDefinedTemplate source;
    // A fresh id per call: two steps with the same title are instances of two different templates.
    source.id = base::Uuid::random();
    source.name = title.toStdString();
    auto inner = model::makeTileInteraction(model::InteractionKind::tap);
    inner->setPrompt(text.toStdString());
    source.toolboxItems = {model::ToolboxItem::make(std::string(model::tileTitle(model::InteractionKind::tap)), inner)};
    interaction = std::make_shared<model::UserDefinedInteraction>(source);
  } else if (kind == "nestedUserDefined") {
    // Built inside out, since the outer template's "INNER" step needs the finished inner template.
    model::UserDefinedTemplate inner;
    inner.id = base::Uuid::random();
    inner.name = "Inner";
    auto deep = model::makeTileInteraction(model::InteractionKind::tap);
    deep->setPrompt("deep step");
    inner.toolboxItems = {model::ToolboxItem::make("DEEP TAP", deep)};
    model::UserDefinedTemplate outer;
    outer.id = base::Uuid::random();
    outer.name = title.toStdString();
    auto first = model::makeTileInteraction(model::InteractionKind::tap);
    first->setPrompt(text.toStdString());
    outer.toolboxItems = {model::ToolboxItem::make("OUTER TAP", first),
                          model::ToolboxItem::make("INNER", std::make_shared<model::UserDefinedInteraction>(inner))};
    interaction = std::make_shared<model::UserDefinedInteraction>(outer);
  } else if (auto tile = tileKind(kind)) {
    interaction = model::makeTileInteraction(*tile);
    if (*tile == model::InteractionKind::builtIn) {
      // The static casts here and below rely on makeTileInteraction returning the class that
      // belongs to the kind.
      static_cast<model::BuiltInInteraction&>(*interaction).setCommand(core::BuiltInCommand::openApplication);
      interaction->setPrompt(text.toStdString());
    } else if (*tile == model::InteractionKind::drag) {
      static_cast<model::DragInteraction&>(*interaction).setWhat(text.toStdString());
    } else if (*tile == model::InteractionKind::waitToLoad) {
      static_cast<model::WaitToLoadInteraction&>(*interaction).setUntil(text.toStdString());
    } else if (!text.isEmpty()) {
      // Reached only with text, so an empty `text` keeps the prompt the new tile came with.
      interaction->setPrompt(text.toStdString());
    }
  } else {
    return false;
  }
  auto step = model::ToolboxItem::make(title.toStdString(), interaction);
  step->setPartOfTest(true);
  // A copy of the list is extended and set back whole, so the change goes through the test's
  // setter.
  auto steps = test->toolboxItems();
  steps.push_back(step);
  test->setToolboxItems(steps);
  editor_.viewModel().saveTestWithId(test->id());
  return true;
}

QVariantMap EditorSheetsFixture::savedStep(const QString& testName, const QString& title) {
  auto test = testNamed(editor_.viewModel(), testName);
  if (!test || !editor_.viewModel().currentProject) return {};
  // Without this wait the folder could still lack a step that addStep has just queued for saving.
  editor_.viewModel().waitForPendingSaves();
  auto saved = projects::loadTestFolder(projects::testFolderURL(editor_.viewModel().currentProject->path, test->id())).test;
  return saved ? describe(stepTitled(*saved, title)) : QVariantMap{};
}

// Reads memory without waiting, so it also shows edits not yet saved.
QVariantMap EditorSheetsFixture::liveStep(const QString& testName, const QString& title) const {
  auto test = testNamed(editor_.viewModel(), testName);
  return test ? describe(stepTitled(*test, title)) : QVariantMap{};
}

void EditorSheetsFixture::useUsernameParameter(const QString& testName) {
  auto test = testNamed(editor_.viewModel(), testName);
  if (!test) return;
  // Changes each input step in the list, in memory only; no save is requested here.
  for (const auto& step : test->toolboxItems())
    if (step->interaction() && step->interaction()->kind() == model::InteractionKind::input)
      step->interaction()->setPrompt("$username");
}

void EditorSheetsFixture::rememberTapPosition(const QString& testName, const QString& prompt) {
  using automation::VisualBrainService;
  // Test folders lie directly in the project folder, so the parent is the project.
  const auto project = std::filesystem::path(editor_.testFolder(testName).toStdString()).parent_path();
  const auto folder = project / VisualBrainService::brainDirName / VisualBrainService::actionsDirName;
  std::filesystem::create_directories(folder);
  const auto key = VisualBrainService::actionMemoryKey(automation::BrainActionType::tap, prompt.toStdString());
  // The file is named by the key's first 32 characters and holds an empty JSON object. The
  // temporary stream closes at the end of the statement, so the file is written before the call
  // returns.
  std::ofstream(folder / (key.substr(0, 32) + ".json")) << "{}";
}

}  // namespace quarnel::ui::qt::testing
