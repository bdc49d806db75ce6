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
  // Makes ready on the calling thread what its first recognize needs (the engine and its
  // language data), so that the first screen of a run does not pay for it; false when that
  // failed. Never throws: what failed here fails again, with its message, at recognize.
  virtual bool prepare() { return true; }
};

// Tesseract through its C++ API, one long-lived engine per thread, on the calling thread alone.
// Before its one pass over the screenshot every text region is found (the morphological
// gradient closed along the line) and redrawn on a white page as black text at full contrast,
// whatever its colours: white labels on coloured badges and buttons, grey text on light
// backgrounds and labels inside outlined controls read like dark text on paper, and frames,
// rules and pictures, which are no text regions, are left out.
//
// Why this road, measured with bench/ocr_quality.sh (12 screens of three packaged web apps at
// 1080 × 2400, density 2.625; 651 visible words; release build, this machine under load):
//
//   word recall by category         one global pass   regions normalised   the mends below   frames' edges
//   dark on light                        99.4 %            99.1 %             99.1 %           99.4 %
//   light on dark/colour                 23.4 %            97.9 %             95.7 %           95.7 %
//   grey on light                        87.5 %            90.8 %             95.8 %           95.9 %
//   inside outlined controls             11.1 %           100.0 %            100.0 %          100.0 %
//   large bold                           60.0 %            73.3 %             93.3 %          100.0 %
//   small/monospaced                     95.8 %            93.7 %             96.4 %          100.0 %
//   field values                         75.0 %           100.0 %            100.0 %          100.0 %
//   overall                              87.6 %            96.0 %             97.7 %           98.6 %
//   precision                            94.3 %            97.7 %             99.4 %           99.4 %
//   against one plain pass               1.10 ×            1.15 ×             1.32 ×           1.00 ×
//
// (The last column with its neighbour measured again in one session at a load of about 30 on 8
// cores: 1.02 × and 1.00 × against the plain pass, the same per-screen spread, 0.65–1.50 × and
// 0.69–1.43 ×; in bench/vision_bench the frames' edges cost 2–3 ms of processor time a screen,
// within the noise of that load.)
//
// (The first column was measured on 639 words before the ground truth took words broken across
// lines piece by piece and stopped counting words cut by a field's or the screen's edge; it also
// ran the engine's team of four threads on a second OpenMP runtime.)
//
// The mends: a line struck through or under a region's words is taken out where no letter's
// stroke crosses it (done items read as words again); a large bold letter standing apart (its
// outline is as sparse as a frame's, but its middle is ink) is drawn on the page around it; a
// mark too small for a label (the dot of an i) takes the page's polarity; ink that reaches a
// light-on-dark region's border (the page around a rounded badge) is not drawn, so badges do
// not read as brackets; a word touching the image's edge is cut and left out; a line of nothing
// but v is a disclosure chevron; a large title drawn over the line below it (a collapsing header
// mid-way) keeps its thick strokes on the page, and the line, drawn without them, is read on its
// own (one more engine call on a strip, only where a title overlaps a line); and a part of the
// mask dropped as a frame or as too tall for a line loses its straight edges (runs of 120 edge
// pixels), and what is left of it that is the dense shape of a line is a region of its own,
// drawn over its whole box: a title scrolled over a card's edge, and the wrapped pieces of a line
// of code at the very edge of its dark block. Left: the line's letters a title's strokes cut
// (the m of "Upcoming", the top of "Flight" under "Trips") often still defeat it.
//
// Measured again on 19 screens of five packaged web apps (1,085 words; the two added are an API
// reference renderer and a front-end toolkit's dashboard, with version pills, grey lines under
// titles, a tab strip under a dropdown and field values), the benchmark now cutting the words it
// reads where the ground truth cuts them ("limit=20" is the truth's "limit" and "20"): a mark
// standing apart before a line's label (the connector before a schema's field, read "a", "4",
// "Ht") is left out when the engine is unsure of it, is smaller than the label's letters and
// stands further from it than its own height. Recall stays 98.5 %; precision goes from 98.5 %
// to 99.1 %, on the API reference from 95.7 % to 98.0 %; time within the noise of the load.
// Left: "at a" at a line's end read as "ata", and light green code on a dark block ("puppy").
//
// The screens are drawn with the set-up's fonts (bench/ocr_quality.sh pins them). With the
// machine's fonts once ImageMagick is installed (134 faces, Noto Sans Mono for monospace, which
// wraps the API pages' code samples differently) small/monospaced was 82.9–84.8 % before the
// frames' edges were taken out (the pieces of a wrapped line of code at the very edge of its dark
// block: "6", "12", "17T14", "25", joined to the block's edge), overall 95.4–95.7 %; with them
// taken out 100.0 %, overall 98.6 %, precision 99.4 %, the other categories as in the table.
//
// The text regions are the parts of the closed edge mask, found by tracing their outlines
// rather than by labelling every pixel: on a 1080 × 2400 screen the labelling took 15 ms with
// OpenCV's team of threads (30 ms on one), the tracing 1 ms, for the same regions and the same
// table above.
//
// One pass over the normalised page costs what a plain pass costs (the page is mostly white),
// where recognising each region on its own at its own scale would cost one engine call per
// label. Tried and dropped: joining the dots of i and j to their letters (a field's thick frame
// then joins its value, which is lost), and erasing every rule and frame from the page (strokes
// of struck-through and framed text went with them; the strike-line mend keeps the crossings;
// only the parts dropped as frames lose their edges now, and pieces of them as narrow as a
// rounded side or as sparse as a corner are left out).
//
// Also tried and dropped: reading the page in two or three bands at once, cut in white runs
// between lines, one engine per band on threads of their own. The tile grid of a phone screen
// then took about the time of one plain pass, but the engine sizes what it takes for noise and
// for a line by the letters of the whole image it is given: a band holding a large title lost
// the small line of code below it (the hard-labels case of vision_service_test), and a double
// chevron beside the todo list read as "vM" (one more extra word of 647 in bench/ocr_quality.sh).
// Giving every band the whole page's resolution mended the title's chevron ("vr Trips"), not
// those two.
//
// Measured on screens of five more packaged apps nobody had tuned on (bench/ocr_quality.sh
// unseen: 31 screens, 1,856 words; a component toolkit's test pages, a JSON editor, a code
// editor with its settings and key bindings, a slide deck in its phone scroll view, an admin
// dashboard), where 95.2 % was read: two mends, general to any screen. The dot of an i or a j at
// body sizes stands further above its stem than the line's joining reaches and is too small for
// a region: it was left off the page, and "eiusmod" read "elusmod". Such a speck is drawn with the
// region it stands over, in that region's colours. And the engine's layout of a whole screen
// takes a lone short label for a speck and reads nothing there (a table row's "1.", a badge's
// count, a gutter's line numbers): the regions read nothing in, of a line's height, are cut from
// the screenshot with a margin, stacked in one column (a repeated icon once), normalised like a
// screen and read as one block, where every line is read however short; what a lone shape reads
// as there (a chevron's "Vv", a checkbox's "O", an icon's stroke as one small letter) is left
// out. Unseen screens 95.2 % → 97.7 % (uikit 96.1 → 99.1 %, the dashboard 92.4 → 95.5 %, the
// code editor 93.9 → 97.5 %), precision 92.2 → 92.5 %, time 0.98 → 1.02–1.06 × one plain pass;
// the benchmark's own screens 98.7 → 99.1 %, precision 99.2 → 98.8 %, time 1.04 → 1.09 × (the
// column costs 0–25 ms a screen, most where a list repeats chevrons that differ by their row's
// colour). Left: a count badge drawn over its icon is one region with it ("28" for a bubble
// with a "3"), and the short values of small fields ("4", "80").
std::shared_ptr<TextRecognizer> makeTesseractRecognizer();

// Every outline of the black lines of an edge map, at every nesting level.
std::vector<PlatformContour> detectContourOutlines(const Image& edgeMap);

}  // namespace quarnel::vision
