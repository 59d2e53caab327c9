// Error values: success or a message, with context added on the way up.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace base {

class Error {
 public:
  // Success.
  Error() = default;
  // A failure carrying `message`; an empty message is success.
  explicit Error(std::string message) : message_(std::move(message)) {}

  explicit operator bool() const { return !message_.empty(); }
  bool Ok() const { return message_.empty(); }

  // "`what`: cause"; wrapping success stays success. A retryable cause stays retryable.
  Error Wrap(std::string_view what) const {
    if (!*this) return Error();
    Error wrapped(std::string(what) + ": " + message_);
    wrapped.retryable_ = retryable_;
    return wrapped;
  }
  const std::string& Message() const { return message_; }

  // The same failure marked transient: the same request, sent again as it is, may succeed (a
  // connection the server closed before replying). Success stays success and is never retryable.
  Error AsRetryable() const {
    Error marked = *this;
    marked.retryable_ = !message_.empty();
    return marked;
  }
  // Whether the failure was marked transient with AsRetryable.
  bool Retryable() const { return retryable_; }

  bool operator==(const Error&) const = default;

 private:
  std::string message_;
  bool retryable_ = false;
};

// The failures among `errors` joined by "; " in order; success when none failed.
Error Join(const std::vector<Error>& errors);

// "<what>: <reason>" with the system's reason for `err` worded as the C library words it
// ("open /x: No such file or directory").
Error SystemError(std::string_view what, int err);

// `error` with the first letter after its last ": " in lower case: the system's reason as the
// family's other tools and kubectl print it ("open /x: no such file or directory").
Error LowerCaseReason(const Error& error);

// "line L, column C" of byte `offset` in `text`, both counted from 1 (the column in bytes).
std::string TextPosition(std::string_view text, std::size_t offset);
// "line L, column C" for a line and column already counted from 1.
std::string TextPosition(std::size_t line, std::size_t column);

// A value or the error that kept it from being made.
template <typename T>
using Result = std::expected<T, Error>;

// Shorthand for `return Fail(...)` in functions returning Result<T>.
inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected(Error(std::move(message)));
}
inline std::unexpected<Error> Fail(Error error) { return std::unexpected(std::move(error)); }

}  // namespace base
