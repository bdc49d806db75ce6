#include "base/sha256.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quarnel::base {
namespace {

// The published test vectors (FIPS 180-2's examples), the empty text and one longer than a
// block, whole and handed in pieces that cross the 64-byte blocks unevenly.
TEST(Sha256, DigestsThePublishedVectorsWholeAndInPieces) {
  struct Case {
    std::string text;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sha256Hex(c.text), c.digest) << c.text.size() << " bytes";
    Sha256 pieces;
    for (std::size_t at = 0, step = 1; at < c.text.size(); at += step, step = step * 3 % 97 + 1)
      pieces.update(std::string_view(c.text).substr(at, step));
    EXPECT_EQ(pieces.hexDigest(), c.digest) << c.text.size() << " bytes in pieces";
  }
}

}  // namespace
}  // namespace quarnel::base
