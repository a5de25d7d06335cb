#pragma once

#include <QString>
#include <optional>
#include <utility>

namespace vantrel {

// Why a step failed, in the words the error box shows.
struct Failure {
    QString error;
};

// The one error shape of the logic: a step gives back its value, or the
// Failure that says why there is none. Result<void> is a step that gives
// nothing back but may fail.
template <typename T> class Result {
  public:
    Result(T value) : value_(std::move(value)) {}
    Result(Failure failure) : error_(std::move(failure.error)) {}

    bool ok() const { return value_.has_value(); }
    const T& value() const { return *value_; }
    const QString& error() const { return error_; }

  private:
    std::optional<T> value_;
    QString error_;
};

template <> class Result<void> {
  public:
    Result() = default;
    Result(Failure failure) : failed_(true), error_(std::move(failure.error)) {}

    bool ok() const { return !failed_; }
    const QString& error() const { return error_; }

  private:
    bool failed_ = false;
    QString error_;
};

} // namespace vantrel
