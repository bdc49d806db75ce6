// The platform layers under the vision service: text recognition and contour detection.
// Both work on decoded images and report boxes normalised with a top-left origin.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/vision/image.hpp"
#include "app/vision/vision_records.hpp"
#include "base/error.hpp"

namespace quarnel::vision {

// A failure of a vision operation: a short English domain label and code −1.
class VisionError : public quarnel::Error {
 public:
  VisionError(std::string domain, const std::string& description) : Error(description), domain_(std::move(domain)) {}
  const std::string& domain() const { return domain_; }
  int code() const { return -1; }

 private:
  std::string domain_;
};

// One recognised line: its text, its box and the box of every character.
struct TextObservation {
  struct Character {
    std::size_t begin = 0, end = 0;  // byte range in `text`
    NormalizedRect box;
  };
  std::string text;
  NormalizedRect box;
  std::vector<Character> characters;

  // The box of the characters that a byte range covers; nothing when it covers none.
  std::optional<NormalizedRect> boxFor(std::size_t begin, std::size_t end) const;
};

class TextRecognizer {
 public:
  virtual ~TextRecognizer() = default;
  // Lines in reading order. Throws VisionError when recognition cannot run.
  virtual std::vector<TextObservation> recognize(const Image& image) = 0;
};

// Tesseract through its C++ API, one long-lived engine per thread. Light text on dark or
// coloured backgrounds is read too: regions whose surroundings are dark are inverted before
// recognition, so a white label on a blue button reads like dark text on a light one.
std::shared_ptr<TextRecognizer> makeTesseractRecognizer();

// Every outline of the black lines of an edge map, at every nesting level.
std::vector<PlatformContour> detectContourOutlines(const Image& edgeMap);

}  // namespace quarnel::vision
