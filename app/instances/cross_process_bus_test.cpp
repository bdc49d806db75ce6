/*
 * Checks that instances hear one another's events, that a sender does not hear its own, and that
 * foreign or malformed notifications are refused. The two-instance tests run both buses in one
 * process over a shared folder, so an event travels from one bus through its centre and a real
 * Unix socket to the other centre's delivery thread. Handlers there run off the test thread, which
 * is why results are awaited before they are compared. To show that something did not arrive, a
 * test waits for a later event that must arrive behind it. Decoding and receiving are also called
 * directly, without a socket.
 */
#include "app/instances/cross_process_bus.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/instances/event_inbox.hpp"
#include "testing/instances/log_capture.hpp"
#include "testing/scoped_environment.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::instances {
namespace {

namespace fs = std::filesystem;
using Event = CrossProcessBusEvent;
using Group = CrossProcessBusTopicGroup;
using testing::EventInbox;

// Two instances inside one test process: each has its own identity, socket and bus.
struct TwoInstances {
  // Members are built from top to bottom and destroyed in reverse. The centres need the folder and
  // the ids, and the buses need the centres, so the buses go first at the end and the home last.
  testing::TemporaryHome home;
  fs::path folder = home.root() / "Quarnel" / "Bus";
  // Both identities come from the same pid, so their ids must differ by something else. With equal
  // ids the two centres would bind the same socket path, and each bus would take the other's
  // events for its own echo.
  InstanceIdentity aIdentity = InstanceIdentity::make(::getpid());
  InstanceIdentity bIdentity = InstanceIdentity::make(::getpid());
  DistributedNotificationCenter aCenter{folder, aIdentity.id.string()};
  DistributedNotificationCenter bCenter{folder, bIdentity.id.string()};
  CrossProcessBus a{aCenter, aIdentity};
  CrossProcessBus b{bCenter, bIdentity};
  TwoInstances() {
    // Both buses start before a test publishes, because a post reaches just the sockets that are
    // in the folder at that moment; nothing is kept for a later listener.
    a.start();
    b.start();
  }
};

// Builds what a bus receives from its centre, so that a test can hand it over directly with a
// userInfo of its choice, including ones publish would not send.
DistributedNotification notification(const std::string& topic, nlohmann::json userInfo) {
  return {crossProcessBusPrefix() + topic, std::nullopt, std::make_shared<const nlohmann::json>(std::move(userInfo))};
}

TEST(CrossProcessBus, ReachesTheOtherInstanceButNeverItsSender) {
  TwoInstances instances;
  EventInbox aInbox, bInbox;
  instances.a.subscribe(Group::claims, aInbox.handler());
  instances.b.subscribe(Group::claims, bInbox.handler());

  instances.a.publish(Event::claimsReleased("singleton", "file-watcher"));
  ASSERT_TRUE(bInbox.waitFor(1));
  // Compares the whole list, so a duplicate or stray event received by now fails as well.
  EXPECT_EQ(bInbox.events(), std::vector{Event::claimsReleased("singleton", "file-watcher")});

  // A's own echo sits in A's queue before B's answer, so once the answer is in, the echo has
  // been dropped.
  instances.b.publish(Event::claimsAcquired("simulator", "UDID-1"));
  ASSERT_TRUE(aInbox.waitFor(1));
  EXPECT_EQ(aInbox.events(), std::vector{Event::claimsAcquired("simulator", "UDID-1")});
}

TEST(CrossProcessBus, EachSendersEventsArriveOnceAndInOrder) {
  TwoInstances instances;
  EventInbox inbox;
  instances.b.subscribe(Group::project, inbox.handler());
  // The index travels as the relative path, so the receiver can check the order. A burst may fill
  // a receiver's queue; the post then waits for room, up to the one-second send timeout.
  for (int i = 0; i < 200; ++i) instances.a.publish(Event::projectSavedFile("/p", std::to_string(i)));
  ASSERT_TRUE(inbox.waitFor(200));
  auto events = inbox.events();
  // Stops here on a wrong count, which also keeps the indexing below within the vector.
  ASSERT_EQ(events.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(events[i].relativePath, std::to_string(i));
}

TEST(CrossProcessBus, GroupsSelectTheirTopicsAndSubscribersHearInSubscriptionOrder) {
  TwoInstances instances;
  std::vector<std::string> order;
  // The handlers push from b's delivery thread while the test thread reads, so both sides take
  // this mutex.
  std::mutex mutex;
  EventInbox done;
  instances.b.subscribe(Group::auth, [&](const Event&) { std::lock_guard l(mutex); order.push_back("first"); });
  instances.b.subscribe(Group::auth, [&](const Event&) { std::lock_guard l(mutex); order.push_back("second"); });
  // Subscribed last, so it hears the sign-out after both auth handlers have run. Its second event
  // therefore means that order is complete.
  instances.b.subscribe(Group::all, done.handler());
  instances.a.publish(Event::projectPresenceChanged("/x"));  // not an auth topic
  instances.a.publish(Event::authSignedOut());
  ASSERT_TRUE(done.waitFor(2));
  std::lock_guard l(mutex);
  // The presence change reaches done alone, and the sign-out reaches first, second and done. A
  // group that let the presence change through would give four entries instead of two.
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
}

TEST(CrossProcessBus, StopDropsEverySubscriptionEvenAcrossARestart) {
  TwoInstances instances;
  EventInbox dropped, marker;
  auto token = instances.b.subscribe(Group::all, dropped.handler());
  instances.b.stopOnQueue();
  EXPECT_FALSE(instances.b.isStarted());
  // Restarting on the same bus shows that the old subscription is gone, not merely silent while
  // the bus was stopped.
  instances.b.start();
  instances.b.unsubscribe(token);  // a dropped token, twice: nothing changes
  instances.b.unsubscribe(token);
  // A token that no subscribe call returned must be accepted too, without touching other
  // subscriptions.
  instances.b.unsubscribe(std::make_shared<const CrossProcessBusToken>());
  instances.a.publish(Event::authSignedIn());
  instances.b.subscribe(Group::all, marker.handler());
  instances.a.publish(Event::authSignedOut());
  // The sign-in may still reach the marker, which subscribed before it was delivered, so
  // only the sign-out proves that both events have been handed out.
  ASSERT_TRUE(marker.waitFor(1));
  // If the sign-out is not last yet, the event received was the sign-in, and the sign-out is the
  // second one to wait for.
  if (marker.events().back() != Event::authSignedOut()) {
    ASSERT_TRUE(marker.waitFor(2));
  }
  EXPECT_TRUE(dropped.events().empty());
}

TEST(CrossProcessBus, DecodesEveryEventFromItsNameAndPayload) {
  // Each event is turned into its name and payload and decoded again, and must come back equal.
  // The list covers events with no payload, with one field and with two.
  for (const auto& event : {Event::authSignedIn(), Event::authSignedOut(), Event::authTokensRefreshed(),
                            Event::claimsReleased("singleton", "file-watcher"), Event::claimsAcquired("device", "a/b"),
                            Event::projectSavedFile("/Users/me/Shop", "Tests/a.json"), Event::projectPresenceChanged("/p")}) {
    SCOPED_TRACE(event.logDescription());
    EXPECT_EQ(Event::decode(event.notificationName(), event.payloadJSON()), event);
  }
  EXPECT_EQ(Event::authSignedIn().notificationName(), "app.quarnel.bus.auth.signedIn");
  // The keys come out in alphabetical order, so key precedes kind although the kind is the first
  // argument.
  EXPECT_EQ(Event::claimsReleased("k", "v").payloadJSON(), "{\"key\":\"v\",\"kind\":\"k\"}");
  // A payload that the event has no use for is ignored, not refused.
  EXPECT_EQ(Event::decode(crossProcessBusPrefix() + "auth.signedIn", "{\"x\":1}"), Event::authSignedIn());
  // A saved file's lengths are counted in characters: "Übersicht" is nine, however it is spelt.
  EXPECT_EQ(Event::projectSavedFile("/Pro\u0301jekt", "Tests/U\u0308bersicht.json").logDescription(),
            "projectSavedFile projectId.len=8 path.len=20");
}

TEST(CrossProcessBus, RefusesForeignNamesAndBadPayloads) {
  struct Case { std::string name; std::optional<std::string> payload; };
  std::string prefix = crossProcessBusPrefix();
  // Each row breaks one thing: the prefix, the topic, a payload that is absent, not JSON or not an
  // object, a missing field, and last a field of the wrong type. Decoding does not turn the number
  // 3 into text, unlike the reading of userInfo tested further down.
  for (const auto& [name, payload] : std::vector<Case>{
           {"other.bus.auth.signedIn", std::nullopt},
           {prefix + "auth.unknown", std::nullopt},
           {prefix + "claims.released", std::nullopt},
           {prefix + "claims.released", "not json"},
           {prefix + "claims.released", "[]"},
           {prefix + "claims.released", "{\"kind\":\"singleton\"}"},
           {prefix + "project.savedFile", "{\"projectId\":\"/p\"}"},
           {prefix + "project.savedFile", "{\"projectId\":\"/p\",\"relativePath\":3}"},
       }) {
    SCOPED_TRACE(name + " " + payload.value_or("nil"));
    EXPECT_EQ(Event::decode(name, payload), std::nullopt);
  }
}

TEST(CrossProcessBus, ReceivingDropsEchoesAndUndecodableNotificationsWithOneTraceLine) {
  testing::TemporaryHome home;
  auto identity = InstanceIdentity::make(::getpid());
  DistributedNotificationCenter center(home.root() / "Bus", identity.id.string());
  // This bus is not started. Notifications are handed to it on the test thread, so the results can
  // be checked without waiting.
  CrossProcessBus bus(center, identity);
  EventInbox inbox;
  bus.subscribe(Group::all, inbox.handler());
  testing::ScopedEnvironment trace("QUARNEL_MULTI_INSTANCE_TRACE", "1");
  testing::LogCapture capture;

  // The payload is complete and would decode, so the sender's id alone is the reason for the drop.
  bus.handleNotification(notification("claims.released", {{"instanceId", identity.id.string()},
                                                          {"payload", "{\"kind\":\"a\",\"key\":\"b\"}"}}));
  EXPECT_EQ(capture.count("echoSuppressed"), 1);

  // Lacks relativePath, so it cannot decode as a saved file. The text before the first p is 14
  // characters long, so a prefix of 160 holds 146 of the 300.
  std::string longPayload = "{\"projectId\":\"" + std::string(300, 'p') + "\"}";
  bus.handleNotification(notification("project.savedFile", {{"instanceId", "OTHER"}, {"pid", 42}, {"payload", longPayload}}));
  ASSERT_EQ(capture.count("DNC rx decodeFailed"), 1);
  for (const auto& line : capture.messages()) {
    if (line.find("decodeFailed") == std::string::npos) continue;
    EXPECT_NE(line.find("coercedKeys=instanceId,payload,pid"), std::string::npos) << line;
    EXPECT_NE(line.find("payload.prefix=" + longPayload.substr(0, 160)), std::string::npos) << line;
    // One character more than the prefix must not appear, which shows that the payload is really
    // cut at 160.
    EXPECT_EQ(line.find(longPayload.substr(0, 161)), std::string::npos) << line;
  }
  // Length and prefix count characters: an accent written as its own mark belongs to its letter.
  std::string accents;
  // Each accented letter is one character but three bytes: one for the e and two for the mark.
  for (int i = 0; i < 200; ++i) accents += "e\u0301";
  const std::string accented = "{\"projectId\":\"" + accents + "\"}";
  bus.handleNotification(notification("project.savedFile", {{"instanceId", "OTHER"}, {"payload", accented}}));
  ASSERT_EQ(capture.count("DNC rx decodeFailed"), 2);
  // The length is 14 + 200 + 2 = 216 characters. The prefix is again 160 characters, 14 + 146
  // letters, but takes 14 + 146 * 3 = 452 bytes.
  EXPECT_EQ(capture.count(" payload.len=216 payload.prefix=" + accented.substr(0, 14 + 146 * 3)), 1);
  EXPECT_EQ(capture.count(accented.substr(0, 14 + 146 * 3 + 1)), 0);

  // A number where text was expected is read as its text; a sender without an id is no echo.
  bus.handleNotification(notification("project.presenceChanged", {{"pid", 42}, {"payload", "{\"projectId\":\"/p\"}"}}));
  // The inbox holds this one event, so the echo and both undecodable notifications did not reach
  // the subscriber.
  EXPECT_EQ(inbox.events(), std::vector{Event::projectPresenceChanged("/p")});
  EXPECT_EQ(CrossProcessBus::coerceUserInfo(nullptr).size(), 0u);
  nlohmann::json odd = {{"pid", 42}, {"flag", true}, {"ratio", 1.5}};
  EXPECT_EQ(CrossProcessBus::coerceUserInfo(&odd),
            (std::map<std::string, std::string>{{"flag", "true"}, {"pid", "42"}, {"ratio", "1.5"}}));
}

TEST(CrossProcessBus, InstancesOfADeepHomeStillHearEachOther) {
  // A home of this depth puts "<home>/Quarnel/Bus/<instance id>.sock" past the 108 bytes a
  // socket address holds.
  testing::TemporaryHome home;
  fs::path folder = home.root() / std::string(60, 'h') / "Quarnel" / "Bus";
  InstanceIdentity aIdentity = InstanceIdentity::make(::getpid());
  InstanceIdentity bIdentity = InstanceIdentity::make(::getpid());
  // Guards the premise: if the path fitted, the test would pass without trying the replacement
  // folder. The part below the home alone is 61 + 12 + 42 = 115 bytes with a 36-character id.
  ASSERT_GT((folder / (aIdentity.id.string() + ".sock")).native().size(), sizeof(sockaddr_un{}.sun_path));
  DistributedNotificationCenter aCenter{folder, aIdentity.id.string()};
  DistributedNotificationCenter bCenter{folder, bIdentity.id.string()};
  EXPECT_EQ(aCenter.folder(), bCenter.folder());  // worked out alike from the same home
  CrossProcessBus a{aCenter, aIdentity};
  CrossProcessBus b{bCenter, bIdentity};
  a.start();
  b.start();
  EventInbox bInbox;
  b.subscribe(Group::claims, bInbox.handler());
  // A centre that cannot bind reports it in the log and carries on, so listening is checked here
  // before an event is awaited.
  EXPECT_TRUE(aCenter.isListening());
  a.publish(Event::claimsReleased("singleton", "file-watcher"));
  ASSERT_TRUE(bInbox.waitFor(1));
}

TEST(DistributedNotificationCenter, SweepsTheSocketsOfEndedProcesses) {
  testing::TemporaryHome home;
  fs::path folder = home.root() / "Bus";
  DistributedNotificationCenter center(folder, "LIVE");
  // Adding the observer starts listening, which creates the folder and binds LIVE.sock. The dead
  // socket below needs that folder to exist.
  center.addObserver("x", [](const DistributedNotification&) {});
  // A socket left by a process that ended: the file stays, nobody is bound to it.
  fs::path dead = folder / "DEAD.sock";
  int descriptor = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, dead.c_str());
  ASSERT_EQ(::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(descriptor);
  ASSERT_TRUE(fs::exists(dead));

  // The post tries both sockets. LIVE.sock, the centre's own, takes the datagram and counts as 1;
  // DEAD.sock refuses the connection, so it is not counted and its file is removed.
  EXPECT_EQ(center.post({"x", std::nullopt, nullptr}), 1);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(center.socketPath()));
}

}  // namespace
}  // namespace quarnel::instances

