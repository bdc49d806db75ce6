/*
 * Maps an import stage to what the overlay draws and turns clicks into calls on the model. The
 * mapping functions depend on their argument alone and keep no state, so a view can call them
 * again on every change. The two click handlers read the model's current stage and decide by the
 * same rules that drew the overlay: `inProgress` for the backdrop, `buttonFor` for the button.
 */
#include "app/agent_bridge/import_progress_overlay.hpp"

namespace quarnel::agent_bridge::import_overlay {

namespace {

using Kind = AgentImportStage::Kind;
using ErrorKind = AgentImportError::Kind;
using Step = platform::BuildPipelineState::Step;

// Shared by the header's pulse and the backdrop's guard, so the header pulses in exactly the
// stages where a backdrop click is ignored. `buttonFor` lists the same four kinds itself for
// Cancel; a new running stage has to be added in both places.
bool inProgress(Kind kind) {
  return kind == Kind::detectingFile || kind == Kind::parsingTest || kind == Kind::importingProject ||
         kind == Kind::building;
}

}  // namespace

Header headerFor(const AgentImportStage& stage) {
  bool pulses = inProgress(stage.kind);
  switch (stage.kind) {
    case Kind::detectingFile: return {Colour::blue, "doc.badge.gearshape", "Detecting Test File", pulses};
    case Kind::parsingTest: return {Colour::blue, "doc.text.magnifyingglass", "Parsing Test", pulses};
    case Kind::importingProject: return {Colour::blue, "square.and.arrow.down", "Importing Project", pulses};
    case Kind::building: return {Colour::orange, "hammer.fill", "Building App", pulses};
    case Kind::completed: return {Colour::green, "checkmark.circle.fill", "Ready to Run", false};
    case Kind::failed: return {Colour::red, "exclamationmark.triangle.fill", "Import Failed", false};
    case Kind::idle: break;
  }
  return {Colour::clear, "", "", false};
}

std::vector<StepIndicator> stepIndicatorsFor(const AgentImportStage& stage) {
  // The order is fixed: the cases below address the steps by index, 0 for Detect to 3 for Build &
  // Run.
  std::vector<StepIndicator> steps{{"Detect"}, {"Parse"}, {"Import"}, {"Build & Run"}};
  // Marks the steps below `index`, so 4 marks the whole row. `currentAt` and `failedAt` also write
  // to the step at `index` and need 3 or less.
  auto completeBefore = [&steps](std::size_t index) {
    for (std::size_t i = 0; i < index; ++i) steps[i].complete = true;
  };
  auto currentAt = [&](std::size_t index) {
    completeBefore(index);
    steps[index].current = true;
  };
  auto failedAt = [&](std::size_t index) {
    completeBefore(index);
    steps[index].failed = true;
  };
  switch (stage.kind) {
    case Kind::idle: break;
    case Kind::detectingFile: currentAt(0); break;
    case Kind::parsingTest: currentAt(1); break;
    case Kind::importingProject: currentAt(2); break;
    case Kind::building: currentAt(3); break;
    case Kind::completed: completeBefore(4); break;
    case Kind::failed:
      // A failed stage without an error counts as cancelled, which avoids reading an empty
      // optional and marks Detect.
      switch (stage.error ? stage.error->kind : ErrorKind::cancelled) {
        case ErrorKind::parseError: failedAt(1); break;
        case ErrorKind::importFailed: failedAt(2); break;
        case ErrorKind::buildFailed:
        case ErrorKind::installFailed: failedAt(3); break;
        // Whatever step it was cancelled in, a cancelled import marks only Detect.
        case ErrorKind::fileNotFound:
        case ErrorKind::cancelled: failedAt(0); break;
      }
      break;
  }
  return steps;
}

std::optional<BuildIndicator> buildIndicatorFor(const AgentImportStage& stage) {
  // Outside a build the stage's pipeline state is just its default, so the kind is checked before
  // the step is read.
  if (stage.kind != Kind::building) return std::nullopt;
  switch (stage.pipeline.step) {
    case Step::extractingMinIOSVersion: return BuildIndicator{"doc.text.magnifyingglass", Colour::blue, "Analyzing project...", false};
    case Step::detectingSimulator: return BuildIndicator{"magnifyingglass", Colour::blue, "Finding simulator...", false};
    case Step::bootingSimulator: return BuildIndicator{"iphone", Colour::blue, "Starting simulator...", false};
    case Step::buildingApp: return BuildIndicator{"hammer.fill", Colour::orange, "Compiling... please wait", true};
    case Step::installingApp: return BuildIndicator{"arrow.down.circle", Colour::green, "Installing app...", false};
    // Named one by one instead of by a default, so a compiler can warn when a new step is not
    // handled.
    case Step::idle:
    case Step::extractingAppName:
    case Step::openingSimulator:
    case Step::readyToRun:
    case Step::failed: break;
  }
  return std::nullopt;
}

std::optional<Button> buttonFor(const AgentImportStage& stage) {
  switch (stage.kind) {
    case Kind::completed: return Button{"Close", true, Button::Action::dismiss};
    case Kind::failed: return Button{"Dismiss", true, Button::Action::dismiss};
    case Kind::idle: return std::nullopt;
    case Kind::detectingFile:
    case Kind::parsingTest:
    case Kind::importingProject:
    case Kind::building: break;
  }
  return Button{"Cancel", false, Button::Action::cancel};
}

std::optional<std::string> countdownPill(int secondsLeft) {
  // 0 means that no countdown is running; 1 still gives "Closing in 1s".
  if (secondsLeft < 1) return std::nullopt;
  return "Closing in " + std::to_string(secondsLeft) + "s";
}

void backdropClicked(AgentImportProgressModel& model) {
  if (inProgress(model.stage.value().kind)) return;
  model.dismiss();
}

void buttonPressed(AgentImportProgressModel& model) {
  // The button is worked out at the moment of the press, not when it was drawn: if the import
  // completes just before a click on Cancel, the click dismisses the overlay and stops no build.
  auto button = buttonFor(model.stage.value());
  if (!button) return;
  if (button->action == Button::Action::cancel) {
    model.cancel();
  } else {
    model.dismiss();
  }
}

}  // namespace quarnel::agent_bridge::import_overlay
