// Drives an Android emulator through adb: taps and swipes through `input`, text through
// `input text` or the device clipboard, keys through `input keyevent`/`keycombination`, app
// control through `am` and `monkey`. Binding prepares the device (screen size, stable insets,
// on-screen keyboard, two capability probes); typing is guarded by a focused-field check.
// Every command it runs names the bound serial.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/injection/event_injector.hpp"
#include "app/platform/adb_locator.hpp"
#include "app/platform/process_runner.hpp"
#include "base/clock.hpp"

namespace quarnel::platform {
class PlatformCommandRouter;
class ProcessRunner;
struct DelayConfiguration;
}

namespace quarnel::injection {

class ADBEventInjector final : public ADBBackedInjector {
 public:
  struct TextSegment {
    enum class Kind { text, keyEvents };
    Kind kind;
    std::string text;
    std::vector<int> keyCodes;
    static TextSegment ofText(std::string text) { return {Kind::text, std::move(text), {}}; }
    static TextSegment ofKeys(std::vector<int> codes) { return {Kind::keyEvents, {}, std::move(codes)}; }
    bool operator==(const TextSegment&) const = default;
  };

  // Heads each of this injector's diagnostics, under the event-injection category.
  static constexpr std::string_view logTag = "[ADBInput]";

  // `router` stops the foreground app when no target package is known.
  // The delays are read when each wait begins.
  ADBEventInjector(const platform::ProcessRunner& runner, const platform::DelayConfiguration& delays,
                   base::Clock& clock, platform::PlatformCommandRouter& router);

  void setIdentity(InjectorIdentity identity) { identity_ = std::move(identity); }
  void setBoundSerial(std::optional<std::string> serial) { boundSerial_ = std::move(serial); }

  InjectorIdentity identity() const override { return identity_; }
  std::optional<std::string> boundSerial() const override { return boundSerial_; }
  bool bind() override;
  void unbind();
  bool isDeviceReachable() override;

  void tap(const NormalizedRect& rect) override;
  void scroll(core::ScrollDirection direction, core::ScrollSpeed speed, bool ladder, const NormalizedRect& region,
              double distance) override;
  void drag(const NormalizedPoint& from, const NormalizedPoint& to, double duration) override;
  void type(const std::string& text) override;
  void simulateEnterKeyPress() override;
  void clearFocusedText() override;
  void hitBackspaceKey(int count) override;
  void hitForwardDeleteKey(int count) override;
  void goHome(bool skipPostDelay) override;
  using EventInjector::goHome;
  void terminateTargetApp() override;
  void terminateApp(const std::optional<std::string>& bundleIdentifier) override;
  void launchApp(const std::string& bundleIdentifier) override;
  void setTarget(const std::string& bundleIdentifier) override;
  SafeAreaInsets normalizedSafeAreaInsets() override;

  // State the coordinator and tests read.
  const std::optional<platform::PixelSize>& deviceScreenSize() const override { return deviceScreenSize_; }
  const std::optional<std::string>& targetPackage() const { return targetPackage_; }
  bool keyboardEditChainActive() const { return keyboardEditChainActive_; }
  std::optional<bool> clipboardCmdSupported() const { return clipboardCmdSupported_; }
  std::optional<bool> keycombinationSupported() const { return keycombinationSupported_; }
  const std::optional<platform::StableInsetsPayload>& cachedStableInsets() const { return cachedStableInsets_; }

  static std::vector<TextSegment> textSegments(const std::string& text);
  static std::string escapeInputText(const std::string& text);
  // One word of the device shell: in apostrophes, each apostrophe written '\''.
  static std::string shellQuoted(const std::string& text);
  // The focus judgement of a `dumpsys input_method` dump: the problem, or nothing.
  static std::optional<std::string> focusProblem(const std::string& dump);

  // An unfocused field is read once more after this pause before typing is refused: a field
  // that is given the focus just as it is read is not taken for a missed tap.
  static constexpr double kFocusRereadDelay = 0.3;

 private:
  void runADB(const std::vector<std::string>& arguments, const std::string& label);
  std::string runADBOutput(const std::vector<std::string>& arguments, const std::string& label);
  std::optional<platform::ShellCommandResult> runADBResult(const std::vector<std::string>& arguments);
  std::vector<std::string> withSerial(const std::vector<std::string>& arguments) const;
  void prepareIME();
  bool probeClipboardSupport();
  bool probeKeycombinationSupport();
  void assertFocusedEditor();
  void typeViaClipboard(const std::string& text);
  void requireScreenSize() const;
  long pixelX(double normalized, const std::string& label) const;
  long pixelY(double normalized, const std::string& label) const;
  void forceStop(const std::string& package, const std::string& label);
  void refreshInsets();
  void wait(double seconds);

  const platform::ProcessRunner& runner_;
  const platform::DelayConfiguration& delays_;
  base::Clock& clock_;
  platform::PlatformCommandRouter& router_;
  std::optional<platform::PixelSize> deviceScreenSize_;
  std::optional<std::string> boundSerial_;
  InjectorIdentity identity_ = InjectorIdentity::unbound();
  std::optional<platform::StableInsetsPayload> cachedStableInsets_;
  std::optional<std::string> targetPackage_;
  bool keyboardEditChainActive_ = false;
  std::optional<bool> clipboardCmdSupported_;
  std::optional<bool> keycombinationSupported_;
};

}  // namespace quarnel::injection
