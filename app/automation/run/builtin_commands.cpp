/*
 * Carries out one built-in step on the connected device or simulator, using the services of the
 * engine it is handed. The command switch first stores the configured platform in the router,
 * because the open functions read it back from there, and then runs the action for the step's
 * command. Opening goes through adb on Android; on iOS it tries the direct routes by identifier
 * first and falls back to a search steered by visual checks. Typing, key presses and the dismiss
 * tap fetch a validated injector right before use and report the input to the engine afterwards.
 * Shared state lives in the engine and its router.
 */
#include "app/automation/run/builtin_commands.hpp"

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>

#include "app/automation/automation_command_center.hpp"
#include "app/automation/internal/stop_checks.hpp"
#include "app/automation/scroll/scroll_road.hpp"
#include "app/automation/tap/tap_road.hpp"
#include "app/automation/visual_check.hpp"
#include "app/injection/adb_event_injector.hpp"
#include "app/injection/automation_error.hpp"
#include "app/model/action_interactions.hpp"
#include "app/platform/adb_locator.hpp"
#include "app/platform/build_pipeline_types.hpp"
#include "app/platform/delay_configuration.hpp"
#include "app/platform/platform_command_router.hpp"
#include "app/platform/process_runner.hpp"
#include "app/projects/project_settings.hpp"
#include "app/vision/ai_segmentation.hpp"
#include "app/vision/image_utils.hpp"
#include "app/vision/vision_service.hpp"
#include "base/log.hpp"
#include "base/run_stages.hpp"
#include "base/text.hpp"

