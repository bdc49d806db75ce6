#include "app/injection/string_processor.hpp"

#include <random>
#include <regex>

namespace quarnel::injection {

std::string StringProcessor::expandPlaceholders(const std::string& text) {
  static const std::regex placeholder(R"(\[\[(random|randomDigits)\((\d+)\)\]\])");
  static constexpr std::string_view alphanumerics = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static constexpr std::string_view digits = "0123456789";
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::string result;
  auto last = text.cbegin();
  for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it) {
    const auto& match = *it;
    result.append(last, match[0].first);
    auto alphabet = match[1] == "random" ? alphanumerics : digits;
    // A count too large for memory is not a placeholder anyone means; it stays as written.
    std::size_t count = 0;
    try {
      count = std::stoul(match[2].str());
    } catch (const std::exception&) {
      result.append(match[0].first, match[0].second);
      last = match[0].second;
      continue;
    }
    if (count > 100000) {
      result.append(match[0].first, match[0].second);
    } else {
      std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
      for (std::size_t i = 0; i < count; ++i) result += alphabet[pick(generator)];
    }
    last = match[0].second;
  }
  result.append(last, text.cend());
  return result;
}

}  // namespace quarnel::injection
