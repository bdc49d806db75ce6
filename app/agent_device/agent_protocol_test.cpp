#include "app/agent_device/agent_protocol.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

namespace quarnel::agent_device {
namespace {

TEST(AgentAction, EveryNameRoundTripsAndCapitalsMatter) {
  ASSERT_EQ(allAgentActions().size(), 17u);
  for (auto action : allAgentActions()) {
    SCOPED_TRACE(std::string(rawValue(action)));
    EXPECT_EQ(agentActionFromRawValue(rawValue(action)), action);
    AgentCommand command = AgentCommand::make(action);
    EXPECT_EQ(decodeAgentCommand(encodeAgentCommand(command))->action, action);
  }
  EXPECT_FALSE(agentActionFromRawValue("Tap"));
  EXPECT_FALSE(agentActionFromRawValue("gohome"));
  EXPECT_EQ(rawValue(AgentAction::getSafeArea), "getSafeArea");
}

TEST(AgentCommandEncoding, EmptyParametersAreAnObjectAndAbsentFieldsAreLeftOut) {
  AgentCommand command = AgentCommand::make(AgentAction::pressReturn);
  EXPECT_EQ(command.id.size(), 36u);
  EXPECT_EQ(command.id, nlohmann::json(command.id).get<std::string>());
  auto json = nlohmann::json::parse(encodeAgentCommand(command));
  EXPECT_EQ(json["parameters"], nlohmann::json::object());
  EXPECT_FALSE(json.contains("sentAtEpochMs"));
  EXPECT_FALSE(json.contains("staleAfterSeconds"));
  EXPECT_EQ(json["action"], "pressReturn");
}

TEST(AgentCommandEncoding, ParametersKeepTheirTypes) {
  AgentCommandParameters p;
  p.normalizedX = 0.25;
  p.normalizedY = 0.5;
  p.direction = "up";
  p.text = "a/b";
  p.times = 3;
  AgentCommand command = AgentCommand::make(AgentAction::tap, p);
  command.sentAtEpochMs = 1700000000123.5;
  command.staleAfterSeconds = 30;
  std::string text = encodeAgentCommand(command);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  auto json = nlohmann::json::parse(text);
  EXPECT_EQ(json["parameters"]["times"], 3);
  EXPECT_TRUE(json["parameters"]["times"].is_number_integer());
  EXPECT_EQ(json["parameters"]["text"], "a/b");
  EXPECT_EQ(decodeAgentCommand(text), command);
}

TEST(AgentCommandEncoding, NonFiniteNumbersAreRefused) {
  AgentCommandParameters p;
  p.normalizedX = std::nan("");
  EXPECT_THROW(encodeAgentCommand(AgentCommand::make(AgentAction::tap, p)), AgentEncodingError);
  p.normalizedX = 0.5;
  p.duration = INFINITY;
  EXPECT_THROW(encodeAgentCommand(AgentCommand::make(AgentAction::drag, p)), AgentEncodingError);
}

TEST(AgentCommandDecoding, DecodesOnlyWellTypedCommands) {
  struct Case {
    std::string text;
    bool valid;
  };
  auto command = [](std::string parameters, std::string extra = "") {
    return R"({"id":"A","action":"tap","parameters":)" + parameters + extra + "}";
  };
  for (const auto& [text, valid] : std::vector<Case>{
           {command("{}"), true},
           {command(R"({"times":3.0,"normalizedX":null})", R"(,"staleAfterSeconds":null)"), true},
           {command(R"({"times":3.5})"), false},
           {command(R"({"times":"3"})"), false},
           {command(R"({"normalizedX":"0.5"})"), false},
           {command(R"({"direction":1})"), false},
           {command("[]"), false},
           {command("null"), false},
           {command("{}", R"(,"sentAtEpochMs":"now")"), false},
           {R"({"id":"A","action":"tap"})", false},
           {R"({"id":7,"action":"tap","parameters":{}})", false},
           {R"({"id":"A","action":"Tap","parameters":{}})", false},
           {R"({"id":"A","action":null,"parameters":{}})", false},
           {"[1]", false},
       }) {
    SCOPED_TRACE(text);
    EXPECT_EQ(decodeAgentCommand(text).has_value(), valid);
  }
  EXPECT_EQ(decodeAgentCommand(command(R"({"times":3.0})"))->parameters.times, 3);
}

TEST(AgentTextAnswer, DecodesOnlyWellTypedAnswers) {
  struct Case {
    const char* text;
    bool valid;
  };
  for (auto [text, valid] : std::vector<Case>{
           {R"({"id":"A","success":true})", true},
           {R"({"id":"A","success":false,"error":"no element","data":null,"binaryData":"x","extra":1})", true},
           {R"({"id":"A","success":1})", false},
           {R"({"id":"A"})", false},
           {R"({"success":true})", false},
           {R"({"id":7,"success":true})", false},
           {R"({"id":"A","success":true,"error":5})", false},
           {R"(["A",true])", false},
           {"not json", false},
           {"", false},
       }) {
    SCOPED_TRACE(text);
    EXPECT_EQ(decodeTextAnswer(text).has_value(), valid);
  }
  auto plain = decodeTextAnswer(R"({"id":"A","success":true})");
  EXPECT_FALSE(plain->error);
  EXPECT_FALSE(plain->data);
  EXPECT_FALSE(plain->binaryData);
  auto failed = decodeTextAnswer(R"({"id":"A","success":false,"error":"no element","binaryData":"x"})");
  EXPECT_EQ(failed->error, "no element");
  EXPECT_FALSE(failed->binaryData);
}

TEST(AgentBinaryAnswer, ReadsThePaddedIdAndThePayload) {
  std::string id = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
  auto full = decodeBinaryAnswer(encodeBinaryAnswer(id, "Z"));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->id, id);
  EXPECT_TRUE(full->success);
  EXPECT_EQ(full->binaryData, std::vector<std::uint8_t>{'Z'});
  EXPECT_FALSE(full->data);

