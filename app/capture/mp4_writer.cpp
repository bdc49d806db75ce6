#include "app/capture/mp4_writer.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>

namespace quarnel::capture {
namespace {

// Big-endian box writing into memory: each box's size is filled in when it ends.
class Boxes {
 public:
  std::vector<std::uint8_t> bytes;

  std::size_t begin(std::string_view type) {
    const std::size_t start = bytes.size();
    u32(0);
    raw(type.data(), 4);
    return start;
  }
  // A full box: version and flags after the type.
  std::size_t begin(std::string_view type, std::uint8_t version, std::uint32_t flags) {
    const std::size_t start = begin(type);
    u32((std::uint32_t{version} << 24) | (flags & 0xFFFFFF));
    return start;
  }
  void end(std::size_t start) {
    const auto size = static_cast<std::uint32_t>(bytes.size() - start);
    for (int i = 0; i < 4; ++i) bytes[start + i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
  }
  void u8(std::uint8_t v) { bytes.push_back(v); }
  void u16(std::uint16_t v) {
    u8(v >> 8);
    u8(v & 0xFF);
  }
  void u32(std::uint32_t v) {
    u16(v >> 16);
    u16(v & 0xFFFF);
  }
  void u64(std::uint64_t v) {
    u32(static_cast<std::uint32_t>(v >> 32));
    u32(static_cast<std::uint32_t>(v));
  }
  void zeros(std::size_t n) { bytes.insert(bytes.end(), n, 0); }
  void raw(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + n);
  }
  // The identity transformation of a movie or track header.
  void matrix() {
    for (std::uint32_t v : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u}) u32(v);
  }
  // A 32-bit time field, or the 64-bit one of a version-1 box.
  void time(std::uint64_t v, bool wide) { wide ? u64(v) : u32(static_cast<std::uint32_t>(v)); }
};

constexpr std::uint32_t kFourGigabytes = std::numeric_limits<std::uint32_t>::max();

}  // namespace

Mp4Writer::~Mp4Writer() { abandon(); }

void Mp4Writer::abandon() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  failed_ = false;
  position_ = mdatStart_ = 0;
  sizes_.clear();
  offsets_.clear();
  slots_.clear();
  keyFrames_.clear();
}

bool Mp4Writer::write(const void* data, std::size_t size) {
  if (failed_ || !file_) return false;
  if (size && std::fwrite(data, 1, size, file_) != size) {
    failed_ = true;
    return false;
  }
  position_ += size;
  return true;
}

bool Mp4Writer::open(const std::filesystem::path& file, Track track) {
  if (file_ || track.width < 2 || track.height < 2 || track.fps < 1 || track.sps.size() < 4 || track.pps.empty())
    return false;
  track_ = std::move(track);
  // ffmpeg's choice of track clock: the frame rate doubled until it is fine enough for any
  // player's arithmetic, so every slot is a whole number of ticks.
  timescale_ = static_cast<std::uint32_t>(track_.fps);
  while (timescale_ < 10000) timescale_ *= 2;
  file_ = std::fopen(file.c_str(), "wb");
  if (!file_) return false;
  std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
  Boxes head;
  const auto ftyp = head.begin("ftyp");
  head.raw("isom", 4);
  head.u32(0x200);
  for (const char* brand : {"isom", "iso2", "avc1", "mp41"}) head.raw(brand, 4);
  head.end(ftyp);
  mdatStart_ = head.bytes.size();
  // The media data's size is known only at the end: the 64-bit form, so a recording past 4 GB
  // needs no other layout.
  head.u32(1);
  head.raw("mdat", 4);
  head.u64(0);
  return write(head.bytes.data(), head.bytes.size()) && std::fflush(file_) == 0;
}

bool Mp4Writer::writeSample(std::span<const std::uint8_t> data, std::int64_t slot, bool keyFrame) {
  if (!file_ || failed_ || data.empty() || data.size() > kFourGigabytes) return false;
  if (!slots_.empty()) slot = std::max(slot, slots_.back() + 1);
  const std::uint64_t offset = position_;
  if (!write(data.data(), data.size())) return false;
  sizes_.push_back(static_cast<std::uint32_t>(data.size()));
  offsets_.push_back(offset);
  slots_.push_back(slot);
  if (keyFrame) keyFrames_.push_back(static_cast<std::uint32_t>(sizes_.size()));
  return true;
}

