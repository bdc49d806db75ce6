#include "base/collation.hpp"

#include "base/text.hpp"

#include <cstdint>
#include <memory>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace quarnel::base {

namespace {

// One collator a thread, made once: secondary strength, so accents count and letter case
// does not. None when ICU has no collation data.
const icu::Collator* collator() {
  thread_local const std::unique_ptr<icu::Collator> made = [] {
    // The C locale names no language, and ICU's tailoring for it orders every capital before
    // every small letter: the root order stands in for it.
    icu::Locale locale = icu::Locale::getDefault();
    if (std::string_view(locale.getVariant()) == "POSIX") locale = icu::Locale::getRoot();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> instance(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status)) return std::unique_ptr<icu::Collator>();
    instance->setStrength(icu::Collator::SECONDARY);
    return instance;
  }();
  return made.get();
}

icu::UnicodeString unicode(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

}  // namespace

bool localizedCaseInsensitiveLess(std::string_view a, std::string_view b) {
  if (const auto* rules = collator()) {
    UErrorCode status = U_ZERO_ERROR;
    auto order = rules->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                    icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_SUCCESS(status)) return order == UCOL_LESS;
  }
  // Without the collation: full case folding, then code point order.
  return unicode(a).caseCompare(unicode(b), U_FOLD_CASE_DEFAULT) < 0;
}

std::string userLocaleLanguage() { return icu::Locale::getDefault().getLanguage(); }

bool sameNameInLocale(std::string_view a, std::string_view b, std::string_view language) {
  const auto options = language == "tr" || language == "az" ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT;
  return unicode(nfc(a)).caseCompare(unicode(nfc(b)), options) == 0;
}

bool localizedCaseInsensitiveEqual(std::string_view a, std::string_view b) {
  return sameNameInLocale(a, b, userLocaleLanguage());
}

}  // namespace quarnel::base