  std::string padded = encodeBinaryAnswer("short", "payload");
  EXPECT_EQ(padded.size(), 36u + 7u);
  EXPECT_EQ(decodeBinaryAnswer(padded)->id, "short");

  EXPECT_FALSE(decodeBinaryAnswer(std::string(36, 'A')));
  EXPECT_FALSE(decodeBinaryAnswer(""));
  std::string badUtf8 = std::string("\xFF") + std::string(35, 'A') + "x";
  EXPECT_FALSE(decodeBinaryAnswer(badUtf8));
}

TEST(SafeArea, NeedsEverySevenFields) {
  SafeAreaPayload payload{390, 844, 47, 34, 0, 0, 3};
  AgentResponse answer{"A", true, std::nullopt, encodeSafeArea(payload), std::nullopt};
  EXPECT_EQ(decodeSafeArea(answer), payload);
  answer.data = R"({"widthPx":390,"heightPx":844,"topPx":47,"bottomPx":34,"leftPx":0,"rightPx":0})";
  EXPECT_FALSE(decodeSafeArea(answer));
  answer.data = std::nullopt;
  EXPECT_FALSE(decodeSafeArea(answer));
}

TEST(Screenshot, BinaryBytesWinElseStrictBase64) {
  AgentResponse answer{"A", true, std::nullopt, std::string("aGk="), std::nullopt};
  EXPECT_EQ(screenshotBytes(answer), (std::vector<std::uint8_t>{'h', 'i'}));
  answer.data = "aG\nk=";
  EXPECT_FALSE(screenshotBytes(answer));
  answer.data = "aGk";
  EXPECT_FALSE(screenshotBytes(answer));
  answer.binaryData = std::vector<std::uint8_t>{1, 2};
  EXPECT_EQ(screenshotBytes(answer), (std::vector<std::uint8_t>{1, 2}));
  answer.success = false;
  EXPECT_FALSE(screenshotBytes(answer));
}

}  // namespace
}  // namespace quarnel::agent_device
