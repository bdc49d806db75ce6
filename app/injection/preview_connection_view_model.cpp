/*
 * Connects the device preview and the runs to a simulator, an emulator or a physical device, and
 * publishes how far that has come as a connection phase. Runs go through findOrBoot and then bind,
 * which pass the chosen simulator between them in the platform configuration. The panel's
 * simulator and emulator connects build their target themselves and reach bind through
 * finishConnect, while a physical device skips bind and is set up in the configuration alone. Slow
 * work leaves through onDeviceQueue and answers through backOnMain, so a caller's callback is
 * dropped, not called, once the model has ended. Teardown reads the selections and the configured
 * device to know which claims to give back, so it has to release before it clears them.
 */
#include "app/injection/preview_connection_view_model.hpp"

#include "app/injection/analysis_view_model.hpp"
#include "app/injection/automation_error.hpp"
#include "app/platform/adb_locator.hpp"
#include "app/platform/direct_stream/screen_capture_service.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/platform/platform_configuration_service.hpp"
#include "base/error.hpp"
#include "base/log.hpp"

namespace quarnel::injection {

using platform::TargetPlatform;
using Kind = platform::ActiveTarget::Kind;

namespace {

void logWarning(const std::string& text) { base::log(base::LogLevel::warn, base::LogTag::Scheduler, "PreviewConnectionViewModel", text); }

std::string noDeviceFound(TargetPlatform platform) {
  return platform == TargetPlatform::android ? "No Android emulator could be found or started"
                                             : "No iOS simulator could be found or booted";
}

// What the failure message names the target by.
std::string failureName(const platform::ActiveTarget& target) {
  // Targets built by connectEmulator share the deviceName "Android Emulator", so the key is what
  // tells them apart: key "Pixel_7" is named "emulator Pixel_7".
  return target.kind == Kind::androidEmulator ? "emulator " + target.key : target.deviceName;
}

}  // namespace

// selectedPlatform is declared ahead of deps_ and so is initialised first: it has to read the
// parameter, as deps_ does not exist yet at that point.
PreviewConnectionViewModel::PreviewConnectionViewModel(Dependencies dependencies)
    : selectedPlatform(dependencies.configuration.currentPlatform()),
      deps_(std::move(dependencies)) {
  // disconnect calls this function without testing it, so an empty one is refused here instead of
  // throwing std::bad_function_call at the first disconnect.
  if (!deps_.agentLifecycle) throw Error("PreviewConnectionViewModel needs the device agent's lifecycle");
  isiPhoneMirroringEnabled.set(deps_.configuration.isiPhoneMirroringEnabled);
  // The mirrors are seeded by hand so that the display queries have holders to answer from before
  // the first posted update arrives.
  simulatorHolders.set(deps_.simulators.simulatorHolders.value());
  emulatorHolders.set(deps_.emulators.claimHolders());
  deviceHolders.set(deps_.devices.deviceHolders.value());
  discoveredDevices.set(deps_.devices.discoveredDevices.value());
  deviceError.set(deps_.devices.lastError.value());
  // The services publish on the main loop; the mirrors follow on its next turn.
  subscriptions_.push_back(deps_.simulators.simulatorHolders.subscribe([this, alive = lifetime_.watch()](const auto& holders) {
    // The map is copied into the posted work because the reference given to the callback need not
    // outlast the call. The watch is tested when the work runs, as the model may end between the
    // post and its turn.
    deps_.main.post([this, alive, holders] {
      if (alive) simulatorHolders.set(holders);
    });
  }));
  subscriptions_.push_back(deps_.emulators.emulatorHolders.subscribe([this, alive = lifetime_.watch()](const auto& holders) {
    deps_.main.post([this, alive, holders] {
      if (alive) emulatorHolders.set(holders);
    });
  }));
  // The panel reads the device service through these mirrors.
  subscriptions_.push_back(deps_.devices.deviceHolders.subscribe([this, alive = lifetime_.watch()](const auto& holders) {
    deps_.main.post([this, alive, holders] {
      if (alive) deviceHolders.set(holders);
    });
  }));
  subscriptions_.push_back(deps_.devices.discoveredDevices.subscribe([this, alive = lifetime_.watch()](const auto& devices) {
    deps_.main.post([this, alive, devices] {
      if (alive) discoveredDevices.set(devices);
    });
  }));
  subscriptions_.push_back(deps_.devices.lastError.subscribe([this, alive = lifetime_.watch()](const auto& error) {
    deps_.main.post([this, alive, error] {
      if (alive) deviceError.set(error);
    });
  }));
}

// Members go in reverse order of declaration: the subscriptions first, while the lifetime and the
// mirrors they feed still exist.
PreviewConnectionViewModel::~PreviewConnectionViewModel() = default;

void PreviewConnectionViewModel::post(std::function<void()> work) { backOnMain()(std::move(work)); }

// The capture binds to the executor that deps_.main refers to, so the returned callable stays
// usable after the model has gone, provided the executor itself is still there. Work whose watch
// has ended is discarded together with any done callback inside it.
PreviewConnectionViewModel::BackOnMain PreviewConnectionViewModel::backOnMain() const {
  return [&main = deps_.main, alive = lifetime_.watch()](std::function<void()> work) {
    main.post([alive, work = std::move(work)] {
      if (alive) work();
    });
  };
}

// --- The road -------------------------------------------------------------------------------

void PreviewConnectionViewModel::findOrBoot(TargetPlatform platform, const std::optional<Pin>& pin,
                                            std::function<void(bool)> done) {
  auto& configuration = deps_.configuration;
  // The platform is switched before anything is looked up, because the ensure calls below work on
  // the configuration and are not given the pin.
  configuration.setCurrentPlatform(platform);
  selectedPlatform.set(platform);
  std::optional<std::string> bootAVD;
  // A pin with an empty key counts as no pin: the simulator already configured and the current
  // selections stay as they are.
  if (pin && !pin->key.empty()) {
    if (platform == TargetPlatform::iOS) {
      // This is how a pinned simulator reaches bind, which reads the field back when it gets no
      // explicit target.
      configuration.activeSimulatorUDID = pin->key;
      selectedSimulatorUDID.set(pin->key);
    } else {
      // A pinned AVD is not written to the configuration; it only names what to start if no
      // emulator is running.
      bootAVD = pin->key;
      selectedAVDName.set(pin->key);
    }
  }
  connectionPhase.set({ConnectionPhase::Kind::booting, {}});
  // The services are captured by reference under their own names so that the queued work need not
  // go through the model. The captured this is merely carried along for the answer, which uses it
  // on the main executor after the watch has been tested.
  deps_.onDeviceQueue([&emulators = deps_.emulators, &configuration = deps_.configuration, back = backOnMain(),
                       alive = lifetime_.watch(),
                       this, platform, bootAVD, done = std::move(done)]() mutable {
    if (!alive) return;  // nobody waits for it any more
    // Stays false when something below throws, so an exception and a plain "nothing found" end in
    // the same phase text; the exception's own words go to the log.
    bool ready = false;
    try {
      // Only when no emulator runs at all, whether or not it can tell its AVD name yet: another
      // running emulator is used as it is, and the device check below tells.
      if (bootAVD && !emulators.isEmulatorRunning()) emulators.startEmulator(*bootAVD);
      ready = platform == TargetPlatform::iOS ? configuration.ensureSimulator(true).has_value()
                                              : configuration.ensureAndroidEmulator(true);
    } catch (const std::exception& error) {
      logWarning(std::string("Preparing the run device failed: ") + error.what());
    }
    // On success the phase is left at booting, for bind to carry on from; on failure it is
    // published before the caller hears of it.
    back([this, platform, ready, done = std::move(done)] {
      if (!ready) connectionPhase.set(ConnectionPhase::failed(noDeviceFound(platform)));
      done(ready);
    });
  });
}

void PreviewConnectionViewModel::bind(TargetPlatform platform, std::optional<Target> explicitTarget, double claimTimeout,
                                      std::function<void(Failure)> done, std::function<void()> beforeFailure,
                                      std::optional<std::string> builtDeviceName) {
  // Without a coordinator the answer comes before bind returns, so a caller must be ready for done
  // to run inside its own call.
  auto* coordinator = deps_.coordinator();
  if (!coordinator) {
    connectionPhase.set(ConnectionPhase::failed("Internal error: no command center"));
    return done(std::string("Internal error: no command center"));
  }
  connectionPhase.set({ConnectionPhase::Kind::booting, {}});
  // The binding's device work runs off the main executor, its answer on it; which device it
  // binds may ask the device tools.
  auto activate = [this, coordinator, claimTimeout, done, beforeFailure](std::optional<Target> target) mutable {
    // Having nothing to bind is not a failure: the answer carries no text, just as after a
    // successful bind, and the disconnected phase is what tells the two apart.
    if (!target) {
      connectionPhase.set({ConnectionPhase::Kind::disconnected, {}});
      return done(std::nullopt);
    }
    // Both facts have to be read before the activation starts, since it takes a claim and changes
    // the current target itself; afterwards they could no longer tell what was there before.
    const bool heldBefore = deps_.claims.isHeld(target->kind, target->key);
    const auto previous = coordinator->current();
    coordinator->activateAsync(*target, claimTimeout, [this, alive = lifetime_.watch(), target = *target, heldBefore,
                                                       previous, done, beforeFailure](std::exception_ptr failure) {
      if (!alive) return;
      if (failure) {
        std::string phase, text;
        // An exception_ptr cannot be looked into, so it is rethrown to get at the error. Two texts
        // are made from it: one for the phase the preview shows, one for the caller's answer.
        try {
          std::rethrow_exception(failure);
        } catch (const std::exception& error) {
          phase = connectionErrorMessage(error, failureName(target));
          text = activationFailureText(error);
        }
        if (heldBefore) deps_.claims.release(target.kind, target.key);
        if (beforeFailure) beforeFailure();
        connectionPhase.set(ConnectionPhase::failed(phase));
        return done(text);
      }
      // Activation took a reference of its own; one held before (by the boot) is given back,
      // unless the target was already bound and activation changed nothing.
      const bool same = previous && previous->kind == target.kind && previous->key == target.key;
      // Worked through: a boot holds one reference and activation adds a second, so releasing one
      // leaves the active target with its own. If the target was already bound, activation added
      // none, and a release here would take away the one reference that keeps it claimed.
      if (heldBefore && !same) deps_.claims.release(target.kind, target.key);
      if (target.kind == Kind::androidEmulator) {
        // The set is copied, extended and set again as a whole, so that the observable sees a
        // change. Without the entry a freshly started AVD would read "Stopped" until the next
        // refresh.
        auto running = runningAVDNames.value();
        running.insert(target.key);
        runningAVDNames.set(std::move(running));
      }
      connectionPhase.set({ConnectionPhase::Kind::connected, {}});
      // The listener is told after the phase reads connected and before done, so a caller
      // continuing from done finds both already settled.
      deps_.targetBound(target);
      done(std::nullopt);
    });
  };
  // An explicit target needs no lookup and is activated straight away, without a trip through the
  // device queue.
  if (explicitTarget) return activate(std::move(explicitTarget));

  std::optional<std::string> udid;
  // The configuration is read here, on the main executor, and copied into the queued work. On
  // Android the UDID stays empty, which leads to the coordinator's default target below.
  if (platform == TargetPlatform::iOS) udid = deps_.configuration.activeSimulatorUDID;
  std::string name = deps_.configuration.simulatorName;
  deps_.onDeviceQueue([&simulators = deps_.simulators, back = backOnMain(), alive = lifetime_.watch(), this, coordinator,
                       udid, name, builtDeviceName, done, activate = std::move(activate)]() mutable {
    if (!alive) return;  // nobody waits for it any more
    std::optional<Target> target;
    try {
      if (udid && builtDeviceName) {
        // The build's own name for the simulator it built for is the one the run shows.
        target = Target{Kind::simulator, *udid, *builtDeviceName};
      } else if (udid) {
        // The list only improves the name. A configured UDID that is not listed still becomes the
        // target, under the simulator name from the configuration.
        for (const auto& simulator : simulators.simulatorList())
          if (simulator.udid == *udid) {
            name = simulator.name;
            break;
          }
        target = Target{Kind::simulator, *udid, name};
      } else {
        target = coordinator->defaultTarget();
      }
    } catch (const std::exception& error) {
      // The text is made now, as the exception is gone once this handler ends, while the phase and
      // the answer wait for the main executor.
      back([this, done, text = activationFailureText(error)] {
        connectionPhase.set(ConnectionPhase::failed(text));
        done(text);
      });
      // Leaves before the activation is posted below, so that done is not called a second time
      // with another outcome.
      return;
    }
    back([target = std::move(target), activate = std::move(activate)]() mutable { activate(std::move(target)); });
  });
}

void PreviewConnectionViewModel::connect(TargetPlatform platform, const std::optional<Pin>& pin,
                                         std::function<void(Failure)> done) {
  findOrBoot(platform, pin, [this, platform, done = std::move(done)](bool ready) mutable {
    // findOrBoot has already published this same text as the failed phase; here it is only handed
    // to the caller.
    if (!ready) return done(noDeviceFound(platform));
    // Allows 20 seconds for another instance to let go of its claim, where finishConnect passes 0.
    bind(platform, std::nullopt, 20, std::move(done));
  });
}

std::optional<bool> PreviewConnectionViewModel::previewConnected() const {
  auto* preview = deps_.preview();
  if (!preview) return std::nullopt;
  return preview->isSimulatorConnected();
}

// --- The preview's own connects ---------------------------------------------------------------

void PreviewConnectionViewModel::stopSessionIfConnected() {
  // With no preview, or one that is not connected, the hook is left alone; disconnect and
  // selectPlatform call it without this test.
  auto* preview = deps_.preview();
  if (preview && preview->isSimulatorConnected()) stopAuthoringSession();
}

void PreviewConnectionViewModel::connectSimulator(const platform::SimulatorDevice& simulator, std::function<void()> done) {
  // An empty std::function throws when called, so it is replaced once here and every path below
  // can call done without a test.
  if (!done) done = [] {};
  stopSessionIfConnected();
  // This looks at the mirrored holders and gives an early, readable refusal. The claim itself is
  // taken later, by the activation, which can still fail if another instance gets there first.
  if (auto holder = claimHolder(simulator.udid, simulatorHolders.value())) {
    connectionPhase.set(ConnectionPhase::failed("Simulator is already in use by " + holder->ownerLabel + "."));
    return done();
  }
  finishConnect(Target{Kind::simulator, simulator.udid, simulator.name}, simulator.name, std::move(done));
}

void PreviewConnectionViewModel::connectEmulator(std::function<void()> done) {
  if (!done) done = [] {};
  stopSessionIfConnected();
  const auto avd = selectedAVDName.value();
  if (!avd) {
    connectionPhase.set(ConnectionPhase::failed("No AVD selected"));
    return done();
  }
  if (auto holder = claimHolder(*avd, emulatorHolders.value())) {
    connectionPhase.set(ConnectionPhase::failed("Emulator is already in use by " + holder->ownerLabel + "."));
    return done();
  }
  // The AVD name serves as the target's key, the same string under which the holders and the
  // running set are looked up.
  finishConnect(Target{Kind::androidEmulator, *avd, "Android Emulator"}, "emulator " + *avd, std::move(done));
}

void PreviewConnectionViewModel::connectPhysicalDevice(const agent_device::PhysicalDevice& device,
                                                       std::function<void()> done) {
  if (!done) done = [] {};
  if (auto holder = claimHolder(device.udid, deviceHolders.value())) {
    connectionPhase.set(ConnectionPhase::failed("Device is already in use by " + holder->ownerLabel + "."));
    return done();
  }
  // Asked for, the coordinator would be made: only a shown preview has a target to drop.
  if (deps_.preview())
    if (auto* coordinator = deps_.coordinator()) coordinator->deactivateAsync({});
  connectionPhase.set({ConnectionPhase::Kind::connecting, {}});
  auto& configuration = deps_.configuration;
  configuration.physicalDeviceUDID = device.udid;
  // A device without hostnames has to clear the field, or the hostname of the previously connected
  // device would stay paired with the new UDID.
  if (device.potentialHostnames.empty()) configuration.physicalDeviceHostname.reset();
  else configuration.physicalDeviceHostname = device.potentialHostnames.front();
  // Comes after both device fields are written, so that whatever it reads of them belongs to the
  // new device.
  configuration.recomputeGeometry();
  deps_.capture.unbindDirectSource();
  // The device has no frame stream to wait for: it counts as connected after a short settle.
  deps_.main.postAfter(std::chrono::milliseconds(300), [this, alive = lifetime_.watch(), done = std::move(done)] {
    if (!alive) return;
    connectionPhase.set({ConnectionPhase::Kind::connected, {}});
    // The preview is asked for again rather than kept from before the delay, as it may have been
    // closed or replaced in those 300 milliseconds.
    if (auto* preview = deps_.preview()) preview->setSimulatorConnected(true);
    done();
  });
}

void PreviewConnectionViewModel::setMirroringEnabled(bool enabled) {
  isiPhoneMirroringEnabled.set(enabled);
  deps_.configuration.isiPhoneMirroringEnabled = enabled;
  // Told after the configuration has the new value, so a listener that reads it back finds the
  // same answer.
  deps_.mirroringChanged(enabled);
  // Switching on only lists the devices and leaves the current connection as it is; everything
  // below is the teardown for switching off.
  if (enabled) return refreshPhysicalDevices();
  if (auto* preview = deps_.preview()) preview->setSimulatorConnected(false);
  // Has to come before the configured and the selected UDID are cleared, because it takes the
  // device to release from them.
  releaseDeviceClaim();
  deps_.configuration.physicalDeviceUDID.reset();
  deps_.configuration.physicalDeviceHostname.reset();
  selectedDeviceUDID.set(std::nullopt);
  deps_.capture.unbindDirectSource();
  connectionPhase.set({ConnectionPhase::Kind::disconnected, {}});
  // The target is dropped on a later turn of the main loop, when the fields above are already
  // cleared, and the preview is looked up again at that time.
  post([this] {
    if (!deps_.preview()) return;
    if (auto* coordinator = deps_.coordinator()) coordinator->deactivateAsync({});
  });
}

void PreviewConnectionViewModel::pairDevice(const std::string& udid, std::function<void()> done) {
  if (!done) done = [] {};
  deps_.onDeviceQueue([&devices = deps_.devices, back = backOnMain(), alive = lifetime_.watch(), udid,
                       done = std::move(done)]() mutable {
    if (!alive) return;  // nobody waits for it any more
    // A refused claim or a failed pairing is told through the service's own error.
    (void)devices.claim(udid);
    // Runs whatever came of the claim, so done means that the attempt is over, not that the device
    // is paired.
    back(std::move(done));
  });
}

void PreviewConnectionViewModel::refreshSimulators(std::function<void()> done) {
  if (!done) done = [] {};
  deps_.onDeviceQueue([&simulators = deps_.simulators, back = backOnMain(), alive = lifetime_.watch(),
                       done = std::move(done)]() mutable {
    if (!alive) return;  // nobody waits for it any more
    simulators.refresh();
    back(std::move(done));
  });
}

void PreviewConnectionViewModel::refreshPhysicalDevices(std::function<void()> done) {
  if (!done) done = [] {};
  deps_.onDeviceQueue([&devices = deps_.devices, back = backOnMain(), alive = lifetime_.watch(),
                       done = std::move(done)]() mutable {
    if (!alive) return;  // nobody waits for it any more
    devices.refreshDevices();
    back(std::move(done));
  });
}

void PreviewConnectionViewModel::refreshEmulators(std::function<void()> done) {
  if (!done) done = [] {};
  deps_.onDeviceQueue([&runner = deps_.runner, &emulators = deps_.emulators, back = backOnMain(),
                       alive = lifetime_.watch(), this, done = std::move(done)]() mutable {
    if (!alive) return;  // nobody waits for it any more
    emulators.publishAVDs(platform::ADBLocator::listDevices(runner));
    emulators.refreshClaimHolders();
    // Read on the device queue and carried back by value, because the observable of the same name
    // may only be set on the main executor.
    auto running = emulators.runningAVDNames();
    back([this, running = std::move(running), done = std::move(done)] {
      runningAVDNames.set(running);
      done();
    });
  });
}

// The configured device, else the chosen one; given back only while this instance holds it.
// On the device queue, where the device service is driven.
void PreviewConnectionViewModel::releaseDeviceClaim() {
  // The UDID is copied out during the call, so the caller may clear both fields as soon as this
  // returns, even though the release itself runs later.
  std::optional<std::string> udid = deps_.configuration.physicalDeviceUDID;
  if (!udid) udid = selectedDeviceUDID.value();
  if (!udid) return;
  deps_.onDeviceQueue([&devices = deps_.devices, alive = lifetime_.watch(), udid = *udid] {
    if (!alive) return;
    // The count is asked for on the queue, right before the release, since work queued earlier may
    // have changed it in the meantime.
    if (devices.referenceCount(udid) > 0) devices.release(udid);
  });
}

// Boots a chosen AVD that does not run yet (off the main loop), then binds the target.
void PreviewConnectionViewModel::finishConnect(std::optional<Target> target, const std::string& name,
                                               std::function<void()> done) {
  // Tested before any boot, so that no emulator is started for a connection that could not be
  // bound anyway. The target must be set: it is dereferenced below without a test.
  if (!deps_.coordinator()) {
    connectionPhase.set(ConnectionPhase::failed("Internal error: no command center"));
    return done();
  }
  connectionPhase.set({ConnectionPhase::Kind::booting, {}});
  const auto platform = target->kind == Kind::androidEmulator ? TargetPlatform::android : TargetPlatform::iOS;
  // A simulator that would not activate is no longer the configured one, and is not by the
  // time the failure is shown.
  std::function<void()> forgetSimulator;
  // For an emulator the function stays empty, which bind checks before it calls it.
  if (platform == TargetPlatform::iOS) forgetSimulator = [this] { deps_.configuration.activeSimulatorUDID.reset(); };
  auto bindIt = [this, platform, target, done, forgetSimulator]() mutable {
    // The failure text is not passed on, since bind has published its own as the phase; the
    // panel's done only says that the attempt has ended.
    bind(platform, target, 0, [done](Failure) { done(); }, forgetSimulator);
  };
  // A simulator goes straight to bind, so any start it needs is left to the activation.
  if (target->kind != Kind::androidEmulator) return bindIt();
  deps_.onDeviceQueue([&emulators = deps_.emulators, back = backOnMain(), alive = lifetime_.watch(), this,
                       avd = target->key, name, done, bindIt = std::move(bindIt)]() mutable {
    if (!alive) return;  // nobody waits for it any more
    bool up = emulators.runningAVDNames().contains(avd);
    // The boot's claim reference is given back once the activation holds its own.
    if (!up) up = emulators.startEmulator(avd);
    // Fetched on the queue with the result it belongs to, and used only when the start failed.
    // With no error recorded the text reads, for example, "Could not connect to emulator Pixel_7:
    // the emulator did not start".
    auto error = emulators.currentError();
    back([this, up, name, error, done, bindIt = std::move(bindIt)]() mutable {
      if (up) return bindIt();
      connectionPhase.set(ConnectionPhase::failed("Could not connect to " + name + ": " +
                                                  error.value_or("the emulator did not start")));
      done();
    });
  });
}

// Leaves the selections and the configuration untouched, so the same device can be connected again
// without choosing it anew; selectPlatform is the call that clears the configured devices.
void PreviewConnectionViewModel::disconnect() {
  stopAuthoringSession();
  releaseHeldClaims();
  deps_.capture.unbindDirectSource();
  if (auto* preview = deps_.preview()) {
    preview->cancelScreenshotPolling();
    // A polled screen has no stream to clear it: without this the pane would keep the last
    // screenshot and show a connection under way instead of the quick-connect panel.
    if (auto* analysis = dynamic_cast<AnalysisViewModel*>(preview)) analysis->clearImage();
    preview->setSimulatorConnected(false);
  }
  // The agent's stop blocks until its runner is gone: it runs with the device work, and the
  // disconnect does not wait for it.
  if (auto agent = deps_.agentLifecycle()) deps_.onDeviceQueue([agent] { agent->stop(); });
  connectionPhase.set({ConnectionPhase::Kind::disconnected, {}});
}

void PreviewConnectionViewModel::syncSelectedPlatform() {
  const TargetPlatform configured = deps_.configuration.currentPlatform();
  if (configured != selectedPlatform.value()) selectPlatform(configured);
}

void PreviewConnectionViewModel::projectShown(const std::optional<std::filesystem::path>& folder) {
  // Announcing the same folder twice does nothing, but closing records none, so opening A, closing
  // it and opening A again syncs the picker both times.
  if (folder == projectFolder_) return;
  projectFolder_ = folder;
  if (folder) post([this] { syncSelectedPlatform(); });
}

void PreviewConnectionViewModel::selectPlatform(TargetPlatform platform) {
  stopAuthoringSession();
  selectedPlatform.set(platform);
  connectionPhase.set({ConnectionPhase::Kind::disconnected, {}});
  if (auto* preview = deps_.preview()) preview->setSimulatorConnected(false);
  // Runs while the device UDIDs are still there to be read; they are cleared a few lines further
  // down.
  releaseHeldClaims();
  auto& configuration = deps_.configuration;
  configuration.activeSimulatorUDID.reset();
  deps_.capture.unbindDirectSource();
  configuration.physicalDeviceUDID.reset();
  configuration.physicalDeviceHostname.reset();
  selectedDeviceUDID.set(std::nullopt);
  configuration.setCurrentPlatform(platform);
  // Follows setCurrentPlatform, so that the platform saved with the project is the new one.
  configuration.persistPlatformToProject();
  post([this] {
    // Only a shown preview has a target to drop; asked for, the coordinator would be made.
    if (deps_.preview())
      if (auto* coordinator = deps_.coordinator()) coordinator->deactivateAsync({});
    refreshDeviceLists();
  });
}

void PreviewConnectionViewModel::refreshDeviceLists(std::function<void()> done) {
  if (!done) done = [] {};
  // Both values are taken on the main executor and travel with the work, since the observables
  // must not be read from the device queue.
  const auto platform = selectedPlatform.value();
  const bool mirroring = isiPhoneMirroringEnabled.value();
  // The model may end on the main executor while the lists are read: the work on the device
  // queue touches only the services, which outlive it, and what it finds is applied back on
  // the main executor, where the model's end is checked soundly.
  deps_.onDeviceQueue([&runner = deps_.runner, &emulators = deps_.emulators, &simulatorService = deps_.simulators,
                       &devices = deps_.devices, back = backOnMain(), alive = lifetime_.watch(), this, platform,
                       mirroring, done = std::move(done)]() mutable {
    if (!alive) return;  // nobody waits for it any more
    std::vector<std::string> avds;
    std::set<std::string> running;
    std::vector<platform::SimulatorDevice> simulators;
    std::vector<platform::SimulatorDevice> booted;
    if (platform == TargetPlatform::android) {
      avds = platform::ADBLocator::listDevices(runner);
      emulators.publishAVDs(avds);
      emulators.refreshClaimHolders();
      running = emulators.runningAVDNames();
    } else {
      simulatorService.refresh();
      simulators = simulatorService.simulatorList();
      booted = simulatorService.bootedSimulators();
      if (mirroring) devices.refreshDevices();
    }
    // The captured platform decides the branch, not the one selected by now: after a switch in the
    // meantime it still matches the lists that were filled.
    back([this, platform, avds, running, simulators, booted, done = std::move(done)] {
      if (platform == TargetPlatform::android) {
        runningAVDNames.set(running);
        // A selection already made stays, even one no longer listed.
        if (!selectedAVDName.value()) {
          // A running emulator is preferred to the first one listed: with A and B listed and B
          // running, B is selected; with none running, A. With both lists empty the selection
          // stays unset.
          if (!running.empty()) selectedAVDName.set(*running.begin());
          else if (!avds.empty()) selectedAVDName.set(avds.front());
        }
      } else if (!selectedSimulatorUDID.value()) {
        if (!booted.empty()) selectedSimulatorUDID.set(booted.front().udid);
        else if (!simulators.empty()) selectedSimulatorUDID.set(simulators.front().udid);
      }
      done();
    });
  });
}

void PreviewConnectionViewModel::releaseHeldClaims() {
  // Only the selected simulator, device and AVD are considered, and each is released only if this
  // instance holds it. The device's release is queued, while the other two happen within this
  // call.
  if (auto udid = selectedSimulatorUDID.value(); udid && deps_.simulators.holdsClaim(*udid)) deps_.simulators.release(*udid);
  releaseDeviceClaim();
  if (auto avd = selectedAVDName.value(); avd && deps_.emulators.holdsClaim(*avd)) deps_.emulators.release(*avd);
}

// --- Display queries ----------------------------------------------------------------------------

std::optional<platform::ClaimHolderInfo> PreviewConnectionViewModel::claimHolder(
    const std::string& key, const std::map<std::string, platform::ClaimHolderInfo>& holders) const {
  auto found = holders.find(key);
  // A key held under this instance's own id is reported like a free one, so a simulator the
  // application booted itself can still be connected.
  if (found == holders.end() || found->second.ownerInstanceId == deps_.instanceId) return std::nullopt;
  return found->second;
}

std::optional<std::string> PreviewConnectionViewModel::inUseLabel(
    const std::string& key, const std::map<std::string, platform::ClaimHolderInfo>& holders) const {
  if (auto holder = claimHolder(key, holders)) return "In use by " + holder->ownerLabel;
  return std::nullopt;
}

std::optional<platform::SimulatorDevice> PreviewConnectionViewModel::selectedSimulator() const {
  const auto& udid = selectedSimulatorUDID.value();
  if (!udid) return std::nullopt;
  // Looked up in the service's current list each time, so a selected simulator that has since been
  // deleted gives none, although its UDID stays selected.
  for (const auto& simulator : deps_.simulators.simulatorList())
    if (simulator.udid == *udid) return simulator;
  return std::nullopt;
}

bool PreviewConnectionViewModel::isSimulatorInUse(const platform::SimulatorDevice& simulator) const {
  return claimHolder(simulator.udid, simulatorHolders.value()).has_value();
}

bool PreviewConnectionViewModel::canConnectSimulatorDirectly(const platform::SimulatorDevice& simulator) const {
  return !isSimulatorInUse(simulator) && simulator.state == platform::SimulatorDevice::DeviceState::booted;
}

std::string PreviewConnectionViewModel::simulatorStatusText(const platform::SimulatorDevice& simulator) const {
  // A foreign claim outranks the state: a booted simulator held elsewhere reads "In use by ..."
  // and not "Running".
  if (auto label = inUseLabel(simulator.udid, simulatorHolders.value())) return *label;
  switch (simulator.state) {
    case platform::SimulatorDevice::DeviceState::booted: return "Running";
    case platform::SimulatorDevice::DeviceState::shutdown: return "Stopped";
    case platform::SimulatorDevice::DeviceState::creating: return "Creating";
    // Listed by name instead of under a default, so that a compiler can warn when a new state is
    // added without a text.
    case platform::SimulatorDevice::DeviceState::unknown: break;
  }
  return "Unknown";
}

std::string PreviewConnectionViewModel::simulatorActionLabel(const platform::SimulatorDevice& simulator) const {
  if (isSimulatorInUse(simulator)) return "In use";
  return simulator.state == platform::SimulatorDevice::DeviceState::booted ? "Connect" : "Boot & Connect";
}

bool PreviewConnectionViewModel::isDeviceInUse(const std::string& udid) const {
  return claimHolder(udid, deviceHolders.value()).has_value();
}

std::optional<std::string> PreviewConnectionViewModel::deviceInUseText(const std::string& udid) const {
  return inUseLabel(udid, deviceHolders.value());
}

bool PreviewConnectionViewModel::isEmulatorInUse(const std::string& avdName) const {
  return claimHolder(avdName, emulatorHolders.value()).has_value();
}

std::string PreviewConnectionViewModel::emulatorStatusText(const std::string& avdName) const {
  if (auto label = inUseLabel(avdName, emulatorHolders.value())) return *label;
  // The set is as fresh as the last refresh or bind; an emulator stopped outside the application
  // reads "Running" until then.
  return runningAVDNames.value().contains(avdName) ? "Running" : "Stopped";
}

std::string PreviewConnectionViewModel::emulatorActionLabel() const {
  const auto& avd = selectedAVDName.value();
  // The order of the tests matters: no selection comes first because the later ones need a name,
  // and a foreign claim comes before the running state.
  if (!avd) return "Connect";
  if (isEmulatorInUse(*avd)) return "In use";
  return runningAVDNames.value().contains(*avd) ? "Connect" : "Start & Connect";
}

// Worded for the phase. For an injector mismatch with first "A" and second "B" it gives "B", where
// activationFailureText gives "A; got B".
std::string PreviewConnectionViewModel::connectionErrorMessage(const std::exception& error, const std::string& targetName) {
  if (const auto* automation = dynamic_cast<const AutomationError*>(&error)) {
    if (automation->kind() == AutomationError::Kind::targetNotReady) return automation->first();
    if (automation->kind() == AutomationError::Kind::injectorMismatch) return automation->second();
  }
  return "Could not connect to " + targetName + ": " + error.what();
}

std::string PreviewConnectionViewModel::activationFailureText(const std::exception& error) {
  if (const auto* automation = dynamic_cast<const AutomationError*>(&error)) {
    using ErrorKind = AutomationError::Kind;
    switch (automation->kind()) {
      case ErrorKind::targetNotReady: return automation->first();
      case ErrorKind::injectorMismatch: return automation->first() + "; got " + automation->second();
      case ErrorKind::injectionFailed: return automation->first() + ": " + automation->second();
      // Kinds without a wording of their own leave the switch and end, like errors of other types,
      // in the exception's own text.
      default: break;
    }
  }
  return error.what();
}

}  // namespace quarnel::injection
