// The recorder's MPEG-4 files read back by independent readers: ffprobe's figures, every frame
// decoded by ffmpeg and, where GStreamer's tools are installed, played through its MPEG-4
// demuxer (the one Qt Multimedia plays recordings with); the colours ffmpeg decodes against
// those of FFmpeg's own conversion; and readVideoFileInfo against ffprobe.
#include "app/capture/mp4_writer.hpp"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/capture/streaming_video_encoder.hpp"
#include "app/capture/testing/capture_fixtures.hpp"
#include "app/capture/video_file_info.hpp"

namespace quarnel::capture {
namespace {

namespace fs = std::filesystem;
using testing::solidFrame;
using testing::TemporaryFolder;

// The shell's `command -v` exits with 0 only when it can resolve the name, so a missing tool skips
// a test rather than failing it.
bool programInstalled(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// `status` stays -1 when no pipe could be opened. Otherwise it is pclose's raw wait status: 0 is a
// clean exit, but an exit code of 1 reads 256 on Linux, so compare it with 0 only.
struct ReaderOutput {
  int status = -1;
  std::string text;  // standard output and error together
};

ReaderOutput runReader(const std::string& command) {
  ReaderOutput output;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return output;
  // Read to the end before pclose: a reader with much to say would otherwise block on a full pipe
  // or be cut off while still writing.
  std::array<char, 4096> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) output.text.append(buffer.data(), n);
  output.status = ::pclose(pipe);
  return output;
}

// Keeps spaces and shell characters in a path literal. The path itself must hold no single quote,
// which would end the quoting.
std::string shellQuoted(const fs::path& file) { return "'" + file.string() + "'"; }

// ffprobe's key=value lines for the first video stream, every frame decoded to count them.
std::map<std::string, std::string> ffprobeFields(const fs::path& file) {
  // `nb_frames` is what the file's index claims, while `-count_frames` fills `nb_read_frames` with
  // what really decoded. `nw=1` drops the section wrappers, leaving bare lines such as
  // "width=360".
  const auto out = runReader("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                       "stream=codec_name,profile,width,height,nb_frames,nb_read_frames,duration,color_space,"
                       "color_range,pix_fmt -of default=nw=1 " +
                       shellQuoted(file));
  std::map<std::string, std::string> fields;
  std::istringstream lines(out.text);
  // Lines without an equals sign are passed over. A field ffprobe did not print is later read
  // through operator[] as an empty string, so its comparison fails instead of throwing.
  for (std::string line; std::getline(lines, line);)
    if (auto equals = line.find('='); equals != std::string::npos) fields[line.substr(0, equals)] = line.substr(equals + 1);
  return fields;
}

void appendUnshed(StreamingVideoEncoder& encoder, StreamingVideoEncoder::Frame frame) {
  // Every frame is written: a loaded machine must not turn these cases into shedding.
  while (encoder.inFlightFrames() >= StreamingVideoEncoder::kMaxFramesInFlight) std::this_thread::yield();
  // Only the calling thread adds frames and the queue only takes them away, so the room found by
  // the wait is still there when appendFrame checks the same limit.
  encoder.appendFrame(std::move(frame));
}

TEST(Mp4Writer, RecordingsPlayInIndependentReadersWithTheirSizeFramesAndDuration) {
  if (!programInstalled("ffprobe") || !programInstalled("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  const bool haveGstreamer = programInstalled("gst-launch-1.0");
  // Each `record` finalizes the encoder itself, because the file is read while the encoder is
  // still alive and has no index before that. `duration` is `frames` divided by the 25 slots a
  // second.
  struct Case {
    const char* what;
    std::function<void(StreamingVideoEncoder&)> record;
    int width, height;
    int frames;
    double duration;
  };
  const Case cases[] = {
      {"steady frames at the first frame's odd size, rounded down",
       [](StreamingVideoEncoder& encoder) {
         // The encoder clears the lowest bit of each side, so 361 x 641 becomes 360 x 640. The
         // first channel climbs from 0 to 232, so successive pictures differ; 30 frames / 25 = 1.2
         // s.
         for (int i = 0; i < 30; ++i) appendUnshed(encoder, solidFrame(361, 641, {double(i * 8), 80, 120, 255}));
         encoder.finalize();
       },
       360, 640, 30, 1.2},
      {"gap frames, then live frames after them",
       [&](StreamingVideoEncoder& encoder) {
         // Gap frames are accepted only before any live frame has taken a slot, so they come
         // first. They fill slots 0 to 14 and the live frames take 15 and 16: 17 frames, 0.68 s.
         encoder.appendGapFrames({{solidFrame(64, 48), 10}, {solidFrame(64, 48, {0, 0, 255, 255}), 5}});
         appendUnshed(encoder, solidFrame(64, 48));
         appendUnshed(encoder, solidFrame(64, 48));
         encoder.finalize();
       },
       64, 48, 17, 0.68},
      {"the first frame's size, frames of other shapes scaled to fill it",
       [](StreamingVideoEncoder& encoder) {
         // This frame fixes the video at 120 x 260. The next two are larger on both sides and are
         // shrunk by area averaging; the 33 x 17 one is enlarged linearly.
         appendUnshed(encoder, solidFrame(120, 260));
         appendUnshed(encoder, solidFrame(480, 270));
         appendUnshed(encoder, solidFrame(240, 520));
         appendUnshed(encoder, solidFrame(33, 17));
         encoder.finalize();
       },
       120, 260, 4, 0.16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryFolder folder;
    const auto file = folder.path() / "recording.mp4";
    StreamingVideoEncoder encoder(file, 25);
    c.record(encoder);
    // A fatal check: without a video, every reader below would only add failures of its own.
    ASSERT_TRUE(encoder.producedVideo());

    auto fields = ffprobeFields(file);
    EXPECT_EQ(fields["codec_name"], "h264");
    EXPECT_EQ(fields["profile"], "High");
    EXPECT_EQ(fields["pix_fmt"], "yuv420p");
    // The matrix and range written to the stream and the container, under ffprobe's names: matrix
    // code 6 is smpte170m, and limited range is tv.
    EXPECT_EQ(fields["color_space"], "smpte170m");
    EXPECT_EQ(fields["color_range"], "tv");
    EXPECT_EQ(fields["width"], std::to_string(c.width));
    EXPECT_EQ(fields["height"], std::to_string(c.height));
    EXPECT_EQ(fields["nb_frames"], std::to_string(c.frames));
    EXPECT_EQ(fields["nb_read_frames"], std::to_string(c.frames));  // every one decoded
    // The tolerance can be this tight because slots are whole ticks: 25 doubles up to a timescale
    // of 12800, so a slot is 512 ticks and 30 of them are 15360 / 12800 = 1.2 s exactly.
    EXPECT_NEAR(std::atof(fields["duration"].c_str()), c.duration, 1e-6);

    // Our reader's figures are ffprobe's.
    auto info = readVideoFileInfo(file);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->codecName, fields["codec_name"]);
    EXPECT_EQ(info->profileName, fields["profile"]);
    EXPECT_EQ(std::to_string(info->width), fields["width"]);
    EXPECT_EQ(std::to_string(info->height), fields["height"]);
    EXPECT_EQ(std::to_string(info->frameCount), fields["nb_frames"]);
    EXPECT_NEAR(info->durationSeconds, std::atof(fields["duration"].c_str()), 1e-6);

    // Decodes the whole file and discards the pictures. The text is checked as well as the status,
    // since ffmpeg can report damaged data and still exit with 0.
    const auto decoded = runReader("ffmpeg -v error -i " + shellQuoted(file) + " -f null -");
    EXPECT_EQ(decoded.status, 0);
    EXPECT_EQ(decoded.text, "") << "ffmpeg's complaints about the file";
    if (haveGstreamer) {
      const auto played = runReader("gst-launch-1.0 -q filesrc location=" + shellQuoted(file) +
                              " ! qtdemux ! avdec_h264 ! fakesink");
      EXPECT_EQ(played.status, 0) << played.text;
    }
  }
  // Skipping only here keeps the ffmpeg checks in force: a failure among them still fails the
  // test, and the skip just records that one reader was left out.
  if (!haveGstreamer) GTEST_SKIP() << "GStreamer's tools are not installed: the files were not played through qtdemux";
}

// The first picture of `file` as RGB, decoded by ffmpeg.
std::vector<std::uint8_t> decodedFirstPicture(const fs::path& file) {
  // Named after the video's stem, so ours.mp4 and theirs.mp4 in one folder give separate ours.rgb
  // and theirs.rgb.
  const auto raw = file.parent_path() / (file.stem().string() + ".rgb");
  // The status is not looked at: if ffmpeg writes nothing, the result is empty and the caller's
  // size check catches it.
  runReader("ffmpeg -v error -y -i " + shellQuoted(file) + " -frames:v 1 -f rawvideo -pix_fmt rgb24 " + shellQuoted(raw));
  std::ifstream in(raw, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The recorder converts with OpenCV where it used FFmpeg's scaler: a known colour decodes back
// within a step or two of what FFmpeg's own conversion of the same frame gives, and near the
// colour itself.
TEST(Mp4Writer, KnownColoursDecodeAsFfmpegsOwnConversionOfThem) {
  if (!programInstalled("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  // In OpenCV's order, blue first, so {0, 0, 255, 255} is red.
  const cv::Scalar colours[] = {{0, 0, 255, 255},   {0, 255, 0, 255},     {255, 0, 0, 255},   {255, 255, 255, 255},
                                {0, 0, 0, 255},     {128, 128, 128, 255}, {40, 90, 160, 255}, {30, 160, 250, 255},
                                {250, 132, 10, 255}};
  constexpr int kW = 64, kH = 48;
  for (const auto& bgra : colours) {
    SCOPED_TRACE(::testing::Message() << "BGR " << bgra[0] << "," << bgra[1] << "," << bgra[2]);
    TemporaryFolder folder;
    const auto ours = folder.path() / "ours.mp4";
    {
      StreamingVideoEncoder encoder(ours, 25);
      for (int i = 0; i < 3; ++i) appendUnshed(encoder, solidFrame(kW, kH, bgra));
      encoder.finalize();
    }
    const auto frame = solidFrame(kW, kH, bgra);
    const auto raw = folder.path() / "frame.bgra";
    {
      std::ofstream out(raw, std::ios::binary);
      // Written as one block, which relies on the frame's rows lying in memory without padding.
      // The size in the ffmpeg command below must match kW and kH, as raw video carries none.
      out.write(reinterpret_cast<const char*>(frame->pixels.data), static_cast<std::streamsize>(kW * kH * 4));
    }
    const auto theirs = folder.path() / "theirs.mp4";
    const auto made = runReader("ffmpeg -v error -y -f rawvideo -pix_fmt bgra -s 64x48 -r 25 -i " + shellQuoted(raw) +
                          " -sws_flags bilinear -pix_fmt yuv420p -c:v libx264 -preset veryfast -tune zerolatency "
                          "-profile:v high -b:v 2M " + shellQuoted(theirs));
    ASSERT_EQ(made.status, 0) << made.text;
    const auto ourPixels = decodedFirstPicture(ours), theirPixels = decodedFirstPicture(theirs);
    ASSERT_EQ(ourPixels.size(), std::size_t{kW * kH * 3});
    ASSERT_EQ(theirPixels.size(), ourPixels.size());
    // Row 24, column 32: (24 * 64 + 32) * 3 = byte 4704, well away from the picture's edges.
    const std::size_t centre = ((kH / 2) * kW + kW / 2) * 3;
    for (int channel = 0; channel < 3; ++channel) {
      const int ourValue = ourPixels[centre + channel], theirValue = theirPixels[centre + channel];
      EXPECT_NEAR(ourValue, theirValue, 2) << "channel " << channel;
      // The decoded picture is RGB and the source BGR, hence 2 - channel. The margin is wider than
      // against ffmpeg's file because this one also takes in the loss of the conversion and
      // compression, which both files share.
      EXPECT_NEAR(ourValue, bgra[2 - channel], 6) << "channel " << channel;
    }
  }
}

TEST(VideoFileInfo, ReadsFilesFfmpegWroteAndNothingFromFilesWithoutACompleteIndex) {
  TemporaryFolder folder;
  EXPECT_FALSE(readVideoFileInfo(folder.path() / "missing.mp4"));
  {
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read.
    std::ofstream(folder.path() / "text.mp4") << "not a video at all, just some text in a file";
  }
  EXPECT_FALSE(readVideoFileInfo(folder.path() / "text.mp4"));
  std::ofstream(folder.path() / "empty.mp4").close();
  EXPECT_FALSE(readVideoFileInfo(folder.path() / "empty.mp4"));
  // A writer stopped before its index: the header and samples, no moov.
  {
    Mp4Writer writer;
    // `open` refuses a sequence parameter set under 4 bytes or an empty picture parameter set, so
    // these stubs are just long enough to be accepted.
    Mp4Writer::Track track{.width = 64, .height = 48, .fps = 25, .sps = {0x67, 0x64, 0x00, 0x0A}, .pps = {0x68}};
    ASSERT_TRUE(writer.open(folder.path() / "unfinished.mp4", track));
    // A 4-byte big-endian length of 2, then the two bytes it covers.
    const std::uint8_t sample[] = {0, 0, 0, 2, 0x65, 0x88};
    ASSERT_TRUE(writer.writeSample(sample, 0, true));
    // Closes the file but leaves it on disk, with its media data size still zero.
    writer.abandon();
  }
  EXPECT_FALSE(readVideoFileInfo(folder.path() / "unfinished.mp4"));

  // Recordings made before the recorder wrote its own files came from FFmpeg's muxer.
  if (!programInstalled("ffmpeg") || !programInstalled("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
  const auto old = folder.path() / "older.mp4";
  // 1.6 s at 25 frames a second: 40 frames.
  const auto made = runReader("ffmpeg -v error -y -f lavfi -i testsrc=size=96x64:rate=25:duration=1.6 -c:v libx264 "
                        "-preset veryfast -tune zerolatency -profile:v high -pix_fmt yuv420p " + shellQuoted(old));
  ASSERT_EQ(made.status, 0) << made.text;
  auto fields = ffprobeFields(old);
  auto info = readVideoFileInfo(old);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->codecName, "h264");
  EXPECT_EQ(info->profileName, fields["profile"]);
  EXPECT_EQ(info->width, 96);
  EXPECT_EQ(info->height, 64);
  EXPECT_EQ(std::to_string(info->frameCount), fields["nb_frames"]);
  EXPECT_NEAR(info->durationSeconds, std::atof(fields["duration"].c_str()), 1e-6);
}

}  // namespace
}  // namespace quarnel::capture
