// Progress notifications of one tool call. A "tools/call" whose parameters carry
// "_meta"."progressToken" runs with a reporter bound to its thread; a tool that has progress
// to tell looks it up with `current()` and calls `emit`, and the server writes one
// "notifications/progress" line carrying the client's token.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quarnel::mcp {

struct ProgressReporter {
  using Emit = std::function<void(double progress, std::optional<double> total, const std::string& message)>;
  Emit emit;

  // The reporter bound to the calling thread, or nothing.
  static const ProgressReporter* current();

  // Binds `reporter` to the calling thread for the scope's lifetime.
  class Binding {
   public:
    explicit Binding(const ProgressReporter* reporter);
    ~Binding();
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

   private:
    const ProgressReporter* previous_;
  };
};

}  // namespace quarnel::mcp
