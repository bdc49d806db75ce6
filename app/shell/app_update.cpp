/*
 * Turns a release entry of the runtime configuration and the running version into an update state,
 * and that state into the texts a notice shows. Version texts become four integers, evaluate()
 * compares them, and the coordinator keeps the result in observables. start() posts the first
 * refresh() and arms the poll, while checkNow() reaches the same refresh() after a fetch.
 * Presenting, installing and dismissing act on the last state stored, so they have no effect until
 * a refresh has found an update. Each refresh also recomputes the dismissal flag and may close the
 * sheet.
 */
#include "app/shell/app_update.hpp"

#include <charconv>
#include <utility>
#include <vector>

#include "app/environment/analytics_client.hpp"
#include "app/environment/quarnel_config.hpp"
#include "app/environment/runtime_config.hpp"
#include "app/shell/inline_markdown.hpp"

namespace quarnel::shell {

namespace {

// An optional sign and decimal digits, nothing else.
std::optional<std::int64_t> readInteger(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string_view digits = text;
  bool negative = false;
  // from_chars accepts no leading plus, so the sign is taken off here and applied to the result at
  // the end.
  if (digits.front() == '+' || digits.front() == '-') {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Comparing the end pointer refuses trailing text: "57a" gives nothing, not 57. A number too
  // large for 64 bits comes back as an error and also gives nothing.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return negative ? -value : value;
}

// The one parser behind both version readings. With build 57, "1.4" gives 1.4.0 (57) when strict
// is false and nothing when it is true.
std::optional<AppVersion> fromPieces(std::string_view text, std::int64_t build, bool strict) {
  if (build < 0) return std::nullopt;
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    auto dot = text.find('.', start);
    // Empty pieces are kept, not skipped: "1..2" splits into three pieces, and readInteger() then
    // refuses the middle one, which rejects the whole text.
    pieces.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // Must stay ahead of the loop, since it is what keeps the index within the three elements of
  // fields.
  if (strict ? pieces.size() != 3 : pieces.size() > 3) return std::nullopt;
  std::int64_t fields[3] = {0, 0, 0};
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    auto value = readInteger(pieces[i]);
    if (!value || *value < 0) return std::nullopt;
    fields[i] = *value;
  }
  return AppVersion{fields[0], fields[1], fields[2], build};
}

// Carries neither the entry nor the running version, so an up-to-date state has no dismissal key
// and no notice, and two of them compare equal whatever release they came from.
AppUpdateState upToDate() {
  AppUpdateState state;
  state.kind = AppUpdateState::Kind::upToDate;
  return state;
}

}  // namespace

std::string AppVersion::description() const {
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (build >= 1) text += " (" + std::to_string(build) + ")";
  return text;
}

std::optional<AppUpdateNotice> AppUpdateNotice::of(const AppUpdateState& state) {
  using Kind = AppUpdateState::Kind;
  // The entry is needed for every text below, so an update state without one draws nothing either.
  if ((state.kind != Kind::optional && state.kind != Kind::required) || !state.info) return std::nullopt;
  const auto& info = *state.info;
  AppUpdateNotice notice;
  notice.currentVersion = state.current ? state.current->description() : std::string();
  // Built from the entry's own text and not through description(), which would leave out a build
  // of 0.
  notice.newVersion = info.latestVersion + " (" + std::to_string(info.latestBuild) + ")";
  if (info.releaseNotes && !info.releaseNotes->empty()) {
    notice.releaseNotes = info.releaseNotes;
  } else if (info.releaseNotesUrl && isOpenableReleaseNotesLink(*info.releaseNotesUrl)) {
    // The address comes from the feed and opens with the desktop's default handler: a file or
    // another scheme shows no link at all.
    notice.releaseNotesUrl = info.releaseNotesUrl;
  }
  if (state.kind == Kind::required) {
    notice.blocker = true;
    notice.title = state.reason == AppUpdateState::RequiredReason::belowMinimum ? "Update required to continue"
                                                                                : "Update required";
    notice.iconName = "exclamationmark.octagon.fill";
    notice.tint = "red";
    notice.primaryAction = {"Download update", Role::primary};
    // A blocker the user cannot leave would hold the window hostage: quitting is the way out.
    notice.secondaryAction = {"Quit Quarnel", Role::destructive};
    return notice;
  }
  // Only optional states get this far. The severity picks the wording, icon, tint, tooltip and
  // halo; the two actions are the same for both.
  const bool recommended = state.severity == AppUpdateState::OptionalSeverity::recommended;
  notice.title = recommended ? "Update recommended" : "A new version is available";
  notice.iconName = recommended ? "exclamationmark.bubble.fill" : "sparkles";
  notice.tint = recommended ? "orange" : "indigo";
  notice.primaryAction = {"Download", Role::primary};
  notice.secondaryAction = {"Later", Role::secondary};
  notice.buttonTooltip = recommended ? "An update is recommended." : "An update is available.";
  notice.urgentHalo = recommended;
  return notice;
}

std::int64_t AppVersion::parseBuild(std::string_view text) { return environment::parseBuild(text); }

std::optional<AppVersion> AppVersion::fromShortVersion(std::string_view shortVersion, std::int64_t build) {
  return fromPieces(shortVersion, build, false);
}

std::optional<AppVersion> AppVersion::parse(std::string_view text, std::int64_t build) {
  return fromPieces(text, build, true);
}

std::optional<AppVersion> AppVersion::fromBundle(const environment::ApplicationBundle& bundle) {
  auto shortVersion = bundle.info("CFBundleShortVersionString");
  if (!shortVersion) return std::nullopt;
  auto buildText = bundle.info("CFBundleVersion");
  // A missing build text counts as build 0, but a negative one such as "1.2.-3" makes the whole
  // version unreadable, because fromPieces() refuses builds below 0.
  return fromShortVersion(*shortVersion, buildText ? parseBuild(*buildText) : 0);
}

AppUpdateState AppUpdateState::evaluate(const std::optional<environment::AppUpdateInfo>& info,
                                        const std::optional<AppVersion>& current) {
  // Without an entry, a running version or a readable latest version the state stays unknown, the
  // default kind, and even a forced entry blocks nobody.
  if (!info || !current) return {};
  auto latest = AppVersion::parse(info->latestVersion, info->latestBuild);
  if (!latest) return {};
  AppUpdateState state;
  state.info = info;
  state.current = current;
  // The minimum compares versions without builds, and comes before the up-to-date test: a
  // build at or past the latest one but below the minimum must still update.
  if (auto minimum = AppVersion::parse(info->minVersion, 0)) {
    // A running version equal to the minimum passes: 1.4.2 is not below 1.4.2, but it is below
    // 1.4.3. A minimum that cannot be parsed skips this test altogether.
    if (AppVersion{current->major, current->minor, current->patch, 0} < *minimum) {
      state.kind = Kind::required;
      state.reason = RequiredReason::belowMinimum;
      return state;
    }
  }
  // The comparison goes by major, minor, patch and then build, so 1.4.2 (57) is older than 1.4.2
  // (58) but newer than 1.4.2 (0).
  if (*current >= *latest) return upToDate();
  // Reached only when the running version is older than the latest, so a forced entry stops
  // blocking once its release is running.
  switch (info->severity) {
    case environment::AppUpdateSeverity::informational:
      state.kind = Kind::optional;
      state.severity = OptionalSeverity::informational;
      break;
    case environment::AppUpdateSeverity::recommended:
      state.kind = Kind::optional;
      state.severity = OptionalSeverity::recommended;
      break;
    case environment::AppUpdateSeverity::forced:
      state.kind = Kind::required;
      state.reason = RequiredReason::payloadForced;
      break;
  }
  return state;
}

std::optional<std::string> AppUpdateState::dismissalKey() const {
  // The build is part of the key, so a new build of the same version counts as a release not yet
  // dismissed.
  if ((kind != Kind::optional && kind != Kind::required) || !info) return std::nullopt;
  return info->latestVersion + "+" + std::to_string(info->latestBuild);
}

std::string AppUpdateState::blockerAnimationKey() const {
  if (kind != Kind::required || !info) return "absent";
  return "required-" + info->latestVersion + "-" + std::to_string(info->latestBuild);
}

bool UserDefaultsAppUpdateDismissalStore::isDismissed(const std::string& key) {
  auto stored = defaults_.string(kKey);
  return stored && *stored == key;
}

void UserDefaultsAppUpdateDismissalStore::markDismissed(const std::string& key) { defaults_.setString(kKey, key); }

AppUpdateCoordinator::AppUpdateCoordinator(base::Executor& main, std::shared_ptr<RuntimeConfigSource> runtimeConfig,
                                           std::shared_ptr<AppUpdateLauncher> launcher,
                                           std::function<std::optional<AppVersion>()> runningVersion,
                                           std::shared_ptr<AppUpdateDismissalStore> dismissals)
    : main_(main),
      runtimeConfig_(std::move(runtimeConfig)),
      launcher_(std::move(launcher)),
      runningVersion_(std::move(runningVersion)),
      dismissals_(std::move(dismissals)) {}

AppUpdateCoordinator::~AppUpdateCoordinator() = default;

// What the user should see, as opposed to state_, which keeps the real result even after a
// dismissal.
AppUpdateState AppUpdateCoordinator::visibleState() const {
  if (isDismissed_.value() && state_.value().kind == AppUpdateState::Kind::optional) {
    return upToDate();
  }
  return state_.value();
}

void AppUpdateCoordinator::start() {
  if (started_) return;
  // Set before anything is scheduled. Each schedulePoll() chain re-arms itself without end, so a
  // second start must not begin another.
  started_ = true;
  const auto alive = lifetime_.watch();
  main_.post([this, alive] {
    if (alive) refresh();
  });
  schedulePoll();
}

void AppUpdateCoordinator::schedulePoll() {
  const auto alive = lifetime_.watch();
  main_.postAfter(kPollInterval, [this, alive] {
    if (!alive) return;
    refresh();
    // The next poll is armed only after this refresh has returned, so one chain never has two
    // polls waiting.
    schedulePoll();
  });
}

void AppUpdateCoordinator::refresh() {
  auto payload = runtimeConfig_->currentPayload();
  std::optional<environment::AppUpdateInfo> info;
  if (payload) info = payload->appUpdate;
  // A missing version callback counts as no running version, which evaluates to unknown.
  auto next = AppUpdateState::evaluate(info, runningVersion_ ? runningVersion_() : std::nullopt);
  auto key = next.dismissalKey();
  // Looked up again on each refresh, so a changed key clears the flag without anyone resetting it.
  bool dismissed = key && dismissals_->isDismissed(*key);
  state_.set(std::move(next));
  isDismissed_.set(dismissed);
  // Runs after both values are set because visibleState() reads them. An open sheet closes when
  // its update became required, was dismissed or is gone.
  if (isSheetPresented_.value() && visibleState().kind != AppUpdateState::Kind::optional) {
    isSheetPresented_.set(false);
  }
}

void AppUpdateCoordinator::checkNow() {
  const auto alive = lifetime_.watch();
  // The callback may come long after this call, so it checks the lifetime before touching the
  // coordinator.
  runtimeConfig_->refresh([this, alive] {
    if (alive) refresh();
  });
}

LiveRuntimeConfigSource::LiveRuntimeConfigSource(base::Executor& main,
                                                 std::shared_ptr<environment::RuntimeConfigClient> client)
    : main_(main), client_(std::move(client)) {}

// The runner's destruction waits for the fetches in flight; none starts after it.
LiveRuntimeConfigSource::~LiveRuntimeConfigSource() = default;

std::optional<environment::RuntimeConfigPayload> LiveRuntimeConfigSource::currentPayload() {
  return client_ ? client_->currentPayload() : std::nullopt;
}

void LiveRuntimeConfigSource::refresh(std::function<void()> done) {
  fetches_.post([this, done = std::move(done)]() mutable {
    if (client_) client_->refresh();
    // Runs even without a client, so a caller waiting for the answer is not left hanging. The
    // lambda is mutable so that the callback can be moved out of it.
    if (done) main_.post(std::move(done));
  });
}

void AppUpdateCoordinator::presentSheet() {
  if (state_.value().kind == AppUpdateState::Kind::optional) isSheetPresented_.set(true);
}

void AppUpdateCoordinator::installUpdate() {
  const auto& state = state_.value();
  if (state.kind != AppUpdateState::Kind::optional && state.kind != AppUpdateState::Kind::required) return;
  // Launching leaves the state alone: the update stays on offer until a refresh finds the new
  // version running or the entry changed.
  if (state.info) launcher_->launchUpdate(*state.info);
  isSheetPresented_.set(false);
}

void AppUpdateCoordinator::dismiss() {
  if (state_.value().kind != AppUpdateState::Kind::optional) return;
  if (auto key = state_.value().dismissalKey()) dismissals_->markDismissed(*key);
  // Set at once, so the notice hides without waiting for the next refresh, which finds the same
  // key in the store.
  isDismissed_.set(true);
  isSheetPresented_.set(false);
}

}  // namespace quarnel::shell