std::vector<std::uint8_t> Mp4Writer::index(std::int64_t endSlot) const {
  const std::uint64_t ticksPerSlot = timescale_ / static_cast<std::uint32_t>(track_.fps);
  // Each sample lasts until the next one's slot; the last one until the end.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> durations;  // runs of (count, ticks)
  std::uint64_t totalTicks = 0;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const std::int64_t next = i + 1 < slots_.size() ? slots_[i + 1] : std::max(endSlot, slots_[i] + 1);
    const auto ticks = static_cast<std::uint32_t>(static_cast<std::uint64_t>(next - slots_[i]) * ticksPerSlot);
    totalTicks += ticks;
    if (!durations.empty() && durations.back().second == ticks)
      ++durations.back().first;
    else
      durations.emplace_back(1, ticks);
  }
  // The first sample is shown from the start of the timeline.
  const std::uint64_t start = slots_.empty() ? 0 : static_cast<std::uint64_t>(slots_.front()) * ticksPerSlot;
  const std::uint64_t duration = totalTicks + start;
  const bool wide = duration > kFourGigabytes;
  const std::uint8_t version = wide ? 1 : 0;

  Boxes b;
  const auto moov = b.begin("moov");
  {
    const auto mvhd = b.begin("mvhd", version, 0);
    b.time(0, wide);  // creation and modification: unknown, as the file's own times tell them
    b.time(0, wide);
    b.u32(timescale_);
    b.time(duration, wide);
    b.u32(0x00010000);  // rate 1.0
    b.u16(0x0100);      // volume 1.0
    b.zeros(10);
    b.matrix();
    b.zeros(24);
    b.u32(2);  // the next track's number
    b.end(mvhd);
  }
  const auto trak = b.begin("trak");
  {
    const auto tkhd = b.begin("tkhd", version, 0x3);  // enabled, in the movie
    b.time(0, wide);
    b.time(0, wide);
    b.u32(1);  // track 1
    b.u32(0);
    b.time(duration, wide);
    b.zeros(8);
    b.u16(0);  // layer
    b.u16(0);  // alternate group
    b.u16(0);  // volume: none for video
    b.u16(0);
    b.matrix();
    b.u32(static_cast<std::uint32_t>(track_.width) << 16);
    b.u32(static_cast<std::uint32_t>(track_.height) << 16);
    b.end(tkhd);
  }
  if (start > 0) {
    // A first sample after the timeline's start (never written by the recorder, which shows
    // its first frame from the start) is placed there by an empty edit.
    const auto edts = b.begin("edts");
    const auto elst = b.begin("elst", 1, 0);
    b.u32(2);
    b.u64(start);
    b.u64(std::numeric_limits<std::uint64_t>::max());  // media time -1: empty
    b.u32(0x00010000);
    b.u64(totalTicks);
    b.u64(0);
    b.u32(0x00010000);
    b.end(elst);
    b.end(edts);
  }
  const auto mdia = b.begin("mdia");
  {
    const auto mdhd = b.begin("mdhd", version, 0);
    b.time(0, wide);
    b.time(0, wide);
    b.u32(timescale_);
    b.time(totalTicks, wide);
    b.u16(0x55C4);  // language "und"
    b.u16(0);
    b.end(mdhd);
    const auto hdlr = b.begin("hdlr", 0, 0);
    b.u32(0);
    b.raw("vide", 4);
    b.zeros(12);
    b.raw("VideoHandler", 13);  // with its terminating zero
    b.end(hdlr);
  }
  const auto minf = b.begin("minf");
  {
    const auto vmhd = b.begin("vmhd", 0, 1);
    b.zeros(8);
    b.end(vmhd);
    const auto dinf = b.begin("dinf");
    const auto dref = b.begin("dref", 0, 0);
    b.u32(1);
    const auto url = b.begin("url ", 0, 1);  // the media data is in this file
    b.end(url);
    b.end(dref);
    b.end(dinf);
  }
  const auto stbl = b.begin("stbl");
  {
    const auto stsd = b.begin("stsd", 0, 0);
    b.u32(1);
    const auto avc1 = b.begin("avc1");
    b.zeros(6);
    b.u16(1);  // data reference 1
    b.zeros(16);
    b.u16(static_cast<std::uint16_t>(track_.width));
    b.u16(static_cast<std::uint16_t>(track_.height));
    b.u32(0x00480000);  // 72 dpi
    b.u32(0x00480000);
    b.u32(0);
    b.u16(1);  // one frame a sample
    b.zeros(32);  // no compressor name
    b.u16(0x18);
    b.u16(0xFFFF);
    const auto avcC = b.begin("avcC");
    b.u8(1);
    b.u8(track_.sps[1]);  // profile, its compatibility flags, level: the parameter set's own
    b.u8(track_.sps[2]);
    b.u8(track_.sps[3]);
    b.u8(0xFF);  // 4-byte NAL lengths
    b.u8(0xE1);  // one sequence parameter set
    b.u16(static_cast<std::uint16_t>(track_.sps.size()));
    b.raw(track_.sps.data(), track_.sps.size());
    b.u8(1);
    b.u16(static_cast<std::uint16_t>(track_.pps.size()));
    b.raw(track_.pps.data(), track_.pps.size());
    if (track_.sps[1] != 66 && track_.sps[1] != 77 && track_.sps[1] != 88) {
      // The High profiles' extension: 4:2:0, 8-bit luma and chroma, no extended sets.
      b.u8(0xFC | 1);
      b.u8(0xF8);
      b.u8(0xF8);
      b.u8(0);
    }
    b.end(avcC);
    const auto colr = b.begin("colr");
    b.raw("nclx", 4);
    b.u16(static_cast<std::uint16_t>(track_.colourPrimaries));
    b.u16(static_cast<std::uint16_t>(track_.transfer));
    b.u16(static_cast<std::uint16_t>(track_.matrix));
    b.u8(track_.fullRange ? 0x80 : 0);
    b.end(colr);
    b.end(avc1);
    b.end(stsd);

    const auto stts = b.begin("stts", 0, 0);
    b.u32(static_cast<std::uint32_t>(durations.size()));
    for (const auto& [count, ticks] : durations) {
      b.u32(count);
      b.u32(ticks);
    }
    b.end(stts);
    const auto stss = b.begin("stss", 0, 0);
    b.u32(static_cast<std::uint32_t>(keyFrames_.size()));
    for (auto number : keyFrames_) b.u32(number);
    b.end(stss);
    const auto stsc = b.begin("stsc", 0, 0);  // one sample a chunk
    b.u32(1);
    b.u32(1);
    b.u32(1);
    b.u32(1);
    b.end(stsc);
    const auto stsz = b.begin("stsz", 0, 0);
    b.u32(0);
    b.u32(static_cast<std::uint32_t>(sizes_.size()));
    for (auto size : sizes_) b.u32(size);
    b.end(stsz);
    const bool farOffsets = !offsets_.empty() && offsets_.back() > kFourGigabytes;
    const auto stco = b.begin(farOffsets ? "co64" : "stco", 0, 0);
    b.u32(static_cast<std::uint32_t>(offsets_.size()));
    for (auto offset : offsets_) farOffsets ? b.u64(offset) : b.u32(static_cast<std::uint32_t>(offset));
    b.end(stco);
  }
  b.end(stbl);
  b.end(minf);
  b.end(mdia);
  b.end(trak);
  b.end(moov);
  return std::move(b.bytes);
}

bool Mp4Writer::close(std::int64_t endSlot) {
  if (!file_) return false;
  bool ok = !failed_;
  if (ok) {
    std::array<std::uint8_t, 8> size{};
    const std::uint64_t mdatSize = position_ - mdatStart_;
    for (int i = 0; i < 8; ++i) size[i] = static_cast<std::uint8_t>(mdatSize >> (56 - 8 * i));
    const auto moov = index(endSlot);
    ok = write(moov.data(), moov.size()) && std::fflush(file_) == 0 &&
         ::fseeko(file_, static_cast<off_t>(mdatStart_ + 8), SEEK_SET) == 0 &&
         std::fwrite(size.data(), 1, size.size(), file_) == size.size();
  }
  if (std::fclose(file_) != 0) ok = false;
  file_ = nullptr;
  if (!ok) failed_ = true;
  return ok;
}

}  // namespace quarnel::capture
