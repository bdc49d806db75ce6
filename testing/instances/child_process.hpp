// A helper process a test talks to line by line over its standard input and output. It is
// killed and reaped when the object goes, so no test leaves a process behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::testing {

class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // The next line of output without its line break; none when the deadline passed or the
  // output ended first.
  std::optional<std::string> readLine(std::chrono::milliseconds deadline = std::chrono::seconds(20));
  // Reads lines until one starts with `prefix`; returns it.
  std::optional<std::string> waitForLine(const std::string& prefix,
                                         std::chrono::milliseconds deadline = std::chrono::seconds(20));
  void writeLine(const std::string& line);
  void closeInput();

  void kill(int signal);
  // Waits for the process to end and returns its exit status (-signal when killed).
  int wait();

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string buffer_;
  bool reaped_ = false;
  int status_ = 0;
};

}  // namespace quarnel::testing
