/*
 * Finds the moov box by hopping over the file's other top-level boxes, loads it into memory and
 * walks its nested boxes down to the first H.264 video track. The walk hands out views into that
 * one buffer instead of copies, so the buffer has to outlive them; the result owns its strings and
 * does not depend on it. A box that is missing, too short or of another kind gives an empty
 * optional, not an exception.
 */
#include "app/capture/video_file_info.hpp"

#include <array>
#include <cstring>
#include <fstream>
#include <span>
#include <string_view>
#include <vector>

namespace quarnel::capture {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Big-endian reads, as MPEG-4 stores its numbers: the bytes 01 2C give 300. None of the three
// checks bounds, so the caller must have compared the size first.
std::uint32_t u16(Bytes b, std::size_t at) { return (std::uint32_t{b[at]} << 8) | b[at + 1]; }
std::uint32_t u32(Bytes b, std::size_t at) { return (u16(b, at) << 16) | u16(b, at + 2); }
std::uint64_t u64(Bytes b, std::size_t at) { return (std::uint64_t{u32(b, at)} << 32) | u32(b, at + 4); }

// The boxes directly inside `parent`, by type; a box that runs past its parent ends the walk.
std::vector<std::pair<std::string_view, Bytes>> children(Bytes parent) {
  std::vector<std::pair<std::string_view, Bytes>> found;
  std::size_t at = 0;
  // A box starts with a 32-bit size, which counts the header too, and a four-letter type. Size 1
  // means the real size follows as 64 bits; size 0 means the box reaches to the end of its parent.
  while (at + 8 <= parent.size()) {
    std::uint64_t size = u32(parent, at);
    std::size_t header = 8;
    if (size == 1) {
      if (at + 16 > parent.size()) break;
      size = u64(parent, at + 8);
      header = 16;
    } else if (size == 0) {
      size = parent.size() - at;
    }
    // Refusing sizes below the header keeps the loop moving forward and the subtraction below from
    // wrapping. Comparing with the bytes left, rather than adding to `at`, keeps a huge 64-bit
    // size from overflowing.
    if (size < header || size > parent.size() - at) break;
    found.emplace_back(std::string_view(reinterpret_cast<const char*>(parent.data() + at + 4), 4),
                       parent.subspan(at + header, size - header));
    at += size;
  }
  return found;
}

// The first box of that type directly inside the parent; deeper levels are not searched.
std::optional<Bytes> child(Bytes parent, std::string_view type) {
  for (const auto& [name, body] : children(parent))
    if (name == type) return body;
  return std::nullopt;
}

// The index of the file: its top-level moov box, read without the media data around it.
std::optional<std::vector<std::uint8_t>> readMovieBox(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // The cap ends the search in a file made of endless tiny boxes.
  for (int boxes = 0; boxes < 64; ++boxes) {
    std::array<std::uint8_t, 16> header{};
    if (!in.read(reinterpret_cast<char*>(header.data()), 8)) return std::nullopt;
    std::uint64_t size = u32(header, 0);
    std::uint64_t headerSize = 8;
    if (size == 1) {
      if (!in.read(reinterpret_cast<char*>(header.data() + 8), 8)) return std::nullopt;
      size = u64(header, 8);
      headerSize = 16;
    }
    if (size < headerSize) return std::nullopt;  // a box to the file's end or a broken one: no index after it
    const std::string_view type(reinterpret_cast<const char*>(header.data() + 4), 4);
    if (type == "moov") {
      // Checked before the allocation, since the size comes straight from the file: an index above
      // 64 MiB is refused.
      if (size > (64u << 20)) return std::nullopt;
      std::vector<std::uint8_t> body(size - headerSize);
      if (!in.read(reinterpret_cast<char*>(body.data()), static_cast<std::streamsize>(body.size()))) return std::nullopt;
      return body;
    }
    // Skips the body unread. A seek beyond the end may succeed, but then the next header read
    // fails and ends the search.
    in.seekg(static_cast<std::streamoff>(size - headerSize), std::ios::cur);
    if (!in) return std::nullopt;
  }
  return std::nullopt;
}

// Profile names as FFmpeg's tools print them.
std::string profileName(std::uint8_t profile, std::uint8_t constraints) {
  // The second byte holds the constraint flags: 0x40 is constraint_set1 and 0x10 is
  // constraint_set3. Profile 66 with flags 0xC0 is thus "Constrained Baseline", with 0x80 plain
  // "Baseline". An unlisted profile gives an empty name but does not reject the file.
  switch (profile) {
    case 66: return (constraints & 0x40) ? "Constrained Baseline" : "Baseline";
    case 77: return "Main";
    case 88: return "Extended";
    case 100: return "High";
    case 110: return (constraints & 0x10) ? "High 10 Intra" : "High 10";
    case 122: return (constraints & 0x10) ? "High 4:2:2 Intra" : "High 4:2:2";
    case 244: return (constraints & 0x10) ? "High 4:4:4 Intra" : "High 4:4:4 Predictive";
    case 44: return "CAVLC 4:4:4";
    default: return "";
  }
}

// A full box's time field: 64 bits in version 1.
std::optional<std::pair<std::uint32_t, std::uint64_t>> timescaleAndDuration(Bytes mdhd) {
  if (mdhd.size() < 4) return std::nullopt;
  // After version and flags come the creation and modification times, 8 bytes each here, so the
  // timescale sits at 4 + 16 = 20. With the 4-byte times of version 0 it sits at 4 + 8 = 12.
  if (mdhd[0] == 1) {
    if (mdhd.size() < 4 + 16 + 12) return std::nullopt;
    return std::pair{u32(mdhd, 20), u64(mdhd, 24)};
  }
  if (mdhd.size() < 4 + 8 + 8) return std::nullopt;
  return std::pair{u32(mdhd, 12), std::uint64_t{u32(mdhd, 16)}};
}

std::optional<VideoFileInfo> videoTrack(Bytes trak) {
  const auto mdia = child(trak, "mdia");
  if (!mdia) return std::nullopt;
  const auto hdlr = child(*mdia, "hdlr");
  // The handler type follows 4 bytes of version and flags and 4 reserved ones; anything but
  // "vide", such as a sound track, is passed over.
  if (!hdlr || hdlr->size() < 12 || std::memcmp(hdlr->data() + 8, "vide", 4) != 0) return std::nullopt;
  const auto mdhd = child(*mdia, "mdhd");
  const auto minf = child(*mdia, "minf");
  const auto stbl = minf ? child(*minf, "stbl") : std::nullopt;
  const auto stsd = stbl ? child(*stbl, "stsd") : std::nullopt;
  const auto stsz = stbl ? child(*stbl, "stsz") : std::nullopt;
  const auto times = mdhd ? timescaleAndDuration(*mdhd) : std::nullopt;
  // A zero timescale is refused because the duration is divided by it below.
  if (!times || times->first == 0 || !stsd || stsd->size() < 8 || !stsz || stsz->size() < 12) return std::nullopt;
  // The 8 bytes skipped are version, flags and entry count; the sample descriptions after them are
  // laid out as boxes. The first one alone decides the codec.
  const auto entries = children(stsd->subspan(8));
  if (entries.empty() || (entries[0].first != "avc1" && entries[0].first != "avc3")) return std::nullopt;
  const Bytes entry = entries[0].second;
  constexpr std::size_t kVisualEntryHeader = 78;  // the sample entry's fields before its boxes
  if (entry.size() < kVisualEntryHeader) return std::nullopt;
  const auto avcC = child(entry.subspan(kVisualEntryHeader), "avcC");
  if (!avcC || avcC->size() < 4) return std::nullopt;
  VideoFileInfo info;
  info.width = static_cast<int>(u16(entry, 24));
  info.height = static_cast<int>(u16(entry, 26));
  info.codecName = "h264";
  // Byte 0 of avcC is its own version; the profile and the constraint flags follow it.
  info.profileName = profileName((*avcC)[1], (*avcC)[2]);
  info.frameCount = u32(*stsz, 8);
  // Ticks over ticks per second: 1500 at a timescale of 600 is 2.5 s.
  info.durationSeconds = static_cast<double>(times->second) / times->first;
  return info;
}

}  // namespace

// The first track that videoTrack accepts wins. `moov` stays alive through the loop because each
// body is a view into it.
std::optional<VideoFileInfo> readVideoFileInfo(const std::filesystem::path& file) {
  const auto moov = readMovieBox(file);
  if (!moov) return std::nullopt;
  for (const auto& [type, body] : children(*moov))
    if (type == "trak")
      if (auto info = videoTrack(body)) return info;
  return std::nullopt;
}

}  // namespace quarnel::capture
