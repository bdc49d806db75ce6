// The text engine's module, libquarnel_text_engine.so (text_engine.hpp): Tesseract through its
// C++ API. The one place of a program that links Tesseract and its OpenMP runtime.
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/vision/internal/text_engine.hpp"

// GCC's OpenMP runtime, which Tesseract's library runs its parallel regions on (linked by
// name, see CMakeLists.txt): its standard entry point, declared here since clang's own omp.h
// belongs to the other runtime.
extern "C" void omp_set_max_active_levels(int);

namespace quarnel::vision::internal {

namespace {

class TesseractEngine final : public TextEngine {
 public:
  bool open(std::string_view wanted, std::string& error) {
    const auto languages = installedOf(wanted);
    if (api_.Init(nullptr, languages.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
      error = "The English text recognition data could not be loaded; install tesseract-ocr-eng.";
      return false;
    }
    // Its notes on every page (resolution estimates, diacritics) are no one's business.
    api_.SetVariable("debug_file", "/dev/null");
    // The page it reads is dark text on white already: a line it is unsure of (an icon, a
    // cut glyph) read again inverted only costs time.
    api_.SetVariable("tessedit_do_invert", "0");
    return true;
  }

  bool read(const std::uint8_t* gray, int width, int height, int bytesPerRow, Layout layout, Binarising binarising,
            std::vector<EngineWord>& words) override {
    // The engine's network layers run in parallel regions of a fixed team of four with little
    // work each: the team's hand-overs and its threads spinning between regions cost more than
    // they save on one screenshot, and far more on a busy machine (bench/vision_bench.cpp), so
    // the engine runs on the calling thread alone. The team size is fixed in the engine's own
    // code, which a thread count cannot override; no active parallel level makes every region
    // run on the thread that meets it. Only the engine uses this runtime in the process.
    // Measured side by side (bench/vision_bench.cpp, release, 1080 × 2400, a shared machine at a
    // load of about 27 on 8 cores): one bare pass 105 ms on the calling thread, 26.8 s with the
    // team of four; with LLVM's runtime loaded beside GCC's and a load-sized team, 132 ms.
    omp_set_max_active_levels(0);
    // Screens are scattered labels, not pages of prose; a column of short lines is one block, in
    // which a lone "1." or a badge's "3" is a line like any other, not the specks the sparse
    // layout takes them for.
    api_.SetPageSegMode(layout == Layout::column ? tesseract::PSM_SINGLE_BLOCK : tesseract::PSM_SPARSE_TEXT);
    if (binarising == Binarising::beforeEngine) {
      if (!setSplitImage(gray, width, height, bytesPerRow)) return false;
    } else {
      api_.SetImage(gray, width, height, 1, bytesPerRow);
    }
    if (api_.Recognize(nullptr) != 0) return false;
    collect(words);
    api_.Clear();
    return true;
  }

 private:
  // "eng", then those of the wanted languages ("deu+fra") whose data is installed: the engine
  // tries a word that English reads poorly in each of them and keeps the surest reading. Which
  // are installed is asked once for the process, of an engine of English alone; with English
  // alone wanted nothing is asked.
  std::string installedOf(std::string_view wanted) {
    std::string languages = "eng";
    if (wanted.empty()) return languages;
    static std::mutex mutex;
    static std::optional<std::vector<std::string>> installed;
    {
      std::lock_guard lock(mutex);
      if (!installed) {
        tesseract::TessBaseAPI probe;
        installed.emplace();
        if (probe.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) == 0) probe.GetAvailableLanguagesAsVector(&*installed);
      }
    }
    while (!wanted.empty()) {
      const auto plus = wanted.find('+');
      const std::string name(wanted.substr(0, plus));
      if (name != "eng" && std::find(installed->begin(), installed->end(), name) != installed->end())
        languages += "+" + name;
      wanted = plus == std::string_view::npos ? std::string_view() : wanted.substr(plus + 1);
    }
    return languages;
  }

  struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
  };
  using PixPointer = std::unique_ptr<Pix, PixDeleter>;

  // Gives the engine the image split into ink and paper, and the grey image it reads letters
  // from. Given a one-bit image the engine takes it as its split as it is; the image it was
  // given is its input, which the engine's word reader prefers to any other of the page's size,
  // so the grey image put there in its place is the one the letters are read from, as when the
  // engine splits the grey image itself.
  bool setSplitImage(const std::uint8_t* gray, int width, int height, int bytesPerRow) {
    PixPointer ink(inkOf(gray, width, height, bytesPerRow));
    PixPointer grey(pixCreate(width, height, 8));
    if (!ink || !grey) return false;
    // The image library keeps a grey image's bytes in 32-bit words, the first pixel in the
    // highest byte: copied row by row, then each word's bytes turned around.
    l_uint32* lines = pixGetData(grey.get());
    const int wordsPerLine = pixGetWpl(grey.get());
    for (int y = 0; y < height; ++y)
      std::memcpy(lines + static_cast<std::ptrdiff_t>(y) * wordsPerLine, gray + static_cast<std::ptrdiff_t>(y) * bytesPerRow,
                  static_cast<std::size_t>(width));
    pixEndianByteSwap(grey.get());
    api_.SetImage(ink.get());  // the engine keeps its own copy
    api_.SetInputImage(grey.release());  // the engine owns it from here
    return true;
  }

