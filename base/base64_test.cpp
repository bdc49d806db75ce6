/*
 * Checks the four Base64 functions on fixed pairs, on malformed text and on round trips. The
 * table-driven cases name their text through SCOPED_TRACE, and EXPECT_EQ lets later cases run
 * after one fails.
 */
#include "base/base64.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quarnel::base {
namespace {

TEST(Base64, EncodesBothAlphabetsWithTheirPadding) {
  struct Case { std::string bytes, standard, urlSafe; };
  // Lengths 0 to 4 reach each size of final group; the last row's bytes split into 62, 63, 62, 63,
  // the two values where the alphabets differ.
  for (const auto& c : std::vector<Case>{{"", "", ""},
                                         {"f", "Zg==", "Zg"},
                                         {"fo", "Zm8=", "Zm8"},
                                         {"foo", "Zm9v", "Zm9v"},
                                         {"foob", "Zm9vYg==", "Zm9vYg"},
                                         {std::string("\xfb\xff\xbf", 3), "+/+/", "-_-_"}}) {
    SCOPED_TRACE(c.standard);
    EXPECT_EQ(encodeBase64(c.bytes), c.standard);
    EXPECT_EQ(encodeBase64Url(c.bytes), c.urlSafe);
    EXPECT_EQ(decodeBase64(c.standard), c.bytes);
    EXPECT_EQ(decodeBase64Url(c.urlSafe), c.bytes);
    EXPECT_EQ(decodeBase64Url(c.standard), c.bytes);
  }
}

TEST(Base64, StrictDecodingRefusesWhatIsNotWellFormed) {
  // "Zg==Zg==" has a valid length but still holds "=" inside once its end is stripped; "Zm9-"
  // fails only on its alphabet.
  for (const char* text : {"Zg", "Zg=", "Z===", "Zg==Zg==", "Zm9v\n", "Zm 9v", "Zm9-", "Zm=v", "====", "Z"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(decodeBase64(text), std::nullopt);
  }
}

TEST(Base64, UrlDecodingRefusesStrayCharactersAndImpossibleLengths) {
  // "Zm9vY" is completed to "Zm9vY===", and the "=" left after two are stripped refuses it.
  for (const char* text : {"Z", "Zm9vY", "Zm9v!", "Zm 9v", "Z=", "Zg=A", "Zm9vY==="}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(decodeBase64Url(text), std::nullopt);
  }
}

// Padding is appended to whole groups, so text that already ends in some of its padding reads.
TEST(Base64, UrlDecodingCompletesAPaddingAlreadyBegun) {
  EXPECT_EQ(decodeBase64Url("Zg="), "f");
  EXPECT_EQ(decodeBase64Url("eyJleHAiOjEyfQ="), R"({"exp":12})");
}

TEST(Base64, RoundTripsEveryByteValue) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  // 37 leaves 1 when divided by 3, so successive lengths cycle through the three final-group
  // sizes.
  for (std::size_t length = 0; length <= bytes.size(); length += 37) {
    auto part = bytes.substr(0, length);
    EXPECT_EQ(decodeBase64(encodeBase64(part)), part);
    EXPECT_EQ(decodeBase64Url(encodeBase64Url(part)), part);
  }
}

}  // namespace
}  // namespace quarnel::base
