// One step of a recorded run as content an agent can look at: a caption and up to two JPEG
// images, the screenshot before the step and the one after it (or at its failure), each
// marked with corner brackets where the step touched the screen. Reads the capture session
// folder the application writes ("session.json" and its frame images).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mcp/mcp_protocol.hpp"

namespace quarnel::mcp {

struct TraceImageReader {
  static constexpr int kMaxSide = 800;
  static constexpr int kJpegQuality = 70;  // 0.7 of the encoder's 0-100 scale
  static constexpr std::size_t kByteBudget = 1'500'000;

  // Never empty, never fails: a missing manifest or missing frames give one explaining text.
  static std::vector<ContentBlock> blocks(const std::string& sessionDir, std::int64_t stepIndex);
};

}  // namespace quarnel::mcp
