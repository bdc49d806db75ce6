/*
 * Checks the simulator and app a request names, then binds a device for the run, both as chains of
 * callbacks. The identity check lists the simulators, looks for the bundle identifier in their
 * data folders on disk and hands the matching simulator to adopt, which also stores its UDID in
 * the project's settings. The device wait picks one candidate, asks the device layer to connect it
 * and polls until the active target key matches or the deadline passes. The wait's listings and
 * polls carry a lifetime token and end without an answer once the preflight is gone.
 */
#include "app/agent_bridge/agent_target_preflight.hpp"

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "app/projects/project_settings.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/files.hpp"
#include "base/log.hpp"
#include "base/run_stages.hpp"
#include "base/text.hpp"

namespace quarnel::agent_bridge {

namespace fs = std::filesystem;
using Problem = AgentTargetReadiness::AppProblem;

namespace {

// Gives nullopt for a file that cannot be read or parsed, a root that is no dictionary, and an
// identifier that is absent or no string. The caller then sees a plain mismatch, so one malformed
// bundle does not stop the search through the others.
std::optional<std::string> bundleIdentifierOf(const fs::path& app) {
  auto bytes = base::readFile(app / "Info.plist");
  if (!bytes) return std::nullopt;
  // Stays null when parsing fails; that is the sign tested below, as the parser's return value is
  // not looked at.
  plist_t root = nullptr;
  plist_from_memory(bytes->data(), static_cast<uint32_t>(bytes->size()), &root);
  if (!root) return std::nullopt;
  std::optional<std::string> identifier;
  if (plist_get_node_type(root) == PLIST_DICT) {
    plist_t node = plist_dict_get_item(root, "CFBundleIdentifier");
    if (node && plist_get_node_type(node) == PLIST_STRING) {
      char* value = nullptr;
      plist_get_string_val(node, &value);
      if (value) identifier = value;
      // The string is a copy the caller owns; `identifier` holds its own by now, and free accepts
      // a null pointer.
      std::free(value);
    }
  }
  // The tree owns `node` as well, so it is released only after the identifier has been copied out.
  plist_free(root);
  return identifier;
}

// A name typed or pasted into the settings loses any white space or line break at its ends,
// no-break spaces and Unicode line separators too.
std::string trimmedName(const std::string& text) { return std::string(base::trimmed(text)); }

}  // namespace

bool isAppInstalledOnSimulator(const fs::path& home, const std::string& udid, const std::string& bundleIdentifier) {
  // Each installed app sits in a container folder of its own, as in Application/C1/Shop.app, hence
  // the two nested loops. A simulator without this folder sets `error` and the answer is false.
  auto applications =
      home / "Library/Developer/CoreSimulator/Devices" / udid / "data/Containers/Bundle/Application";
  std::error_code error;
  for (fs::directory_iterator container(applications, error), end; !error && container != end;
       container.increment(error)) {
    // Separate from the outer error: a container that cannot be listed ends only its own loop, and
    // the next container is still looked at.
    std::error_code inner;
    for (fs::directory_iterator item(container->path(), inner), itemEnd; !inner && item != itemEnd;
         item.increment(inner)) {
      if (item->path().extension() != ".app") continue;
      if (bundleIdentifierOf(item->path()) == bundleIdentifier) return true;
    }
  }
  return false;
}

AgentTargetPreflight::AgentTargetPreflight(base::Executor& main, const base::Clock& clock, PreflightDevices& devices,
                                           const projects::ProjectSettingsStorage& settings,
                                           std::function<fs::path()> home)
    : main_(main), clock_(clock), devices_(devices), settings_(settings), home_(std::move(home)) {}

void AgentTargetPreflight::verifySimulatorAppIdentity(const std::optional<std::string>& simulatorUDID,
                                                      const std::optional<std::string>& bundleIdentifier,
                                                      const fs::path& projectFolder,
                                                      std::function<void(std::optional<Problem>)> done) {
  std::optional<std::string> bundle;
  // An identifier without a dot, such as "shop", counts as not given: no installation is looked
  // for, and a simulator named with it is still adopted.
  if (bundleIdentifier && bundleIdentifier->find('.') != std::string::npos) bundle = bundleIdentifier;
  auto udid = simulatorUDID.value_or("");
  devices_.refreshSimulators([this, bundle, udid, projectFolder, done](std::vector<platform::SimulatorDevice> list) {
    auto home = home_();
    // Dereferences `bundle`, so both uses below come after a test that it is set.
    auto installed = [&](const platform::SimulatorDevice& simulator) {
      return isAppInstalledOnSimulator(home, simulator.udid, *bundle);
    };
    if (!udid.empty()) {
      // Upper and lower case are alike here: "bbbb-2222" finds "BBBB-2222". From then on the
      // listed spelling is used, for the folder on disk as for the settings.
      auto match = std::find_if(list.begin(), list.end(),
                                [&](const auto& simulator) { return base::equalIgnoringCase(simulator.udid, udid); });
      if (match == list.end()) {
        return done(Problem{"simulatorUDID '" + udid + "' does not match any simulator on this machine.",
                            "List devices with `xcrun simctl list devices` and pass the UDID of the simulator you "
                            "installed the app on."});
      }
      // System apps are not looked up, since the folders searched hold installed apps.
      if (bundle && !bundle->starts_with("com.apple.") && !installed(*match)) {
        return done(Problem{"'" + *bundle + "' is not installed on simulator '" + match->name + "' (" + match->udid +
                                ").",
                            "Install your build there first (xcrun simctl install " + match->udid +
                                " <path-to.app>) — or pass the simulatorUDID of the device that has it — then retry."});
      }
      adopt(*match, projectFolder);
      return done(std::nullopt);
    }
    // No simulator was named and there is no app to search for: the check passes, nothing is
    // adopted and the settings stay as they are.
    if (!bundle || bundle->starts_with("com.apple.")) return done(std::nullopt);
    // The first in listing order wins, whether booted or not.
    auto first = std::find_if(list.begin(), list.end(), installed);
    if (first == list.end()) {
      return done(Problem{"'" + *bundle + "' is not installed on any simulator on this machine.",
                          "buildFirst=false runs against YOUR build — install it first (xcrun simctl install <udid> "
                          "<path-to.app>), then pass that simulatorUDID and retry."});
    }
    adopt(*first, projectFolder);
    done(std::nullopt);
  });
}

void AgentTargetPreflight::adopt(const platform::SimulatorDevice& simulator, const fs::path& projectFolder) {
  // Comes before the early returns below, so the device layer follows the choice even without a
  // project folder or with settings that already name the simulator.
  devices_.adoptSimulator(simulator);
  if (projectFolder.empty()) return;
  auto settings = settings_.load(projectFolder);
  // An equal UDID ends here, which spares the file a rewrite and the other readers an
  // announcement.
  if (settings.simulatorUDID == simulator.udid) return;
  settings.simulatorUDID = simulator.udid;
  // Under the settings' lock and announced, so the window and other instances read the choice;
  // a failed save keeps the older choice while the adoption holds for this run.
  settings_.save(settings, projectFolder);
}

// A live connection to some other target counts as not connected. UDIDs are compared ignoring
// case, AVD names exactly.
bool AgentTargetPreflight::connectedTo(const std::string& key, bool ignoringCase) {
  if (!devices_.isConnected()) return false;
  auto active = devices_.activeTargetKey();
  if (!active) return false;
  return ignoringCase ? base::equalIgnoringCase(*active, key) : *active == key;
}

// Once a candidate is picked there is no second try with the next one: if it is not bound in time,
// the answer is false.
void AgentTargetPreflight::waitForAgentTargetDevice(core::TargetPlatform platform,
                                                    const projects::ProjectSettings& settings,
                                                    std::function<void(bool)> done) {
  if (platform == core::TargetPlatform::android) {
    // The emulator tool's list is read (and published with its claim holders) before anything
    // is chosen, whichever candidate wins: the preview then offers what is there now.
    devices_.listEmulators([this, alive = lifetime_.watch(), settings, done](std::vector<std::string> available,
                                                                             std::set<std::string> running) {
      if (!alive) return;
      std::optional<std::string> candidate;
      // A name of white space alone counts as unset. A real one is tried without being looked up
      // in `available`: "Pixel_8" is connected even when the list holds only "Other_AVD".
      if (settings.avdName && !trimmedName(*settings.avdName).empty()) candidate = trimmedName(*settings.avdName);
      // The set is sorted, so of several running emulators the first by name is taken.
      if (!candidate && !running.empty()) candidate = *running.begin();
      if (!candidate && !available.empty()) candidate = available.front();
      if (!candidate) return done(false);
      if (connectedTo(*candidate, false)) {
        base::RunStages::mark(base::LogTag::API, "device bound", {}, "emulator " + *candidate + " was bound already");
        return done(true);
      }
      // timedBinding starts its clock while the capture is built, before the connection is
      // requested; the deadline is set only when the connection answers. The logged time can
      // therefore exceed the 20 s wait.
      devices_.connectEmulator(*candidate, [this, key = *candidate, done = timedBinding(*candidate, done)] {
        waitUntilConnected(key, false, clock_.now() + kDeviceWait, done);
      });
    });
    return;
  }
  devices_.refreshSimulators([this, alive = lifetime_.watch(), settings, done](std::vector<platform::SimulatorDevice> list) {
    if (!alive) return;
    // The configuration's resolution: the picked or the last built simulator, else the only
    // booted one of a listing of its own, taken after the list the candidates are matched in
    // (both listings on the listing queue, never the main loop).
    if (auto picked = devices_.pickedOrBuiltSimulatorUDID()) return chooseSimulator(list, std::move(picked), settings, done);
    devices_.refreshSimulators([this, alive, settings, done, list = std::move(list)](std::vector<platform::SimulatorDevice> fresh) {
      if (!alive) return;
      // The UDID resolved from `fresh` is still matched against the earlier `list`; one that is
      // only in `fresh` is passed over for the next candidate.
      chooseSimulator(list, devices_.resolvedSimulatorUDID(fresh), settings, done);
    });
  });
}

void AgentTargetPreflight::chooseSimulator(const std::vector<platform::SimulatorDevice>& list,
                                           std::optional<std::string> resolved,
                                           const projects::ProjectSettings& settings, std::function<void(bool)> done) {
  {
    std::vector<std::optional<std::string>> candidates{std::move(resolved), settings.simulatorUDID,
                                                       devices_.selectedSimulatorUDID()};
    // The last resort, which matches itself: with a non-empty list some simulator is chosen, even
    // if the settings name one that no longer exists.
    if (!list.empty()) candidates.push_back(list.front().udid);
    std::optional<platform::SimulatorDevice> chosen;
    for (const auto& candidate : candidates) {
      if (!candidate) continue;
      auto match = std::find_if(list.begin(), list.end(), [&](const auto& s) { return s.udid == *candidate; });
      if (match != list.end()) {
        chosen = *match;
        break;
      }
    }
    if (!chosen) return done(false);
    if (connectedTo(chosen->udid, true)) {
      base::RunStages::mark(base::LogTag::API, "device bound", {}, "simulator " + chosen->udid + " was bound already");
      return done(true);
    }
    devices_.connectSimulator(*chosen, [this, key = chosen->udid, done = timedBinding(chosen->udid, done)] {
      waitUntilConnected(key, true, clock_.now() + kDeviceWait, done);
    });
  }
}

std::function<void(bool)> AgentTargetPreflight::timedBinding(const std::string& key, std::function<void(bool)> done) {
  return [key, done = std::move(done), started = base::RunStages::Clock::now()](bool bound) {
    base::RunStages::markSince(base::LogTag::API, bound ? "device bound" : "device not bound", started, key);
    done(bound);
  };
}

void AgentTargetPreflight::waitUntilConnected(std::string key, bool ignoringCase, base::Date deadline,
                                              std::function<void(bool)> done) {
  // The deadline is tested before the connection, so a device first seen bound at the 20 s mark or
  // later is answered with false.
  if (clock_.now() >= deadline) return done(false);
  if (connectedTo(key, ignoringCase)) return done(true);
  const auto alive = lifetime_.watch();
  main_.postAfter(kDeviceCheck, [this, alive, key = std::move(key), ignoringCase, deadline, done] {
    if (alive) waitUntilConnected(key, ignoringCase, deadline, done);
  });
}

}  // namespace quarnel::agent_bridge