  // The engine's split of a grey image: the threshold that best separates the histogram into
  // two classes (the largest variance between them), the pixels up to it ink when they are
  // fewer than half of the image, the pixels above it otherwise; no ink at all in an image of
  // one grey level. As a one-bit image, ink set.
  static Pix* inkOf(const std::uint8_t* gray, int width, int height, int bytesPerRow) {
    // Counted in four tables, a pixel to each in turn: a page is mostly one grey level, and
    // counts into one table would each wait for the one before to be stored.
    std::array<std::array<std::uint32_t, 256>, 4> counts{};
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* row = gray + static_cast<std::ptrdiff_t>(y) * bytesPerRow;
      int x = 0;
      for (; x + 4 <= width; x += 4) {
        ++counts[0][row[x]];
        ++counts[1][row[x + 1]];
        ++counts[2][row[x + 2]];
        ++counts[3][row[x + 3]];
      }
      for (; x < width; ++x) ++counts[0][row[x]];
    }
    std::array<long, 256> histogram{};
    for (const auto& table : counts)
      for (int level = 0; level < 256; ++level) histogram[level] += table[level];
    long total = 0;
    double totalSum = 0;
    for (int level = 0; level < 256; ++level) {
      total += histogram[level];
      totalSum += static_cast<double>(level) * static_cast<double>(histogram[level]);
    }
    int threshold = -1;
    long below = 0, bestBelow = 0;
    double belowSum = 0, bestSpread = 0;
    for (int level = 0; level < 255; ++level) {
      below += histogram[level];
      belowSum += static_cast<double>(level) * static_cast<double>(histogram[level]);
      if (below == 0) continue;
      const long above = total - below;
      if (above == 0) break;
      const double gap = (totalSum - belowSum) / static_cast<double>(above) - belowSum / static_cast<double>(below);
      // Multiplied in the engine's order, so that two nearly equal spreads compare as they do there.
      const double spread = gap * (gap * static_cast<double>(below) * static_cast<double>(above));
      if (threshold < 0 || spread > bestSpread) threshold = level, bestSpread = spread, bestBelow = below;
    }
    Pix* pix = pixCreate(width, height, 1);  // all paper
    if (!pix || threshold < 0 || bestBelow == 0 || bestBelow == total) return pix;
    const bool darkInk = static_cast<double>(bestBelow) < 0.5 * static_cast<double>(total);
    std::array<std::uint8_t, 256> ink{};
    for (int level = 0; level < 256; ++level) ink[level] = (level <= threshold) == darkInk;
    l_uint32* lines = pixGetData(pix);
    const int wordsPerLine = pixGetWpl(pix);
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* row = gray + static_cast<std::ptrdiff_t>(y) * bytesPerRow;
      l_uint32* line = lines + static_cast<std::ptrdiff_t>(y) * wordsPerLine;
      // The first pixel in the word's highest bit. Whole words in loops of a fixed length,
      // which the compiler unrolls; the rest of the row after them.
      int x = 0;
      for (; x + 32 <= width; x += 32) {
        l_uint32 bits = 0;
        for (int i = 0; i < 32; ++i) bits |= static_cast<l_uint32>(ink[row[x + i]]) << (31 - i);
        line[x / 32] = bits;
      }
      if (x < width) {
        l_uint32 bits = 0;
        for (int i = 0; x + i < width; ++i) bits |= static_cast<l_uint32>(ink[row[x + i]]) << (31 - i);
        line[x / 32] = bits;
      }
    }
    return pix;
  }

  void collect(std::vector<EngineWord>& words) {
    std::unique_ptr<tesseract::ResultIterator> it(api_.GetIterator());
    if (!it) return;
    do {
      EngineWord word;
      word.startsLine = it->IsAtBeginningOf(tesseract::RIL_TEXTLINE);
      if (!it->IsAtBeginningOf(tesseract::RIL_WORD)) {
        words.push_back(std::move(word));
        continue;
      }
      word.endsLine = it->IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_WORD);
      word.confidence = it->Confidence(tesseract::RIL_WORD);
      std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
      word.hasText = text != nullptr;
      if (text) word.text = text.get();
      word.hasBox = it->BoundingBox(tesseract::RIL_WORD, &word.left, &word.top, &word.right, &word.bottom);
      if (word.hasText && word.hasBox && !word.text.empty()) symbolsOf(*it, word.symbols);
      words.push_back(std::move(word));
    } while (it->Next(tesseract::RIL_WORD));
  }

  // The characters of the word the iterator stands on, each with its own box.
  static void symbolsOf(const tesseract::ResultIterator& at, std::vector<EngineWord::Symbol>& symbols) {
    tesseract::ResultIterator symbol(at);
    do {
      std::unique_ptr<char[]> text(symbol.GetUTF8Text(tesseract::RIL_SYMBOL));
      EngineWord::Symbol read;
      if (!text || !symbol.BoundingBox(tesseract::RIL_SYMBOL, &read.left, &read.top, &read.right, &read.bottom)) continue;
      read.length = std::strlen(text.get());
      symbols.push_back(read);
    } while (!symbol.IsAtFinalElement(tesseract::RIL_WORD, tesseract::RIL_SYMBOL) && symbol.Next(tesseract::RIL_SYMBOL));
  }

  tesseract::TessBaseAPI api_;
};

}  // namespace

}  // namespace quarnel::vision::internal

extern "C" quarnel::vision::internal::TextEngine* quarnelOpenTextEngine(const char* languages, std::string* error) {
  auto engine = std::make_unique<quarnel::vision::internal::TesseractEngine>();
  std::string why;
  if (!engine->open(languages ? languages : "", why)) {
    if (error) *error = why;
    return nullptr;
  }
  return engine.release();
}
