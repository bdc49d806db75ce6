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

// Tesseract through its C++ API, one long-lived engine per thread, on the calling thread alone.
// Before its one pass over the screenshot every text region is found (the morphological
// gradient closed along the line) and redrawn on a white page as black text at full contrast,
// whatever its colours: white labels on coloured badges and buttons, grey text on light
// backgrounds and labels inside outlined controls read like dark text on paper, and frames,
// rules and pictures, which are no text regions, are left out.
//
// Why this road, measured with bench/ocr_quality.sh (12 screens of three packaged web apps at
// 1080 × 2400, density 2.625; 639 visible words; release build, this machine under load):
//
//   word recall by category         one global pass   regions normalised
//   dark on light                        99.4 %            99.1 %
//   light on dark/colour                 23.4 %            97.9 %
//   grey on light                        87.5 %            90.8 %
//   inside outlined controls             11.1 %           100.0 %
//   large bold                           60.0 %            73.3 %
//   small/monospaced                     95.8 %            98.9 %
//   field values                         75.0 %            87.5 %
//   overall                              87.6 %            96.2 %
//   precision                            94.3 %            95.1 %
//   time per screen (mean of medians)     756 ms            393 ms
//   against one plain pass               1.10 ×            1.03 ×
//
// (The first column also ran the engine's team of four threads on a second OpenMP runtime;
// the plain pass took 686 ms there, 381 ms on the calling thread alone.)
//
// One pass over the normalised page costs what a plain pass costs (the page is mostly white),
// where recognising each region on its own at its own scale would cost one engine call per
// label. Tried and dropped: joining the dots of i and j to their letters (a field's thick frame
// then joins its value, which is lost), and erasing rules and frames from the page (strokes of
// struck-through and framed text went with them).
std::shared_ptr<TextRecognizer> makeTesseractRecognizer();

// Every outline of the black lines of an edge map, at every nesting level.
std::vector<PlatformContour> detectContourOutlines(const Image& edgeMap);

}  // namespace quarnel::vision
