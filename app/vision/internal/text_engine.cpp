/*
 * Loads the recognition module once for the process and makes a new engine from it at each call.
 * The outcome of the load, a function pointer or an error text, is kept in a static that later
 * calls share, while the languages are worked out again from the environment every time. Locale
 * strings are cut down to a language and territory, looked up in a table of the engine's names and
 * joined with "+" for the module.
 */
#include "app/vision/internal/text_engine.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string_view>

#include "app/vision/recognition.hpp"
#include "base/log.hpp"
#include "base/program_module.hpp"

namespace quarnel::vision::internal {

namespace {

constexpr const char* kModuleFile = "libquarnel_text_engine.so";

using OpenFunction = decltype(&quarnelOpenTextEngine);

struct LoadedModule {
  OpenFunction open = nullptr;
  std::string error;
};

LoadedModule loadModule() {
#ifdef QUARNEL_TEXT_ENGINE_MODULE
  const std::string builtAt = QUARNEL_TEXT_ENGINE_MODULE;
#else
  const std::string builtAt;
#endif
  const auto found = base::loadProgramModuleEntry(kModuleFile, builtAt, "quarnelOpenTextEngine");
  LoadedModule loaded;
  if (found.entry) {
    // The type is taken from the header's declaration by decltype, but the lookup by name checks
    // no types: the module must be built against the same declaration.
    loaded.open = reinterpret_cast<OpenFunction>(found.entry);
    return loaded;
  }
  loaded.error = std::string("Text recognition needs ") + kModuleFile +
                 " beside the program, with Tesseract's library installed (libtesseract5)" +
                 found.whyMissing() + ".";
  return loaded;
}

// The engine's names of its language packs (tesseract-ocr-<name>) by the locale's language
// code; a territory that picks the script comes first.
const std::map<std::string_view, std::string_view>& engineLanguageNames() {
  // Keys and values are views of string literals, so they stay valid for the whole run.
  static const std::map<std::string_view, std::string_view> names{
      {"ar", "ara"},      {"bg", "bul"},      {"ca", "cat"}, {"cs", "ces"}, {"da", "dan"}, {"de", "deu"},
      {"el", "ell"},      {"es", "spa"},      {"et", "est"}, {"eu", "eus"}, {"fa", "fas"}, {"fi", "fin"},
      {"fr", "fra"},      {"ga", "gle"},      {"gl", "glg"}, {"he", "heb"}, {"hi", "hin"}, {"hr", "hrv"},
      {"hu", "hun"},      {"id", "ind"},      {"is", "isl"}, {"it", "ita"}, {"ja", "jpn"}, {"ko", "kor"},
      {"lt", "lit"},      {"lv", "lav"},      {"nb", "nor"}, {"nl", "nld"}, {"nn", "nor"}, {"no", "nor"},
      {"pl", "pol"},      {"pt", "por"},      {"ro", "ron"}, {"ru", "rus"}, {"sk", "slk"}, {"sl", "slv"},
      {"sr", "srp"},      {"sv", "swe"},      {"th", "tha"}, {"tr", "tur"}, {"uk", "ukr"}, {"vi", "vie"},
      {"zh", "chi_sim"},  {"zh_TW", "chi_tra"}, {"zh_HK", "chi_tra"},
  };
  return names;
}

void addLocaleLanguage(std::string_view locale, std::vector<std::string>& out) {
  // "de_DE.UTF-8@euro": the language, its territory, the encoding and a variant.
  locale = locale.substr(0, std::min(locale.find('.'), locale.find('@')));
  if (locale.empty() || locale == "C" || locale == "POSIX") return;
  const auto& names = engineLanguageNames();
  // The whole locale is tried before its language alone: "zh_TW" finds chi_tra, while "zh_CN" has
  // no entry of its own and falls back to "zh", chi_sim.
  auto found = names.find(locale);
  if (found == names.end()) found = names.find(locale.substr(0, locale.find('_')));
  if (found == names.end()) return;
  const std::string name(found->second);
  // Different locales can share a name, as "nb" and "nn" both give nor, so the check is on the
  // name and not on the locale.
  if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
}

}  // namespace

std::vector<std::string> localeTextLanguages(const char* language, const char* lang) {
  std::vector<std::string> out;
  std::string_view list = language ? language : "";
  while (!list.empty()) {
    const auto colon = list.find(':');
    // For the last item colon is npos and the whole rest is taken. An empty item, as in "de::fr",
    // is skipped by addLocaleLanguage.
    addLocaleLanguage(list.substr(0, colon), out);
    list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
  }
  if (lang) addLocaleLanguage(lang, out);
  return out;
}

std::unique_ptr<TextEngine> openTextEngine() {
  // Initialising a local static runs once even when threads race here. A failed load is kept too:
  // later calls throw the same error without trying again.
  static const LoadedModule module = [] {
    LoadedModule loaded = loadModule();
    if (!loaded.open) base::log(base::LogLevel::error, base::LogTag::OCR, "TextEngine", loaded.error);  // once, not at every read
    return loaded;
  }();
  if (!module.open) throw VisionError("TextRecognitionError", module.error);
  // Read at every engine, not once: each thread's engine follows the locale it is made under.
  std::string languages;
  for (const auto& name : localeTextLanguages(std::getenv("LANGUAGE"), std::getenv("LANG")))
    languages += (languages.empty() ? "" : "+") + name;
  std::string error;
  std::unique_ptr<TextEngine> engine(module.open(languages.c_str(), &error));
  // On a null engine the module's own reason, written to error, becomes the exception's text.
  if (!engine) throw VisionError("TextRecognitionError", error);
  return engine;
}

}  // namespace quarnel::vision::internal
