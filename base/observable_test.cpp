#include "base/observable.hpp"

#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/executor.hpp"
#include "base/observable_publisher.hpp"

namespace quarnel::base {
namespace {

TEST(Observable, NotifiesOnlyRealChanges) {
  Observable<std::string> title("Login");
  std::vector<std::string> heard;
  auto subscription = title.subscribe([&](const std::string& value) { heard.push_back(value); });
  EXPECT_TRUE(heard.empty());  // subscribing reports nothing by itself
  struct Case { const char* value; bool changes; };
  for (auto [value, changes] : std::vector<Case>{
           {"Login", false}, {"Checkout", true}, {"Checkout", false}, {"Login", true}, {"", true}, {"", false}}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(title.set(value), changes);
    EXPECT_EQ(title.value(), value);
  }
  EXPECT_EQ(heard, (std::vector<std::string>{"Checkout", "Login", ""}));
}

TEST(Observable, CancelledOrDestroyedSubscriptionsHearNothing) {
  Observable<int> count;
  std::vector<std::string> heard;
  auto first = count.subscribe([&](int value) { heard.push_back("first " + std::to_string(value)); });
  std::optional<Subscription> second =
      count.subscribe([&](int value) { heard.push_back("second " + std::to_string(value)); });
  auto third = count.subscribe([&](int value) { heard.push_back("third " + std::to_string(value)); });
  count.set(1);
  first.cancel();
  second.reset();
  auto moved = std::move(third);  // the moved-to handle keeps the subscription
  third.cancel();                 // the moved-from one holds nothing
  count.set(2);
  moved = Subscription();  // assigning over a handle cancels what it held
  count.set(3);
  EXPECT_EQ(heard, (std::vector<std::string>{"first 1", "second 1", "third 1", "third 2"}));
}

TEST(Observable, SubscriptionMayOutliveTheObservable) {
  Subscription subscription;
  {
    Observable<int> count;
    subscription = count.subscribe([](int) {});
  }
  subscription.cancel();  // must not touch the gone observable
}

TEST(Observable, SubscribersMayCancelAndSubscribeWhileNotified) {
  Observable<int> count;
  std::vector<std::string> heard;
  Subscription once;
  Subscription late;
  once = count.subscribe([&](int value) {
    heard.push_back("once " + std::to_string(value));
    once.cancel();
    late = count.subscribe([&](int value) { heard.push_back("late " + std::to_string(value)); });
  });
  auto steady = count.subscribe([&](int value) { heard.push_back("steady " + std::to_string(value)); });
  count.set(1);
  count.set(2);
  EXPECT_EQ(heard, (std::vector<std::string>{"once 1", "steady 1", "steady 2", "late 2"}));
}

TEST(Observable, ANestedChangeIsTheLastValueEveryoneHears) {
  Observable<int> level;
  std::vector<std::string> heard;
  auto clamp = level.subscribe([&](int value) {
    heard.push_back("clamp " + std::to_string(value));
    if (value > 10) level.set(10);
  });
  auto display = level.subscribe([&](int value) { heard.push_back("display " + std::to_string(value)); });
  level.set(42);
  EXPECT_EQ(level.value(), 10);
  // The display never hears the stale 42 after (or instead of) the 10.
  EXPECT_EQ(heard, (std::vector<std::string>{"clamp 42", "clamp 10", "display 10"}));
}

TEST(Observable, ASubscriberMayDestroyTheObservable) {
  auto count = std::make_unique<Observable<int>>(0);
  std::vector<int> heard;
  auto destroyer = count->subscribe([&](int) { count.reset(); });
  auto after = count->subscribe([&](int value) { heard.push_back(value); });
  count->set(7);
  EXPECT_EQ(count, nullptr);
  EXPECT_EQ(heard, (std::vector<int>{7}));
}

// The subscribers after the one that destroyed it hear the value it was given, which outlives
// it (a text too long to sit inside the string, so that a freed copy would show).
TEST(Observable, TheSubscribersAfterItsDestructionHearItsValue) {
  auto title = std::make_unique<Observable<std::string>>();
  const std::string value(200, 'x');
  std::vector<std::string> heard;
  auto before = title->subscribe([&](const std::string& text) { heard.push_back(text); });
  auto destroyer = title->subscribe([&](const std::string&) { title.reset(); });
  auto after = title->subscribe([&](const std::string& text) { heard.push_back(text); });
  auto last = title->subscribe([&](const std::string& text) { heard.push_back(text); });
  title->set(value);
  EXPECT_EQ(title, nullptr);
  EXPECT_EQ(heard, (std::vector<std::string>{value, value, value}));
  // Their subscriptions end harmlessly after it.
  after.cancel();
}

// The subscriber that destroys it may still read the value it was handed, and a nested change
// made before the destruction is what the rest hear.
TEST(Observable, TheValueHandedToTheSubscriberThatDestroysItOutlivesTheDestruction) {
  auto title = std::make_unique<Observable<std::string>>();
  std::string readAfter;
  std::vector<std::string> heard;
  auto destroyer = title->subscribe([&](const std::string& text) {
    if (text == std::string(100, 'a')) {
      title->set(std::string(100, 'b'));
      return;
    }
    title.reset();
    readAfter = text;
  });
  auto after = title->subscribe([&](const std::string& text) { heard.push_back(text); });
  title->set(std::string(100, 'a'));
  EXPECT_EQ(readAfter, std::string(100, 'b'));
  EXPECT_EQ(heard, (std::vector<std::string>{std::string(100, 'b')}));
}

// Read from inside a notification and after it, the value is the one set, also after a nested set.
TEST(Observable, ItsValueReadsTheSameDuringAndAfterANotification) {
  Observable<std::string> title;
  std::vector<std::string> seen;
  auto echo = title.subscribe([&](const std::string&) {
    seen.push_back(title.value());
    if (title.value() == "one") EXPECT_TRUE(title.set("two"));
    EXPECT_FALSE(title.set(title.value()));
  });
  title.set("one");
  EXPECT_EQ(title.value(), "two");
  EXPECT_EQ(seen, (std::vector<std::string>{"one", "two"}));
}

}  // namespace
}  // namespace quarnel::base

