// The local engine's model list and the backend's hand-back of a request to it, as the loopback
// backend serves them to the tests that run the on-device engine through the program's root.
#pragma once

namespace quarnel::shell {

// One small vision model that a 16 GB machine can hold.
inline constexpr const char* kLocalModelManifest =
    R"({"pack":"1.0.0","models":[{"model":"vision-small","displayName":"Vision Small","ollamaModel":"qwen2.5vl:7b",)"
    R"("approxSizeBytes":6000000000,"minRamGB":16}],"minRamGB":16})";
// The backend's answer that hands a judge request to that model.
inline constexpr const char* kLocalHandBack =
    R"({"success":true,"localRequest":{"engine":"ollama","system":"judge","user":"is it there",)"
    R"("tool":{"type":"function","function":{"name":"answer","parameters":{"type":"object"}}},)"
    R"("model":"vision-small","generationConfig":{"temperature":0.1,"maxTokens":256},"expectsImage":false}})";

}  // namespace quarnel::shell
