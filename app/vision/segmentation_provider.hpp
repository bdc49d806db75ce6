// Which model answered a screen segmentation. Apart from the segmentation records so that the
// engine's widely included state can name it without the image library.
#pragma once

#include <string>

namespace quarnel::vision {

enum class AISegmentationProvider { gemini, gpt };
std::string rawValue(AISegmentationProvider provider);  // "Gemini", "GPT"

}  // namespace quarnel::vision
