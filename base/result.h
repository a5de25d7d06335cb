#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>
#include <utility>

namespace vantrel {

// Why a step failed, in the words the error box shows.
struct Failure {
    QString error;
};

// The one error shape of the logic: a step gives back its value, or the
// Failure that says why there is none. Result<void> is a step that gives
// nothing back but may fail. A result left unread is a failure gone unseen,
// so the compiler says so.
template <typename T> class [[nodiscard]] Result {
  public:
    Result(T value) : value_(std::move(value)) {}
    Result(Failure failure) : error_(std::move(failure.error)) {}

    bool ok() const { return value_.has_value(); }
    // Only of a result that is ok(): asking a failure for its value is a
    // fault of the caller, stopped here rather than read as garbage.
    const T& value() const {
        if (!value_) [[unlikely]]
            qFatal("Result::value() of a failure: %s", qPrintable(error_));
        return *value_;
    }
    const QString& error() const { return error_; }

  private:
    std::optional<T> value_;
    QString error_;
};

template <> class [[nodiscard]] Result<void> {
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
