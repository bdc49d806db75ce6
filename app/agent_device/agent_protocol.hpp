// The records that cross the one WebSocket connection between the host and the on-device
// UI-test agent: commands, answers (text or binary), and the safe-area geometry, with the
// exact JSON and binary framing the agent speaks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace quarnel::agent_device {

enum class AgentAction {
  tap,
  scroll,
  drag,
  type,
  goHome,
  terminateApp,
  launchApp,
  activateApp,
  setTarget,
  pressReturn,
  clearText,
  hitBackspace,
  screenshot,
  diagnose,
  ping,
  shutdown,
  getSafeArea,
};

std::string_view rawValue(AgentAction action);
// Exact, case-sensitive case name; anything else names no action.
std::optional<AgentAction> agentActionFromRawValue(std::string_view text);
const std::vector<AgentAction>& allAgentActions();

struct AgentCommandParameters {
  std::optional<double> normalizedX;
  std::optional<double> normalizedY;
  std::optional<double> fromNormalizedX;
  std::optional<double> fromNormalizedY;
  std::optional<double> toNormalizedX;
  std::optional<double> toNormalizedY;
  std::optional<double> duration;
  std::optional<std::string> direction;
  std::optional<double> xcuiVelocity;
  std::optional<std::string> text;
  std::optional<std::string> bundleIdentifier;
  std::optional<std::int64_t> times;

  bool operator==(const AgentCommandParameters&) const = default;
};

struct AgentCommand {
  std::string id;
  AgentAction action = AgentAction::ping;
  AgentCommandParameters parameters;
  std::optional<double> sentAtEpochMs;
  std::optional<double> staleAfterSeconds;

  // A command with a fresh upper-case UUID as id and no stamps; the client stamps it on send.
  static AgentCommand make(AgentAction action, AgentCommandParameters parameters = {});

  bool operator==(const AgentCommand&) const = default;
};

struct AgentResponse {
  std::string id;
  bool success = false;
  std::optional<std::string> error;
  std::optional<std::string> data;
  // The payload of a binary answer; never part of the JSON form.
  std::optional<std::vector<std::uint8_t>> binaryData;

  bool operator==(const AgentResponse&) const = default;
};

struct SafeAreaPayload {
  double widthPx = 0;
  double heightPx = 0;
  double topPx = 0;
  double bottomPx = 0;
  double leftPx = 0;
  double rightPx = 0;
  double scale = 0;

  bool operator==(const SafeAreaPayload&) const = default;
};

// A command whose numbers cannot be written as JSON (NaN or an infinity).
class AgentEncodingError : public Error {
 public:
  using Error::Error;
};

// The length of the id field that opens every binary answer.
inline constexpr std::size_t kBinaryAnswerIdLength = 36;

// Compact JSON text of one command. Throws AgentEncodingError for a non-finite number.
std::string encodeAgentCommand(const AgentCommand& command);
// Reads a command the way the agent does; for the stand-in agent and round-trip checks.
std::optional<AgentCommand> decodeAgentCommand(std::string_view text);

// One answer from a text message; nothing when it is not a valid answer.
std::optional<AgentResponse> decodeTextAnswer(std::string_view text);
// One answer from a binary message: 36 bytes of zero-padded id, then the payload. Nothing for
// 36 bytes or fewer or an id field that is not UTF-8.
std::optional<AgentResponse> decodeBinaryAnswer(std::string_view bytes);

// The agent's side of the framing, for the stand-in agent.
std::string encodeTextAnswer(const AgentResponse& response);
std::string encodeBinaryAnswer(std::string_view id, std::string_view payload);

// The safe area carried in a successful getSafeArea answer's data; nothing when any field is
// missing or not a number.
std::optional<SafeAreaPayload> decodeSafeArea(const AgentResponse& response);
std::string encodeSafeArea(const SafeAreaPayload& payload);

// The image bytes of a successful screenshot answer: the binary payload, else the data as
// strict standard Base64; nothing otherwise.
std::optional<std::vector<std::uint8_t>> screenshotBytes(const AgentResponse& response);

}  // namespace quarnel::agent_device
