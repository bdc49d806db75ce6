/*
 * A wait is a shared record that check() keeps returning to: each pass reads the connection, then
 * either ends the wait or writes a text and posts the next pass one step later. The list owns the
 * records while posted passes hold weak pointers, so taking a record off the list stops its
 * checks. Waits that overlap share the last shown text but count their seconds separately.
 */
#include "app/shell/run_connection_wait.hpp"

#include <algorithm>

namespace quarnel::shell {

using injection::EventInjectionMode;

bool isUsable(const RunConnection& connection) {
  if (!connection.hasFrame) return false;
  return connection.mode == EventInjectionMode::cgEvent || (connection.agentReady && connection.agentAvailable);
}

std::string connectionWaitText(const RunConnection& connection, int count) {
  const char* prefix = !connection.hasFrame ? "Waiting for simulator connection\u2026 ("
                       : connection.agentReady ? "Reconnecting\u2026 ("
                                               : "Establishing connection\u2026 (";
  return prefix + std::to_string(count) + "s)";
}

struct RunConnectionWait::Wait {
  std::function<void()> start, abort, cancelled;
  int count = 0;
};

RunConnectionWait::RunConnectionWait(Dependencies dependencies) : deps_(std::move(dependencies)) {}

RunConnectionWait::~RunConnectionWait() = default;

void RunConnectionWait::begin(std::function<void()> start, std::function<void()> abort,
                              std::function<void()> cancelled) {
  auto wait = std::make_shared<Wait>(Wait{std::move(start), std::move(abort), std::move(cancelled)});
  waits_.push_back(wait);
  // The run's first text is written even when an earlier run left the same one.
  shown_.reset();
  // Runs before begin() returns, so a connection already usable calls `start` from inside begin().
  check(wait);
}

void RunConnectionWait::cancel() {
  // Emptied before the callbacks run, so a wait begun by one of them is not cancelled here.
  auto waits = std::exchange(waits_, {});
  for (auto& wait : waits)
    if (wait->cancelled) wait->cancelled();
}

void RunConnectionWait::check(const std::shared_ptr<Wait>& wait) {
  auto end = [this, &wait](std::function<void()> Wait::*how) {
    waits_.erase(std::remove(waits_.begin(), waits_.end(), wait), waits_.end());
    if (auto call = std::move((*wait).*how)) call();
  };
  const RunConnection connection = deps_.connection();
  if (isUsable(connection)) return end(&Wait::start);
  // Usability is tested first: a connection up at count 60 still starts the run.
  if (wait->count >= waitLimit) {
    shown_ = kConnectionNotEstablished;
    deps_.showAction(*shown_);
    return end(&Wait::abort);
  }
  // An unchanged text is not written again, so it notifies nobody.
  auto text = connectionWaitText(connection, wait->count);
  if (shown_ != text) {
    shown_ = text;
    deps_.showAction(text);
  }
  deps_.main.postAfter(waitStep, [this, alive = lifetime_.watch(), weak = std::weak_ptr(wait)] {
    auto wait = weak.lock();
    // Gone with the waiter, or cancelled meanwhile: nothing more.
    if (!alive || !wait) return;
    // cancel() holds the records while it calls back, so list membership decides, not the weak
    // pointer.
    if (std::find(waits_.begin(), waits_.end(), wait) == waits_.end()) return;
    wait->count += 1;
    check(wait);
  });
}

}  // namespace quarnel::shell
