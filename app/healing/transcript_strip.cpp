/*
 * Turns the active incident into plain values the window can draw, and carries them from the
 * engine's strand to the main executor. The snapshot is built on the strand, where the store may
 * be read, and only that copy crosses over. One snapshot is sent at the start and one after each
 * revision.
 */
#include "app/healing/transcript_strip.hpp"

#include "app/healing/transcript_store.hpp"

namespace quarnel::healing {

namespace {

std::string markOf(HealingStepStatus status) {
  switch (status) {
    case HealingStepStatus::pending:
      return "pending";
    case HealingStepStatus::running:
      return "running";
    case HealingStepStatus::succeeded:
      return "checkmark.circle.fill";
    case HealingStepStatus::failed:
      return "xmark.circle.fill";
    case HealingStepStatus::blocked:
      return "nosign";
  }
  // Reached only by a value outside the enum; with no default case, a compiler can warn when a new
  // status lacks a mark.
  return "pending";
}

}  // namespace

std::optional<TranscriptStripModel> TranscriptStripModel::make(const SelfHealingTranscriptStore& store) {
  return make(store.activeIncident());
}

std::optional<TranscriptStripModel> TranscriptStripModel::make(const HealingIncident* incident) {
  if (!incident) return std::nullopt;
  TranscriptStripModel model;
  if (incident->rounds.empty()) {
    // `preparing` keeps its default of true on this path.
    model.title = "Self-healing — preparing…";
    return model;
  }
  model.preparing = false;
  model.title = "Self-healing…";
  model.roundCounter = "Round " + std::to_string(incident->rounds.size()) + "/" + std::to_string(kMaxRounds);
  const auto& steps = incident->rounds.back().steps;
  // The sizes are unsigned, so the comparison keeps a short list from wrapping around. Six steps
  // start at index 2, three at index 0.
  const std::size_t first = steps.size() > kVisibleSteps ? steps.size() - kVisibleSteps : 0;
  for (std::size_t i = first; i < steps.size(); ++i) {
    const auto& step = steps[i];
    model.steps.push_back({step.id, step.status, step.dto.title, step.dto.type, markOf(step.status)});
  }
  return model;
}

std::optional<HealingStripSnapshot> HealingStripSnapshot::make(const SelfHealingTranscriptStore& store) {
  const auto* incident = store.activeIncident();
  auto strip = TranscriptStripModel::make(incident);
  if (!strip) return std::nullopt;
  // A strip exists only for a non-null incident, so the pointer can be read here.
  return HealingStripSnapshot{incident->ownerTestId, incident->failedStepId, incident->stepIndex, std::move(*strip)};
}

// Lives on the strand: the subscription is made, fed and ended there.
struct HealingWindowFeed::Follower {
  base::Subscription subscription;
};

HealingWindowFeed::HealingWindowFeed(SelfHealingTranscriptStore& store, OnEngine onEngine, base::Executor& main)
    : onEngine_(std::move(onEngine)), follower_(std::make_shared<Follower>()) {
  auto publish = [this, &store, &main, alive = lifetime_.watch()] {
    main.post([this, alive, snapshot = HealingStripSnapshot::make(store)] {
      // Runs later on the main executor, when the feed may be gone, so `alive` is tested before
      // the member is touched.
      if (alive) strip.set(snapshot);
    });
  };
  // Captures the follower, not the feed, so the job can still run after the feed is destroyed.
  // Jobs must run in the order given, or the subscription could be ended before it is made.
  onEngine_([follower = follower_, &store, publish] {
    follower->subscription = store.revision().subscribe([publish](std::uint64_t) { publish(); });
    // Subscribing reports only later changes, so the present state is sent once by hand.
    publish();
  });
}

HealingWindowFeed::~HealingWindowFeed() {
  // The subscription goes on the strand, never while the store calls it.
  onEngine_([follower = std::move(follower_)] { follower->subscription = {}; });
}

}  // namespace quarnel::healing
