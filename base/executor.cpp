#include "base/executor.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

namespace quarnel::base {

struct IoContextExecutor::Impl {
  boost::asio::io_context context{1};  // a hint to asio: only one thread ever runs it
};

IoContextExecutor::IoContextExecutor() : impl_(std::make_unique<Impl>()) {}

IoContextExecutor::~IoContextExecutor() = default;

void IoContextExecutor::post(Task task) { boost::asio::post(impl_->context, std::move(task)); }

void IoContextExecutor::postAfter(Duration delay, Task task) {
  if (delay <= Duration::zero()) {
    post(std::move(task));
    return;
  }
  // The timer must live until it fires; its own handler keeps it alive.
  auto timer = std::make_shared<boost::asio::steady_timer>(impl_->context, delay);
  timer->async_wait([timer, task = std::move(task)](const boost::system::error_code& error) {
    if (!error) task();
  });
}

void IoContextExecutor::run() {
  auto keepRunning = boost::asio::make_work_guard(impl_->context);
  impl_->context.restart();
  impl_->context.run();
}

void IoContextExecutor::runUntilIdle() {
  impl_->context.restart();
  impl_->context.run();
}

void IoContextExecutor::stop() {
  // Queued rather than immediate, so that a stop() before run() is not forgotten by the
  // restart() that run() begins with, and so that earlier tasks still run.
  boost::asio::post(impl_->context, [context = &impl_->context] { context->stop(); });
}

}  // namespace quarnel::base