namespace quarnel::instances {
namespace {

// Tests run as root, so a process of another user is made by dropping to "nobody" in a child.
TEST(DistributedNotificationCenter, DropsNotificationsFromOtherUsersProcesses) {
  testing::TemporaryHome home;
  fs::path folder = home.root() / "Bus";
  DistributedNotificationCenter center(folder, "SELF");
  EventInbox inbox;
  std::vector<std::string> names;
  std::mutex mutex;
  center.addObserver("x", [&](const DistributedNotification& notification) {
    std::lock_guard lock(mutex);
    names.push_back(notification.object.value_or(""));
  });
  // Let the other user reach the socket at all; our own folder stays private in real use.
  ::chmod(home.root().c_str(), 0711);
  ::chmod(folder.c_str(), 0711);
  ::chmod(center.socketPath().c_str(), 0777);

  // The child leaves through _exit on each path. A normal exit from the test would run the
  // centre's destructor there, which removes the socket file the parent is still using.
  pid_t child = ::fork();
  if (child == 0) {
    // The group is dropped first, since a process that has given up root may no longer change it.
    // Exit code 2 means the switch failed, 3 that the send did.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    int descriptor = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, center.socketPath().c_str());
    // Well formed and addressed to the observer's name, so nothing but the sender's user id can
    // get it dropped. The send leaves out the terminating zero byte, which is not part of the
    // JSON.
    const char datagram[] = "{\"name\":\"x\",\"object\":\"intruder\"}";
    auto sent = ::sendto(descriptor, datagram, sizeof datagram - 1, 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::_exit(sent > 0 ? 0 : 3);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user's process could not send at all";

  // The child has ended, so its datagram is already in the queue ahead of this one. Once "own"
  // arrives, the other has been handled; had it been let through, "intruder" would come first in
  // names.
  center.post({"x", std::string("own"), nullptr});
  ASSERT_TRUE(testing::eventually([&] {
    std::lock_guard lock(mutex);
    return !names.empty();
  }));
  std::lock_guard lock(mutex);
  EXPECT_EQ(names, std::vector<std::string>{"own"});
}

}  // namespace
}  // namespace quarnel::instances
