// The text-recognition engine (Tesseract) behind a small interface. The engine's calls live in a
// module of their own (libquarnel_text_engine.so), loaded the first time text is read: Tesseract
// and its image library bring about thirty shared libraries that a program's start does not
// need (bench/ui_bench.cpp times the start). The reading rules (which words count, how lines
// and boxes are made) stay in recognition.cpp; the module only runs the engine and reports what
// it read, in the image's pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quarnel::vision::internal {

// One element of the engine's word iterator, in reading order.
struct EngineWord {
  struct Symbol {
    std::size_t length = 0;  // bytes of its UTF-8 text
    int left = 0, top = 0, right = 0, bottom = 0;
  };
  bool startsLine = false;    // the first word of a text line
  bool endsLine = false;      // the last word of its text line
  bool hasText = false;       // the engine gave it a text (it may still be empty)
  bool hasBox = false;        // the engine gave it a box
  std::string text;
  float confidence = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
  std::vector<Symbol> symbols;  // only those with a text and a box
};

// How the engine finds the lines of an image: labels scattered anywhere (a screen), or one
// column of lines, each read whole however short (regions read again apart, one under another).
enum class Layout { scattered, column };

// Who splits an image into ink and paper before its lines are found: the engine itself, or the
// module, the same split (one threshold for the whole image from its histogram, by the engine's
// own rule) computed before the engine sees the image. The engine counts and compares its pixels
// one by one through its image library's accessors: about a fifth of a pass on a 1080 × 2400
// screen (bench/vision_bench.cpp), where the module's loops take a few milliseconds. The engine
// still reads the words' letters from the grey image in both.
enum class Binarising { byEngine, beforeEngine };

class TextEngine {
 public:
  virtual ~TextEngine() = default;
  // Reads an 8-bit grey image and reports every element of the word iterator; false when the
  // engine failed on it. The engine's parallel regions run on the calling thread alone.
  virtual bool read(const std::uint8_t* gray, int width, int height, int bytesPerRow, Layout layout,
                    Binarising binarising, std::vector<EngineWord>& words) = 0;
};

// The engine's names of the languages the user's locale asks for besides English, from the
// values of LANGUAGE (a colon-separated list, "de_DE:fr") and LANG ("de_DE.UTF-8"), in that
// order, each once: "deu", "fra". English, the C and POSIX locales and languages the engine has
// no name for give none.
std::vector<std::string> localeTextLanguages(const char* language, const char* lang);

// A new engine, for the calling thread alone (an engine is not safe to share between threads),
// reading English and the locale's languages (localeTextLanguages of the environment) whose
// data is installed. Loads the module at the first call from any thread; when the module or the
// engine's English data cannot be loaded, throws VisionError saying what to install.
std::unique_ptr<TextEngine> openTextEngine();

}  // namespace quarnel::vision::internal

// The module's one entry, resolved by name: a new engine, owned by the caller, reading English
// and those of `languages` (engine names joined by "+", "deu+fra"; empty for English alone)
// whose data is installed, or nothing with why in `error` (the English data could not be loaded).
extern "C" quarnel::vision::internal::TextEngine* quarnelOpenTextEngine(const char* languages, std::string* error);
