// The one interface through which every touch, key and app command reaches a device, the
// identity of the device an injector drives, and the no-op injector that stands in while no
// target is bound. Operations block the calling (main-loop) thread while the device works
// and fail with AutomationError.
#pragma once

#include <optional>
#include <string>

#include "app/agent_device/agent_websocket_client.hpp"
#include "app/platform/adb_locator.hpp"
#include "app/platform/app_command_injector.hpp"
#include "base/geometry.hpp"
#include "core/step_vocabulary.hpp"

namespace quarnel::injection {

class InjectorIdentity {
 public:
  // The kind of device driven, one to one with the kinds of ActiveTarget in their order; an
  // unbound identity has none.
  enum class Kind { simulator, device, emulator };

  static InjectorIdentity simulator(std::string udid) { return {Kind::simulator, std::move(udid)}; }
  static InjectorIdentity device(std::string udid) { return {Kind::device, std::move(udid)}; }
  static InjectorIdentity emulator(std::string avdName) { return {Kind::emulator, std::move(avdName)}; }
  static InjectorIdentity unbound() { return {std::nullopt, {}}; }

  std::optional<Kind> kind() const { return kind_; }
  bool isUnbound() const { return !kind_; }
  const std::string& payload() const { return payload_; }
  // "simulator(<udid>)", "device(<udid>)", "emulator(<avd>)" or "unbound".
  std::string description() const;
  bool operator==(const InjectorIdentity&) const = default;

 private:
  InjectorIdentity(std::optional<Kind> kind, std::string payload) : kind_(kind), payload_(std::move(payload)) {}
  std::optional<Kind> kind_;
  std::string payload_;
};

// Normalised screen coordinates from 0 to 1, origin top left.
using base::NormalizedPoint;
using base::NormalizedRect;

// Fractions of the screen: top and bottom of its height, left and right of its width.
struct SafeAreaInsets {
  double top = 0, bottom = 0, left = 0, right = 0;
  bool operator==(const SafeAreaInsets&) const = default;
};

// The usable screen in pixels, as a device reports it.
struct SafeAreaPixels {
  double widthPx = 0, heightPx = 0, topPx = 0, bottomPx = 0, leftPx = 0, rightPx = 0;
};

// Zero insets without a payload or a positive size; only the top inset is scaled, by 0.75.
SafeAreaInsets normalizedSafeArea(const std::optional<SafeAreaPixels>& payload);

class EventInjector : public platform::AppCommandInjector {
 public:
  virtual InjectorIdentity identity() const = 0;
  virtual void tap(const NormalizedRect& rect) = 0;
  virtual void scroll(core::ScrollDirection direction, core::ScrollSpeed speed, bool ladder, const NormalizedRect& region,
                      double distance) = 0;
  virtual void drag(const NormalizedPoint& from, const NormalizedPoint& to, double duration) = 0;
  virtual void type(const std::string& text) = 0;
  virtual void simulateEnterKeyPress() = 0;
  virtual void clearFocusedText() = 0;
  virtual void hitBackspaceKey(int count) = 0;
  // The key that deletes after the cursor. A channel without one refuses it (injectionFailed).
  virtual void hitForwardDeleteKey(int count);
  using platform::AppCommandInjector::goHome;
  void goHome() { goHome(false); }
  virtual void launchApp(const std::string& bundleIdentifier) = 0;
  virtual void setTarget(const std::string& bundleIdentifier) = 0;
  virtual SafeAreaInsets normalizedSafeAreaInsets() = 0;
};

// An injector that talks to the UI-test agent on the device through the agent's client.
class AgentBackedInjector : public EventInjector {
 public:
  virtual agent_device::AgentWebSocketClient& client() const = 0;
};

// An injector that reaches an Android device through adb.
class ADBBackedInjector : public EventInjector {
 public:
  virtual std::optional<std::string> boundSerial() const = 0;
  virtual bool bind() = 0;
  // The device screen in pixels, known once a bind succeeded: the readiness check before a
  // step refuses an injector without it.
  virtual const std::optional<platform::PixelSize>& deviceScreenSize() const = 0;
  // Whether the bound device still answers adb.
  virtual bool isDeviceReachable() = 0;
};

// Stands in while no target is bound: input fails, app commands do nothing.
class NoOpEventInjector final : public EventInjector {
 public:
  static constexpr const char* kDetail = "no active target / event injector configured";

  InjectorIdentity identity() const override { return InjectorIdentity::unbound(); }
  void tap(const NormalizedRect&) override;
  void scroll(core::ScrollDirection, core::ScrollSpeed, bool, const NormalizedRect&, double) override;
  void drag(const NormalizedPoint&, const NormalizedPoint&, double) override;
  void type(const std::string&) override;
  void simulateEnterKeyPress() override;
  void clearFocusedText() override;
  void hitBackspaceKey(int) override;
  void goHome(bool) override {}
  using EventInjector::goHome;
  void terminateTargetApp() override {}
  void terminateApp(const std::optional<std::string>&) override {}
  void launchApp(const std::string&) override {}
  void setTarget(const std::string&) override {}
  SafeAreaInsets normalizedSafeAreaInsets() override { return {}; }
};

}  // namespace quarnel::injection
