#include "app/shell/theme.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quarnel::shell {
namespace {

// Where a spring released from rest at 0 stands at `t` seconds on its way to 1.
double designedSpring(Spring spring, double t) {
  const double omega = 2 * std::numbers::pi / spring.response;
  const double zeta = spring.dampingFraction;
  if (zeta == 1) return 1 - (1 + omega * t) * std::exp(-omega * t);
  const double damped = omega * std::sqrt(1 - zeta * zeta);
  return 1 - std::exp(-zeta * omega * t) * (std::cos(damped * t) + zeta * omega / damped * std::sin(damped * t));
}

struct Course {
  double peak = 0;        // the farthest it goes
  double settledAt = 0;   // seconds until it stays within 2 % of its target
};

// Qt Quick's SpringAnimation stepping from 0 to 1 with the given constants, one 16 ms step at
// a time, as Qt does it.
Course qtCourse(SpringSteps steps) {
  Course course;
  double x = 0, v = 0;
  for (int step = 1; step * kSpringStepSeconds < 3; ++step) {
    v = v + steps.spring * (1 - x) - steps.damping * v;
    x += v * kSpringStepSeconds;
    course.peak = std::max(course.peak, x);
    if (std::abs(1 - x) > 0.02) course.settledAt = step * kSpringStepSeconds;
  }
  return course;
}

Course designedCourse(Spring spring) {
  Course course;
  for (double t = 0.0005; t < 3; t += 0.0005) {
    const double x = designedSpring(spring, t);
    course.peak = std::max(course.peak, x);
    if (std::abs(1 - x) > 0.02) course.settledAt = t;
  }
  return course;
}

// Every spring the window uses moves in Qt as designed: it overshoots as far and settles within
// a frame or two of the same time, the quick, bouncy ones included.
TEST(SpringStepsTest, QtSpringsOvershootAndSettleAsDesigned) {
  const Spring springs[] = {MotionLooks::windowSpring, MotionLooks::tileSpring,  MotionLooks::orderSpring,
                            MotionLooks::labelSpring,  MotionLooks::liftSpring,  MotionLooks::layerSpring,
                            MotionLooks::pressSpring,  MotionLooks::touchSpring, MotionLooks::fingerSpring,
                            MotionLooks::cutoutSpring, MotionLooks::stripSpring, MotionLooks::noticeSpring,
                            MotionLooks::footerSpring, MotionLooks::followSpring, MotionLooks::glowFollowSpring};
  for (const Spring spring : springs) {
    SCOPED_TRACE(::testing::Message() << "response " << spring.response << ", damping " << spring.dampingFraction);
    const SpringSteps steps = springSteps(spring);
    ASSERT_GT(steps.damping, 0);
    ASSERT_LT(steps.damping, 1);  // Qt takes none above 1
    const Course qt = qtCourse(steps), designed = designedCourse(spring);
    EXPECT_NEAR(qt.peak, designed.peak, 0.005);
    EXPECT_NEAR(qt.settledAt, designed.settledAt, 2 * kSpringStepSeconds);
  }
}

TEST(SpringStepsTest, NoResponseIsNoSpring) {
  EXPECT_EQ(springSteps({0, 0.8}).spring, 0);
  EXPECT_EQ(springSteps({-1, 0.8}).damping, 0);
}

}  // namespace
}  // namespace quarnel::shell
