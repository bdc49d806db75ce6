#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace quarnel::platform::direct_stream {

/// Keeps the newest bytes a helper process wrote to its standard error, so that failure and
/// status texts can say why the helper died. A reader thread drains the pipe into a buffer of
/// at most `capacity` bytes until the child closes its end or `stopReading` is called.
class PipeTailBuffer {
 public:
  explicit PipeTailBuffer(std::size_t capacity);
  ~PipeTailBuffer();
  PipeTailBuffer(const PipeTailBuffer&) = delete;
  PipeTailBuffer& operator=(const PipeTailBuffer&) = delete;

  /// The write end to give the child as its standard error (-1 after `closeWriteEnd`).
  int writeDescriptor() const;
  /// Closes this process's copy of the write end once the child has it, so that the child's
  /// exit ends the reading.
  void closeWriteEnd();
  /// The newest text: decoded as UTF-8 (empty when the kept bytes are not valid UTF-8),
  /// trimmed, then its last `maxCharacters` characters. A character is a scalar together with
  /// the combining marks, variation selectors and joined scalars that follow it.
  std::string tail(std::size_t maxCharacters) const;
  /// Waits, at most `limit`, until every byte already written to the pipe is in the buffer, or
  /// the reading has ended. Called once a child has exited, so that texts about its exit carry
  /// its last words; a descendant that still holds the write end cannot make it wait longer.
  void awaitDrained(std::chrono::milliseconds limit) const;
  /// Ends the reading; later output of the child is not read.
  void stopReading();

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

/// The status line of a helper process as both frame sources write it: "<prefix>none" without
/// a process, else "<prefix><pid>(alive)" or "<prefix><pid>(EXITED(<status>))", then
/// " stderr=…<tail>" when the 120-character tail is not empty.
std::string helperStatusDescription(const std::string& prefix, bool hasProcess, int pid,
                                    bool running, int terminationStatus,
                                    const PipeTailBuffer* stderrTail);

}  // namespace quarnel::platform::direct_stream
