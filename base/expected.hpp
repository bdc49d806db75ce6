// A value or the reason there is none, for operations whose failure is ordinary (a tool that
// is not installed, a child that cannot start) and which the caller handles on the spot.
// Failures that are exceptional throw a `quarnel::Error` instead. The names follow C++23's
// std::expected, so the day the project moves to it this header goes and callers stay.
#pragma once

#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

namespace quarnel::base {

// The failure side of an Expected: `return base::Unexpected(reason);`.
template <class E>
struct Unexpected {
  explicit Unexpected(E failure) : error(std::move(failure)) {}
  E error;
};

// Reading the value of an Expected that holds a failure is a programming error.
class BadExpectedAccess : public std::logic_error {
 public:
  BadExpectedAccess() : std::logic_error("value() of an Expected holding an error") {}
};

template <class T, class E>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : storage_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  template <class G>
  Expected(Unexpected<G> failure) : storage_(std::in_place_index<1>, std::move(failure.error)) {}  // NOLINT

  bool has_value() const noexcept { return storage_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }

  T& value() & { return checked(), std::get<0>(storage_); }
  const T& value() const& { return checked(), std::get<0>(storage_); }
  T&& value() && { return checked(), std::get<0>(std::move(storage_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  template <class U>
  T value_or(U&& fallback) const& {
    return has_value() ? std::get<0>(storage_) : static_cast<T>(std::forward<U>(fallback));
  }

  // Only meaningful when there is no value.
  const E& error() const& { return std::get<1>(storage_); }
  E& error() & { return std::get<1>(storage_); }
  E&& error() && { return std::get<1>(std::move(storage_)); }

 private:
  void checked() const {
    if (!has_value()) throw BadExpectedAccess();
  }
  std::variant<T, E> storage_;
};

// Success without a value, or the reason for the failure.
template <class E>
class [[nodiscard]] Expected<void, E> {
 public:
  Expected() = default;
  template <class G>
  Expected(Unexpected<G> failure) : error_(std::move(failure.error)), failed_(true) {}  // NOLINT

  bool has_value() const noexcept { return !failed_; }
  explicit operator bool() const noexcept { return has_value(); }
  void value() const {
    if (failed_) throw BadExpectedAccess();
  }
  const E& error() const& { return error_; }
  E&& error() && { return std::move(error_); }

 private:
  E error_{};
  bool failed_ = false;
};

}  // namespace quarnel::base