namespace quarnel::base {
namespace {

// A worker's values reach the observable on its owner's loop, in the order given, and none after
// the publisher ended.
TEST(ObservablePublisher, AWorkersChangesArriveOnTheOwnersLoopInOrder) {
  IoContextExecutor loop;
  std::thread owner([&loop] { loop.run(); });
  const auto ownerThread = owner.get_id();
  Observable<int> progress{0};
  std::vector<int> heard;
  bool offOwner = false;
  std::promise<Subscription> subscribed;
  loop.post([&] {
    subscribed.set_value(progress.subscribe([&](const int& value) {
      offOwner = offOwner || std::this_thread::get_id() != ownerThread;
      heard.push_back(value);
    }));
  });
  auto subscription = subscribed.get_future().get();
  auto publisher = std::make_unique<ObservablePublisher>(loop);
  std::thread worker([&publisher, &progress] {
    for (int step = 1; step <= 50; ++step) publisher->set(progress, step);
  });
  worker.join();
  std::promise<void> ended;
  loop.post([&] {
    publisher.reset();  // ends on the owner's loop, as its owner does
    ended.set_value();
  });
  ended.get_future().wait();
  std::promise<void> drained;
  loop.post([&] { drained.set_value(); });
  drained.get_future().wait();
  loop.stop();
  owner.join();
  std::vector<int> expected(50);
  for (int step = 1; step <= 50; ++step) expected[step - 1] = step;
  EXPECT_EQ(heard, expected);
  EXPECT_FALSE(offOwner);
}

TEST(ObservablePublisher, DropsWhatArrivesAfterItEnded) {
  IoContextExecutor loop;
  Observable<std::string> message;
  {
    ObservablePublisher publisher(loop);
    publisher.set(message, "late");
  }
  loop.runUntilIdle();
  EXPECT_EQ(message.value(), "");
}

}  // namespace
}  // namespace quarnel::base
