// One H.264 track in an MPEG-4 (ISO base media) file, written as samples arrive: the file type,
// then the media data growing sample by sample, then on close the index (moov) that tells a
// player where each sample is, how long it lasts and which ones it can start from. Until close
// the file has no index and plays nowhere, so the caller closes or removes it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <vector>

namespace quarnel::capture {

class Mp4Writer {
 public:
  struct Track {
    int width = 0, height = 0;
    int fps = 25;                    // the timeline's slots a second
    std::vector<std::uint8_t> sps;  // without start code or length
    std::vector<std::uint8_t> pps;
    // How the pictures' colours were made (ISO/IEC 23091-2 codes), repeated from the stream's
    // own parameters for players that read the container's.
    int colourPrimaries = 1, transfer = 13, matrix = 6;
    bool fullRange = false;
  };

  Mp4Writer() = default;
  ~Mp4Writer();  // closes the file without its index: the caller removes it
  Mp4Writer(const Mp4Writer&) = delete;
  Mp4Writer& operator=(const Mp4Writer&) = delete;

  // Creates the file and writes its header. False when it cannot be created or written.
  bool open(const std::filesystem::path& file, Track track);
  // One access unit of 4-byte length-prefixed NAL units, shown from `slot` (in 1/fps) until the
  // next sample's slot. Slots only grow. False on a write error; the writer is then failed.
  bool writeSample(std::span<const std::uint8_t> data, std::int64_t slot, bool keyFrame);
  // Writes the index, the last sample lasting until `endSlot` (at least one slot), and closes.
  bool close(std::int64_t endSlot);
  // Closes the file without its index, for the caller to remove.
  void abandon();

  bool isOpen() const { return file_ != nullptr; }
  std::int64_t sampleCount() const { return static_cast<std::int64_t>(sizes_.size()); }
  // The track's clock: slots are written in ticks of 1/timescale.
  std::uint32_t timescale() const { return timescale_; }

 private:
  std::FILE* file_ = nullptr;
  Track track_;
  std::uint32_t timescale_ = 0;
  std::uint64_t mdatStart_ = 0;  // where the media data box's header is
  std::uint64_t position_ = 0;   // bytes written so far
  std::vector<std::uint32_t> sizes_;
  std::vector<std::uint64_t> offsets_;
  std::vector<std::int64_t> slots_;
  std::vector<std::uint32_t> keyFrames_;  // 1-based sample numbers
  bool failed_ = false;

  bool write(const void* data, std::size_t size);
  std::vector<std::uint8_t> index(std::int64_t endSlot) const;
};

}  // namespace quarnel::capture
