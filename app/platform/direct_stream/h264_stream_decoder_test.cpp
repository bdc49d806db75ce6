#include "app/platform/direct_stream/h264_stream_decoder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "testing/h264/h264_fixture.hpp"

namespace quarnel::platform::direct_stream {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace h264 = quarnel::testing::h264;

// Collects what a decoder reports; the decoder calls it on its own queue.
struct Outputs {
  std::mutex mutex;
  std::vector<PixelBufferRef> frames;
  std::vector<std::string> failures;

  H264StreamDecoder makeDecoder() {
    return H264StreamDecoder(
        [this](PixelBufferRef frame) {
          std::lock_guard lock(mutex);
          frames.push_back(std::move(frame));
        },
        [this](const std::string& text) {
          std::lock_guard lock(mutex);
          failures.push_back(text);
        });
  }
};

const Bytes accessUnitDelimiter = {0x00, 0x00, 0x00, 0x01, 0x09, 0xF0};

std::vector<std::size_t> startCodePositions(const Bytes& stream) {
  std::vector<std::size_t> positions;
  for (std::size_t k = 0; k + 2 < stream.size(); ++k) {
    if (stream[k] == 0 && stream[k + 1] == 0 && stream[k + 2] == 1) positions.push_back(k);
  }
  return positions;
}

// A slice that starts a picture (the stream's first IDR slice) with its start code.
Bytes firstSliceOfAPicture(const Bytes& stream) {
  const auto positions = startCodePositions(stream);
  for (std::size_t i = 0; i + 1 < positions.size(); ++i) {
    if ((stream[positions[i] + 3] & 0x1F) == 5) {
      return Bytes(stream.begin() + static_cast<std::ptrdiff_t>(positions[i]),
                   stream.begin() + static_cast<std::ptrdiff_t>(positions[i + 1]));
    }
  }
  return {};
}

void feedInChunks(H264StreamDecoder& decoder, const Bytes& stream, std::vector<std::size_t> cuts) {
  std::size_t from = 0;
  cuts.push_back(stream.size());
  for (auto cut : cuts) {
    decoder.feed(std::span(stream).subspan(from, cut - from));
    from = cut;
  }
}

struct Fixture {
  const char* name;
  std::vector<h264::EncodeOptions> segments;  // concatenated; a new size changes the SPS
  bool feedEveryByteAlone = false;
};

class H264StreamDecoderFixtureTest : public ::testing::TestWithParam<Fixture> {};

TEST_P(H264StreamDecoderFixtureTest, DecodesEveryPictureForEverySplitOfTheStream) {
  Bytes stream;
  std::vector<h264::SourcePicture> pictures;
  for (const auto& options : GetParam().segments) {
    auto encoded = h264::encodeStream(options);
    stream.insert(stream.end(), encoded.annexB.begin(), encoded.annexB.end());
    for (auto& picture : encoded.pictures) pictures.push_back(std::move(picture));
  }

  // Splits: none, every byte alone (for one stream: it is slow), and each way of cutting the first start codes (through
  // the parameter sets, the first slices and, with several slices, a slice boundary). The
  // scanner's own tests cover every split of a stream exhaustively.
  std::vector<std::vector<std::size_t>> splits = {{}};
  if (GetParam().feedEveryByteAlone) {
    std::vector<std::size_t> everyByte;
    for (std::size_t i = 1; i < stream.size(); ++i) everyByte.push_back(i);
    splits.push_back(everyByte);
  }
  const auto positions = startCodePositions(stream);
  for (std::size_t i = 1; i < std::min<std::size_t>(positions.size(), 7); ++i) {
    for (std::size_t offset = 1; offset <= 3; ++offset) splits.push_back({positions[i] + offset});
  }

  for (const auto& cuts : splits) {
    Outputs outputs;
    auto decoder = outputs.makeDecoder();
    feedInChunks(decoder, stream, cuts);
    decoder.waitUntilIdle();
    {
      // The last picture waits: its last unit until another start code arrives, and the
      // picture until the first slice of another picture closes it.
      std::lock_guard lock(outputs.mutex);
      ASSERT_LT(outputs.frames.size(), pictures.size())
          << GetParam().name << " cut at " << (cuts.empty() ? 0 : cuts.front());
    }
    decoder.feed(firstSliceOfAPicture(stream));
    decoder.feed(accessUnitDelimiter);
    decoder.waitUntilIdle();
    std::lock_guard lock(outputs.mutex);
    ASSERT_EQ(outputs.frames.size(), pictures.size());
    EXPECT_TRUE(outputs.failures.empty());
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      const auto& frame = *outputs.frames[i];
      ASSERT_EQ(frame.width, pictures[i].width);
      ASSERT_EQ(frame.height, pictures[i].height);
      ASSERT_LT(h264::meanAbsoluteDifference(frame.bgra, pictures[i].bgra), 6.0)
          << GetParam().name << " picture " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, H264StreamDecoderFixtureTest,
    ::testing::Values(
        Fixture{"one slice", {{.width = 64, .height = 48, .frameCount = 5}}},
        Fixture{"four slices per picture",
                {{.width = 64, .height = 64, .frameCount = 5, .slicesPerPicture = 4}},
                true},
        Fixture{"parameter sets repeated before each IDR",
                {{.width = 48, .height = 32, .frameCount = 6, .keyframeInterval = 2}}},
        Fixture{"changed SPS mid-stream",
                {{.width = 64, .height = 48, .frameCount = 3},
                 {.width = 96, .height = 64, .frameCount = 3, .firstPicture = 3}}}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (auto& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

// The NAL unit (without its start code) of the first unit of the given type.
Bytes firstUnitOfType(const Bytes& stream, int type) {
  const auto positions = startCodePositions(stream);
  for (std::size_t i = 0; i + 1 < positions.size(); ++i) {
    if ((stream[positions[i] + 3] & 0x1F) == type) {
      return Bytes(stream.begin() + static_cast<std::ptrdiff_t>(positions[i] + 3),
                   stream.begin() + static_cast<std::ptrdiff_t>(positions[i + 1]));
    }
  }
  return {};
}

struct ProfileCase {
  const char* name;
  h264::EncoderTools tools;
  int profileIdc;  // 66 Baseline, 77 Main, 100 High
  bool cabac;
};

class H264StreamDecoderProfileTest : public ::testing::TestWithParam<ProfileCase> {};

// Phones' hardware encoders send Baseline, Main or High, 8-bit 4:2:0, progressive, with either
// entropy coder; each is decoded picture for picture, P pictures over several references too.
TEST_P(H264StreamDecoderProfileTest, DecodesTheProfilesDevicesSend) {
  const auto& profile = GetParam();
  const auto encoded = h264::encodeStream(
      {.width = 96, .height = 64, .frameCount = 8, .slicesPerPicture = 2, .keyframeInterval = 4, .tools = profile.tools});
  // The fixture made what the case names: profile_idc follows the SPS header byte, and the
  // PPS's third bit (after two one-bit Exp-Golomb zeros, its and its SPS's ids) is the entropy coder.
  const Bytes sps = firstUnitOfType(encoded.annexB, 7);
  const Bytes pps = firstUnitOfType(encoded.annexB, 8);
  ASSERT_GE(sps.size(), 2u);
  ASSERT_GE(pps.size(), 2u);
  ASSERT_EQ(sps[1], profile.profileIdc);
  ASSERT_EQ((pps[1] & 0xE0) == 0xE0, profile.cabac);

  Outputs outputs;
  auto decoder = outputs.makeDecoder();
  decoder.feed(encoded.annexB);
  decoder.feed(firstSliceOfAPicture(encoded.annexB));
  decoder.feed(accessUnitDelimiter);
  decoder.waitUntilIdle();
  std::lock_guard lock(outputs.mutex);
  EXPECT_TRUE(outputs.failures.empty());
  ASSERT_EQ(outputs.frames.size(), encoded.pictures.size());
  for (std::size_t i = 0; i < encoded.pictures.size(); ++i) {
    ASSERT_EQ(outputs.frames[i]->width, 96);
    ASSERT_EQ(outputs.frames[i]->height, 64);
    EXPECT_LT(h264::meanAbsoluteDifference(outputs.frames[i]->bgra, encoded.pictures[i].bgra), 6.0)
        << profile.name << " picture " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, H264StreamDecoderProfileTest,
    ::testing::Values(ProfileCase{"constrained_baseline", {}, 66, false},
                      ProfileCase{"main_cavlc", {"main", "cabac=0:ref=3:weightp=2"}, 77, false},
                      ProfileCase{"main_cabac", {"main", "cabac=1:ref=3:weightp=2"}, 77, true},
                      ProfileCase{"high_cavlc", {"high", "cabac=0:8x8dct=1"}, 100, false},
                      ProfileCase{"high_cabac", {"high", "cabac=1:8x8dct=1:ref=3:weightp=2"}, 100, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The colours come out as FFmpeg's conversion gave them: limited-range BT.601, the matrix the
// test encoder converts with. Full range or another matrix moves these by 10 or more.
TEST(H264StreamDecoderTest, DecodesKnownColoursToTheirBgraValues) {
  struct Colour {
    std::uint8_t b, g, r;
  };
  const std::vector<Colour> colours = {{0, 0, 0},     {255, 255, 255}, {0, 0, 255},  {0, 255, 0},
                                       {255, 0, 0},   {128, 128, 128}, {40, 160, 220}, {200, 60, 90}};
  for (const auto& colour : colours) {
    h264::SourcePicture picture{32, 32, {}};
    for (int i = 0; i < 32 * 32; ++i) picture.bgra.insert(picture.bgra.end(), {colour.b, colour.g, colour.r, 255});
    h264::StreamEncoder encoder(32, 32);
    Bytes stream = encoder.encode(picture);
    const auto rest = encoder.finish();
    stream.insert(stream.end(), rest.begin(), rest.end());
    Outputs outputs;
    auto decoder = outputs.makeDecoder();
    // The stream twice: the second one's slice closes the first picture.
    decoder.feed(stream);
    decoder.feed(accessUnitDelimiter);
    decoder.feed(stream);
    decoder.feed(accessUnitDelimiter);
    decoder.waitUntilIdle();
    std::lock_guard lock(outputs.mutex);
    ASSERT_EQ(outputs.frames.size(), 1u);
    const auto& bgra = outputs.frames[0]->bgra;
    const std::size_t centre = (16 * 32 + 16) * 4;
    const std::string what = "colour " + std::to_string(colour.b) + "," + std::to_string(colour.g) + "," +
                             std::to_string(colour.r);
    EXPECT_NEAR(bgra[centre + 0], colour.b, 3) << what;
    EXPECT_NEAR(bgra[centre + 1], colour.g, 3) << what;
    EXPECT_NEAR(bgra[centre + 2], colour.r, 3) << what;
    EXPECT_EQ(bgra[centre + 3], 255) << what;
  }
}

// A sequence parameter set no decoder takes (its id, an Exp-Golomb number, far above 31): one
// failure, nothing decoded, and the stream after it ignored.
TEST(H264StreamDecoderTest, ReportsRejectedParameterSetsOnce) {
  const auto encoded = h264::encodeStream({.width = 64, .height = 48, .frameCount = 2});
  Outputs outputs;
  auto decoder = outputs.makeDecoder();
  decoder.feed(Bytes{0x00, 0x00, 0x00, 0x01, 0x67, 0x42, 0xC0, 0x1E, 0x00, 0x01, 0xFF, 0xFF, 0xFF});
  decoder.feed(Bytes{0x00, 0x00, 0x00, 0x01});
  decoder.feed(firstUnitOfType(encoded.annexB, 8));
  decoder.feed(encoded.annexB);
  decoder.feed(accessUnitDelimiter);
  decoder.waitUntilIdle();
  std::lock_guard lock(outputs.mutex);
  ASSERT_EQ(outputs.failures.size(), 1u);
  EXPECT_THAT(outputs.failures[0], ::testing::StartsWith("CMVideoFormatDescription creation failed ("));
  EXPECT_TRUE(outputs.frames.empty());
}

// The parameter sets of a valid stream, then slices of noise that no decoder accepts.
Bytes parameterSets(const Bytes& stream) {
  const auto positions = startCodePositions(stream);
  Bytes head;
  for (std::size_t i = 0; i + 1 < positions.size(); ++i) {
    const auto type = stream[positions[i] + 3] & 0x1F;
    if (type == 7 || type == 8) {
      head.insert(head.end(), stream.begin() + static_cast<std::ptrdiff_t>(positions[i]),
                  stream.begin() + static_cast<std::ptrdiff_t>(positions[i + 1]));
    }
  }
  return head;
}

Bytes corruptSlices(int count, std::uint32_t seed) {
  std::mt19937 random(seed);
  Bytes slices;
  for (int i = 0; i < count; ++i) {
    slices.insert(slices.end(), {0x00, 0x00, 0x01, 0x65, 0x80});
    for (int b = 0; b < 60; ++b) slices.push_back(static_cast<std::uint8_t>(random() | 0x01));
  }
  return slices;
}

TEST(H264StreamDecoderTest, ReportsOnePersistentFailureAfterThirtyFailedDecodes) {
  const auto encoded = h264::encodeStream({.width = 64, .height = 48, .frameCount = 2});
  Outputs outputs;
  auto decoder = outputs.makeDecoder();
  decoder.feed(parameterSets(encoded.annexB));
  decoder.feed(corruptSlices(45, 7));
  decoder.feed(accessUnitDelimiter);
  decoder.waitUntilIdle();
  // Input after the failure is ignored.
  decoder.feed(encoded.annexB);
  decoder.feed(accessUnitDelimiter);
  decoder.waitUntilIdle();
  std::lock_guard lock(outputs.mutex);
  ASSERT_EQ(outputs.failures.size(), 1u);
  EXPECT_THAT(outputs.failures[0], ::testing::StartsWith("H264 decode failing persistently ("));
  EXPECT_TRUE(outputs.frames.empty());
}

TEST(H264StreamDecoderTest, ADecodedFrameBetweenFailuresStartsTheCountAgain) {
  const auto encoded = h264::encodeStream({.width = 64, .height = 48, .frameCount = 1});
  Outputs outputs;
  auto decoder = outputs.makeDecoder();
  decoder.feed(corruptSlices(3, 1));  // before any parameter set: assembled, then dropped
  decoder.feed(encoded.annexB);
  decoder.feed(corruptSlices(25, 2));
  decoder.feed(encoded.annexB);
  decoder.feed(corruptSlices(25, 3));
  decoder.feed(accessUnitDelimiter);
  decoder.waitUntilIdle();
  std::lock_guard lock(outputs.mutex);
  EXPECT_TRUE(outputs.failures.empty());
  EXPECT_EQ(outputs.frames.size(), 2u);
}

TEST(H264StreamDecoderTest, DeliversNothingAfterInvalidate) {
  const auto encoded = h264::encodeStream({.width = 64, .height = 48, .frameCount = 3});
  Outputs outputs;
  auto decoder = outputs.makeDecoder();
  decoder.feed(std::span(encoded.annexB).first(encoded.annexB.size() / 2));
  decoder.waitUntilIdle();
  std::size_t framesBefore = 0;
  {
    std::lock_guard lock(outputs.mutex);
    framesBefore = outputs.frames.size();
  }
  decoder.invalidate();
  decoder.feed(std::span(encoded.annexB).subspan(encoded.annexB.size() / 2));
  decoder.feed(corruptSlices(40, 4));
  decoder.feed(accessUnitDelimiter);
  decoder.waitUntilIdle();
  std::lock_guard lock(outputs.mutex);
  EXPECT_TRUE(outputs.failures.empty());
  EXPECT_EQ(outputs.frames.size(), framesBefore);
}

TEST(TransportPayloadCounterTest, CountsIncrementsFromSeveralThreads) {
  TransportPayloadCounter counter;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) counter.increment();
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter.count(), 4000);
}

}  // namespace
}  // namespace quarnel::platform::direct_stream
