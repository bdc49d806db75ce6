// The prompt enhancer's backend for the interaction tests: the loopback inference stand-in,
// signed in, behind the real enhance service. A test picks what the next requests meet: an
// answer, an HTTP failure, an answer held back until released, or no server at all.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

#include "app/inference/testing/test_fixture.hpp"
#include "app/ui/prompt_enhancer/prompt_enhancer.hpp"

namespace quarnel::ui::qt::testing {

class EnhancerFixture : public QObject {
  Q_OBJECT
 public:
  // Made after the fixture shell, which points the configuration at its own account backend.
  explicit EnhancerFixture(QObject* parent = nullptr);
  ~EnhancerFixture() override;

  std::shared_ptr<prompt_enhancer::InteractionEnhanceServicing> service() const { return service_; }

  // The next requests are answered with this suggestion (no reasoning for an empty one).
  Q_INVOKABLE void answer(const QString& improvedPrompt, const QString& reasoning = {});
  // The next requests fail with this HTTP status.
  Q_INVOKABLE void fail(int status);
  // The next requests are answered only once release() was called.
  Q_INVOKABLE void holdAnswer(const QString& improvedPrompt);
  Q_INVOKABLE void release();
  // The function URL points at a loopback port nobody listens on, or back at the stand-in.
  Q_INVOKABLE void setReachable(bool reachable);
  // How many enhancement requests reached the stand-in so far.
  Q_INVOKABLE int requests() const;
  // The interaction type and prompt of the last request that reached it.
  Q_INVOKABLE QString lastPrompt() const;

 private:
  inference::test::InferenceFixture world_;
  std::shared_ptr<prompt_enhancer::InteractionEnhanceServicing> service_;
  std::atomic<bool> released_{true};
};

}  // namespace quarnel::ui::qt::testing
