// Why the editor refused to start a run, as the run-blocker sheet shows it: a stable id for the
// sheet's identity, a symbol, a title and a message.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::ui::editor {

// One parameter that would have no value when a run reaches it.
struct UnboundParameterRef {
  std::string scope;      // where the reference sits, e.g. Test "Login"
  std::string paramName;  // without the dollar sign
  bool operator==(const UnboundParameterRef&) const = default;
  auto operator<=>(const UnboundParameterRef&) const = default;
};

class RunBlockedReason {
 public:
  enum class Kind { noDeviceConnected, unboundParameters };

  // `platform` is the display name, "iOS" or "Android".
  static RunBlockedReason noDeviceConnected(std::string platform);
  static RunBlockedReason unboundParameters(std::vector<UnboundParameterRef> missing);

  Kind kind() const { return kind_; }
  const std::string& platform() const { return platform_; }
  const std::vector<UnboundParameterRef>& missing() const { return missing_; }

  std::string_view id() const;
  std::string_view iconName() const;
  std::string_view title() const;
  std::string message() const;
  // The sheet's action button: none for either reason.
  std::optional<std::string> actionTitle() const { return std::nullopt; }
  std::optional<std::string> actionURL() const { return std::nullopt; }

  bool operator==(const RunBlockedReason&) const = default;

 private:
  RunBlockedReason(Kind kind, std::string platform, std::vector<UnboundParameterRef> missing)
      : kind_(kind), platform_(std::move(platform)), missing_(std::move(missing)) {}

  Kind kind_;
  std::string platform_;
  std::vector<UnboundParameterRef> missing_;
};

}  // namespace quarnel::ui::editor