namespace quarnel::automation {

using injection::AutomationError;

namespace {

using internal::stopRequested;

const platform::ProcessRunner& runnerOf(AutomationCommandCenter& engine) {
  // Static because the function returns a reference: the fallback has to outlive the call when the
  // engine has no runner of its own.
  static const platform::ProcessRunner fallback;
  return engine.dependencies().runner ? *engine.dependencies().runner : fallback;
}

platform::DelayConfiguration delaysOf(AutomationCommandCenter& engine) {
  // Returned by value, so a default-constructed configuration can stand in when none is set.
  return engine.dependencies().delays ? *engine.dependencies().delays : platform::DelayConfiguration{};
}

core::TargetPlatform configuredPlatform(AutomationCommandCenter& engine) {
  const auto& source = engine.dependencies().currentPlatform;
  // With no platform source set, the step runs as iOS.
  return source ? source() : core::TargetPlatform::iOS;
}

// The thrown error is built without any text, so the reason is stored on the engine first; a bare
// throw would leave the step without an explanation. Being noreturn, it lets callers go on to use
// an optional right after their check.
[[noreturn]] void fail(AutomationCommandCenter& engine, const std::string& reason) {
  engine.setPendingStepFailure(reason);
  throw AutomationError::validationFailed();
}

// The serial of the bound Android device, when the active injector is an adb one.
std::optional<std::string> boundSerial(AutomationCommandCenter& engine) {
  // Any injector that is not adb-backed gives nullopt, as does having none, and the adb command
  // then runs without a serial.
  auto injector = std::dynamic_pointer_cast<injection::ADBBackedInjector>(engine.eventInjector());
  return injector ? injector->boundSerial() : std::nullopt;
}

std::vector<std::string> adbArguments(AutomationCommandCenter& engine, std::vector<std::string> arguments) {
  // The serial is a global adb option and must stand before the subcommand: {"shell", "pm"}
  // becomes {"-s", serial, "shell", "pm"}. Appended at the end, it would be passed to the device's
  // shell instead.
  if (auto serial = boundSerial(engine)) arguments.insert(arguments.begin(), {"-s", *serial});
  return arguments;
}

platform::ShellCommandResult runADB(AutomationCommandCenter& engine, const std::string& adb,
                                    std::vector<std::string> arguments) {
  // Waits for the result, so callers can read the exit code and the output directly. The step's
  // token is not handed to the command.
  return runnerOf(engine).runCommandAsync(adb, adbArguments(engine, std::move(arguments))).get();
}

std::string requireADB(AutomationCommandCenter& engine) {
  auto adb = platform::ADBLocator::adbPath();
  if (!adb) fail(engine, "adb was not found. Install the Android SDK platform tools.");
  return *adb;
}

void settle(AutomationCommandCenter& engine, double seconds, const base::CancellationToken& token) {
  // A cancelled pause is not an error here: the run notices the token itself.
  (void)engine.clock().sleepFor(std::chrono::duration_cast<base::Clock::Duration>(std::chrono::duration<double>(seconds)),
                                token);
}

// One fresh AI visual check of a screen captured after the post-tap pause, without visual
// memory and as no verdict of the test; only a true answer counts. A check that could not be
// evaluated at all says nothing about the screen: it ends the step as infrastructure, named by
// `subject`.
bool screenConfirms(AutomationCommandCenter& engine, const std::string& question, const base::CancellationToken& token,
                    const std::string& subject = "The launch check") {
  const auto outcome = engine.evaluateVisualCheck(question, /*memoryEnabled=*/false, /*isOracle=*/false,
                                                  /*acceptRememberedFailure=*/true, nullptr, std::nullopt, token);
  // A check that is unavailable after a cancel is not reported as an infrastructure failure; it
  // only counts as unconfirmed.
  if (outcome.kind == VisualCheckOutcome::Kind::unavailable && !token.isCancelled()) {
    engine.failUnevaluated(subject, outcome.reason);
  }
  return outcome.kind == VisualCheckOutcome::Kind::passed;
}

// Fetched anew for each use rather than kept, so the check applies to the injector that is active
// at that moment. Throws when there is none; the coordinator's check runs only when a coordinator
// exists.
std::shared_ptr<injection::EventInjector> validatedInjector(AutomationCommandCenter& engine) {
  auto injector = engine.eventInjector();
  if (!injector) throw AutomationError::targetNotReady("No device is connected.");
  if (auto* coordinator = engine.activeTargetCoordinator()) coordinator->validateActiveInjector(*injector, false);
  return injector;
}

void setTarget(AutomationCommandCenter& engine, const std::string& bundle) {
  // Without an injector this does nothing, unlike validatedInjector, so launching through the
  // router does not depend on one.
  if (auto injector = engine.eventInjector()) injector->setTarget(bundle);
}

// The order is the preference, since the first free point wins: the top band, then the bottom
// corners, then the left and right edges. Coordinates are fractions of the screen, and the points
// stay near its border, away from the middle.
constexpr std::array<base::NormalizedPoint, 11> kSafeDismissCandidates{{{0.1, 0.13},
                                                                         {0.9, 0.13},
                                                                         {0.5, 0.13},
                                                                         {0.1, 0.87},
                                                                         {0.9, 0.87},
                                                                         {0.05, 0.5},
                                                                         {0.95, 0.5},
                                                                         {0.05, 0.25},
                                                                         {0.95, 0.25},
                                                                         {0.05, 0.75},
                                                                         {0.95, 0.75}}};

// At least two non-empty parts between dots: "com.example.shop", not "Shop." or ".".
bool looksLikeBundleIdentifier(const std::string& name) {
  int parts = 0;
  std::size_t start = 0;
  // Each comparison adds 1 for a non-empty part before a dot. For "com.example.shop" the dots at 3
  // and 11 give 2 parts and the tail after the loop makes 3; "Shop." gives 1 with an empty tail,
  // so it is refused.
  for (std::size_t dot; (dot = name.find('.', start)) != std::string::npos; start = dot + 1) parts += dot > start;
  parts += start < name.size();
  return parts > 1;
}

// Larger boxes are left out of the obstacles, because one panel or background could cover every
// candidate point and stop the tap. A box 0.9 wide is dropped whatever its height; one of 0.7 by
// 0.3 is kept.
bool keptObstacle(const base::NormalizedRect& box) { return box.width <= 0.75 && box.height <= 0.35; }

}  // namespace

// --- Android -----------------------------------------------------------------------------------

void openApplicationOnAndroid(AutomationCommandCenter& engine, const std::string& name,
                              const base::CancellationToken& token) {
  // Taken before adb is located, so the first stage covers both finding adb and listing the
  // packages.
  const auto started = base::RunStages::Clock::now();
  auto adb = requireADB(engine);
  auto listing = runADB(engine, adb, {"shell", "pm", "list", "packages"});
  if (listing.exitCode != 0) fail(engine, "Could not list the device's packages: " + std::string(base::trimmed(listing.stderrText)));
  std::optional<std::string> package;
  auto wanted = base::lowercased(name);
  std::istringstream lines(listing.stdoutText);
  for (std::string line; std::getline(lines, line);) {
    // Lines may end in CR LF and getline removes only the LF. A CR left in place would become part
    // of the package name passed to the launch command.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.starts_with("package:")) continue;
    // Skips the 8 characters of "package:", so "package:com.example.shop" gives
    // "com.example.shop". The name keeps its own case for the launch; only the comparison is
    // lower-cased.
    auto candidate = line.substr(8);
    if (base::lowercased(candidate).find(wanted) != std::string::npos) {
      package = candidate;
      break;
    }
  }
  if (!package) fail(engine, "No installed package matches '" + name + "'.");
  base::RunStages::markSince(base::LogTag::BuiltInInteraction, "app found", started, *package);
  const auto launchStarted = base::RunStages::Clock::now();
  // monkey restricted to the LAUNCHER category and one event starts the package's launcher
  // activity, so the activity's name need not be known.
  auto launched = runADB(engine, adb,
                         {"shell", "monkey", "-p", injection::ADBEventInjector::shellQuoted(*package), "-c",
                          "android.intent.category.LAUNCHER", "1"});
  if (launched.exitCode != 0) fail(engine, "Could not launch " + *package + ".");
  // Gives the app two seconds to draw before the check captures the screen; an earlier capture
  // could still show the home screen.
  settle(engine, 2, token);
  if (!screenConfirms(engine, "Do you see an application screen and not the Android home screen or Android app drawer look?",
                      token)) {
    fail(engine, "After launching " + *package + " the screen does not show the app.");
  }
  base::RunStages::markSince(base::LogTag::BuiltInInteraction, "app launched and checked", launchStarted, *package);
}

// --- iOS ---------------------------------------------------------------------------------------

std::optional<std::string> resolvePhysicalDeviceBundleID(AutomationCommandCenter& engine, const std::string& name) {
  // The key is used for the system table, the cache, the last build and the project folder. The
  // device's app list and the final fallback get the name as it was written.
  auto key = std::string(base::trimmed(base::lowercased(name)));
  const auto& system = platform::PlatformCommandRouter::builtInAppIdentifiers();
  if (auto hit = system.find(key); hit != system.end()) return hit->second;
  auto* router = engine.dependencies().router;
  if (router) {
    if (auto hit = router->cachedBundleIdentifierForKey(key)) return hit;
  }
  if (const auto& lastBuild = engine.dependencies().lastBuildResult) {
    if (auto build = lastBuild(); build && base::lowercased(build->appName) == key) {
      // A hit from the build is cached under the same key, so the next lookup ends at the router's
      // cache. The project settings below do the same.
      if (router) router->cacheBundleIdentifier(key, build->bundleIdentifier);
      return build->bundleIdentifier;
    }
  }
  if (auto project = engine.activeRun().currentProjectPath; project && engine.dependencies().settingsStorage) {
    auto settings = engine.dependencies().settingsStorage->load(*project);
    // The settings count only when the project folder's name equals the key: a folder "Shop"
    // answers for "shop" but not for "shop app".
    if (settings.bundleIdentifier && !settings.bundleIdentifier->empty() &&
        base::lowercased(project->filename().string()) == key) {
      if (router) router->cacheBundleIdentifier(key, *settings.bundleIdentifier);
      return settings.bundleIdentifier;
    }
  }
  // The app list of the physical device the agent drives.
  if (auto agent = engine.agentLifecycleService(); agent && router) {
    using AgentTarget = agent_device::AgentLifecycleService::AgentTarget;
    // The list is asked only when the agent's current target is a real device, since the query
    // needs that device's udid.
    if (auto target = agent->currentTarget(); target && target->kind == AgentTarget::Kind::device) {
      if (auto found = router->deviceBundleIdentifier(name, target->udid)) return found;
    }
  }
  // Last, so a dotted name that one of the sources knows resolves to that source's identifier
  // first.
  if (looksLikeBundleIdentifier(name)) return name;
  return std::nullopt;
}

void openThroughAppLibrary(AutomationCommandCenter& engine, const std::string& name, const base::CancellationToken& token) {
  // Origin and size, not two corners: the region runs from 0.15 to 1.0 across and from 0.25 to 1.0
  // down, so the indicator is centred at (0.575, 0.625).
  const base::NormalizedRect swipeRegion{0.15, 0.25, 0.85, 0.75};
  const auto delays = delaysOf(engine);
  // Each round is one check followed by three swipes. The check comes first, so a screen already
  // in the App Library is not swiped. Ten failed checks, and thirty swipes, end in the error
  // below.
  for (int checksLeft = 10;;) {
    // A stop returns quietly instead of throwing, so it is not recorded as a failed step.
    if (stopRequested(engine, token)) return;
    if (screenConfirms(engine, "You see an `App Library` text input at the top of the screen", token,
                       "The App Library check")) break;
    for (int swipe = 1; swipe <= 3; ++swipe) {
      engine.captureHooks().addScrollIndicator(core::ScrollDirection::right, swipeRegion);
      engine.touchIndicators().showScroll(core::ScrollDirection::right, swipeRegion.midX(), swipeRegion.midY());
      engine.scroll().performScrollGesture(swipeRegion, core::ScrollDirection::right, core::ScrollSpeed::fast, 1.0,
                                           false);
      // Normally only the last swipe of a round is followed by the recovery pause, before the next
      // check; with iPhone Mirroring each swipe gets one.
      if (swipe == 3 || engine.activeRun().isiPhoneMirroringEnabled) settle(engine, delays.scrollRecoveryDelay, token);
    }
    --checksLeft;
    if (stopRequested(engine, token)) return;
    if (checksLeft == 0) {
      // Written before the throw because the error itself carries no text.
      engine.update(&EngineStatus::lastAnalysisResult,
                    "Could not reach the App Library while opening '" + name +
                        "' — the home screen never showed it after repeated swipes.");
      throw AutomationError::validationFailed();
    }
  }
  const bool mirroring = engine.activeRun().isiPhoneMirroringEnabled;
  // This tap has to succeed before anything is typed: it puts the focus in the search field, and
  // the typed name filters the list that the next tap picks from.
  if (!engine.tap().analyzeTapTarget("App Library text input", core::RegionOfInterest::top20, 1, false, mirroring,
                                     token))
    throw AutomationError::validationFailed();
  validatedInjector(engine)->type(name);
  engine.noteInjectedInput();
  if (!engine.tap().analyzeTapTarget("Icon/image for list item showing `" + name + "` for application name",
                                     core::RegionOfInterest::all, 1, false, mirroring, token))
    throw AutomationError::validationFailed();
  if (!screenConfirms(engine, "Do you see an application screen and not the Application Library iOS screen look?", token))
    throw AutomationError::validationFailed();
}

void openApplication(AutomationCommandCenter& engine, const std::string& name, const base::CancellationToken& token) {
  auto* router = engine.dependencies().router;
  // The direct routes are for a simulator only. Mirroring shows a physical phone, so it skips this
  // branch even though the platform is iOS.
  if (router && router->currentPlatform == core::TargetPlatform::iOS && !engine.activeRun().isiPhoneMirroringEnabled) {
    if (auto bundle = router->resolveBundleIdentifier(name)) {
      router->setLastOpenedAppName(name);
      router->launchApp(*bundle);
      setTarget(engine, *bundle);
      return;
    }
    if (name.find('.') != std::string::npos) {
      try {
        // The launch comes before the name is recorded, because it throws when the text is not a
        // launchable identifier. Only that simctl error is caught, and the search then goes on
        // with the web clip; other errors leave the function.
        router->launchApp(name);
        router->setLastOpenedAppName(name);
        setTarget(engine, name);
        return;
      } catch (const platform::SimctlCommandError& error) {
        base::log(base::LogLevel::info, base::LogTag::BuiltInInteraction,
                  "BuiltinCommands", std::string("not launchable as an identifier: ") + error.what());
      }
    }
    if (auto url = router->webClipURL(name)) {
      router->setLastOpenedAppName(name);
      router->openURL(*url);
      // A web clip is opened as a URL, so the app in front is Safari and not one with the
      // requested name.
      setTarget(engine, "com.apple.mobilesafari");
      return;
    }
    // Clears the name so the router does not keep that of an app opened earlier while the App
    // Library search runs.
    router->setLastOpenedAppName(std::nullopt);
  } else if (router && router->targetsPhysicalDevice()) {
    if (auto bundle = resolvePhysicalDeviceBundleID(engine, name)) {
      router->setLastOpenedAppName(name);
      if (auto injector = engine.eventInjector()) {
        injector->setTarget(*bundle);
        injector->launchApp(*bundle);
      }
      return;
    }
    router->setLastOpenedAppName(std::nullopt);
  }
  // The swipes and the search happen on the home screen, which belongs to SpringBoard, so input is
  // aimed there first.
  setTarget(engine, "com.apple.springboard");
  openThroughAppLibrary(engine, name, token);
}

// --- URLs ----------------------------------------------------------------------------------------

void openURL(AutomationCommandCenter& engine, const std::string& url, core::TargetPlatform platform,
             const base::CancellationToken& token) {
  auto trimmedURL = std::string(base::trimmed(url));
  if (trimmedURL.empty()) fail(engine, "The step names no URL to open.");
  if (platform == core::TargetPlatform::android) {
    auto adb = requireADB(engine);
    auto started = runADB(engine, adb,
                          {"shell", "am", "start", "-a", "android.intent.action.VIEW", "-d",
                           injection::ADBEventInjector::shellQuoted(trimmedURL)});
    // am start can print "Error:" and still exit with 0, so both output streams are searched as
    // well as the exit code.
    if (started.exitCode != 0 || started.stdoutText.find("Error:") != std::string::npos ||
        started.stderrText.find("Error:") != std::string::npos) {
      fail(engine, "The device could not open " + trimmedURL + ".");
    }
    settle(engine, 2, token);
    return;
  }
  auto* router = engine.dependencies().router;
  // The router's platform is tested rather than the argument, so a caller must have set it
  // beforehand, as the command switch does.
  if (!router || router->currentPlatform != core::TargetPlatform::iOS || engine.activeRun().isiPhoneMirroringEnabled) {
    fail(engine, "Opening a URL works only on a simulator.");
  }
  router->openURL(trimmedURL);
  setTarget(engine, "com.apple.mobilesafari");
}

// --- Safe dismiss tap --------------------------------------------------------------------------

std::optional<base::NormalizedPoint> safeDismissPoint(const std::vector<base::NormalizedRect>& obstacles) {
  for (const auto& point : kSafeDismissCandidates) {
    bool covered = false;
    for (const auto& box : obstacles) {
      const double x0 = box.x - 0.03, y0 = box.y - 0.03, x1 = box.x + box.width + 0.03, y1 = box.y + box.height + 0.03;
      // The left and top edges count as covered, the right and bottom ones do not. A box at (0.05,
      // 0.1) sized 0.2 by 0.1 grows to 0.02–0.28 by 0.07–0.23, which covers (0.1, 0.13), so (0.9,
      // 0.13) is tried next.
      if (point.x >= x0 && point.x < x1 && point.y >= y0 && point.y < y1) {
        covered = true;
        break;
      }
    }
    if (!covered) return point;
  }
  return std::nullopt;
}

bool tapToDismiss(AutomationCommandCenter& engine, const base::CancellationToken& token) {
  engine.update(&EngineStatus::currentAction, "Finding safe dismiss point...");
  auto screenshot = engine.screen().captureRegionScreenshot(nullptr, core::RegionOfInterest::all, token);
  if (!screenshot) return false;
  // Text recognition and contour detection each read JPEG data of the screen.
  auto data = vision::ImageUtils::jpegData(*screenshot);
  if (!data) return false;
  auto& vision = engine.visionService();
  std::vector<base::NormalizedRect> obstacles;
  try {
    // Recognition runs first because the contour step needs its results: the annotated image,
    // encoded again as JPEG, and the text lines.
    auto [annotated, lines] = vision.recognizeText(*data);
    engine.update(&ScreenAnalysis::lastAnnotatedImage, std::make_shared<const vision::Image>(annotated));
    auto annotatedData = vision::ImageUtils::jpegData(annotated);
    if (!annotatedData) return false;
    vision.detectContours(*annotatedData, lines, engine.screen().regionRect(core::RegionOfInterest::all));
  } catch (const std::exception&) {
    return false;  // nothing to steer by: the step ends quietly without a tap
  }
  for (const auto& contour : vision.detectContoursObservations.value())
    if (keptObstacle(contour.boundingBox)) obstacles.push_back(contour.boundingBox);
  // No segmentation is started here; the engine's last result adds its regions when there is one.
  if (auto segmentation = engine.analysis().lastSegmentationResult) {
    for (const auto& region : segmentation->regions)
      if (keptObstacle(region.boundingBox)) obstacles.push_back(region.boundingBox);
  }
  auto point = safeDismissPoint(obstacles);
  if (!point) return false;
  char status[96];
  std::snprintf(status, sizeof status, "Tapping to dismiss at (%.1f%%, %.1f%%)", point->x * 100, point->y * 100);
  engine.update(&EngineStatus::currentAction, status);
  // The tap takes a rectangle, so the point becomes the centre of a 0.02 square: (0.1, 0.13) gives
  // 0.09 to 0.11 across and 0.12 to 0.14 down.
  const base::NormalizedRect rect{point->x - 0.01, point->y - 0.01, 0.02, 0.02};
  engine.reportTouchOnly(rect);
  validatedInjector(engine)->tap(rect);
  engine.noteInjectedInput();
  return true;
}

// --- The command switch --------------------------------------------------------------------------

int backspaceCount(const std::string& prompt) {
  auto text = base::trimmed(prompt);
  // from_chars accepts a minus sign but no plus, so a leading plus is removed by hand.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int value = 1;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number that fits an int: " +3 " gives 3, while "3x", "three", an
  // empty text and an overflowing number give 1. Zero and negative numbers are raised to 1 below.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return 1;
  if (value < 2) return 1;
  return value;
}

void executeBuiltInCommand(AutomationCommandCenter& engine, model::BuiltInInteraction& builtIn,
                           const base::CancellationToken& token) {
  const auto platform = configuredPlatform(engine);
  auto* router = engine.dependencies().router;
  // Has to come before the switch: openApplication, openURL and goBack choose their path by the
  // router's platform and would otherwise act on the one set earlier.
  if (router) router->currentPlatform = platform;
  const bool android = platform == core::TargetPlatform::android;
  // Shared by the three key commands to keep their order: the agent learns the target app first,
  // then the injector is validated and pressed, and the input is noted only if the press did not
  // throw.
  auto keys = [&](const std::function<void(injection::EventInjector&)>& press) {
    engine.pushTargetAppToAgent();
    press(*validatedInjector(engine));
    engine.noteInjectedInput();
  };

  switch (builtIn.command()) {
    case core::BuiltInCommand::none:
      return;
    case core::BuiltInCommand::terminateApplication: {
      auto name = std::string(base::trimmed(builtIn.prompt()));
      std::optional<std::string> app;
      // A prompt that only repeats the command's own title names no app, so app stays empty, just
      // as for a blank prompt.
      if (!name.empty() && !base::equalIgnoringCase(name, "terminate application")) app = name;
      // On Android the foreground app is ended and the name in the prompt is not used; the other
      // two routes receive it.
      if (android && router) {
        router->terminateForegroundAndroidApp(boundSerial(engine));
      } else if (router) {
        router->terminateNamedApp(app);
      } else if (auto injector = engine.eventInjector()) {
        injector->terminateApp(app);
      }
      return;
    }
    case core::BuiltInCommand::openApplication:
      if (android) {
        openApplicationOnAndroid(engine, builtIn.prompt(), token);
      } else {
        openApplication(engine, builtIn.prompt(), token);
      }
      return;
    case core::BuiltInCommand::openUrl:
      openURL(engine, builtIn.prompt(), platform, token);
      return;
    case core::BuiltInCommand::goHome:
      // The adb injector names its device; the router's own adb fallback would not.
      if (auto injector = engine.eventInjector(); injector && android) {
        injector->goHome(false);
      } else if (router) {
        router->goHome(false);
      }
      return;
    case core::BuiltInCommand::goBack:
      // On iOS this command does nothing and the step does not fail.
      if (router && router->currentPlatform == core::TargetPlatform::android) router->goBackAndroid(false, boundSerial(engine));
      return;
    case core::BuiltInCommand::hitReturnKey:
      keys([](injection::EventInjector& injector) { injector.simulateEnterKeyPress(); });
      return;
    case core::BuiltInCommand::clearText:
      keys([](injection::EventInjector& injector) { injector.clearFocusedText(); });
      return;
    case core::BuiltInCommand::hitBackspaceKey: {
      const int count = backspaceCount(builtIn.prompt());
      keys([count](injection::EventInjector& injector) { injector.hitBackspaceKey(count); });
      return;
    }
    // The result is dropped on purpose: finding no free point, or no screenshot, does not fail the
    // step.
    case core::BuiltInCommand::tapToDismiss:
      (void)tapToDismiss(engine, token);
      return;
  }
}

}  // namespace quarnel::automation
