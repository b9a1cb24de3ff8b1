// One way to say that something failed and why.
//
// A Status is a code the program acts on and a cause written for people
// ("PNG: IDAT: CRC error", "no such file"). Codecs and loaders return one;
// only the driver turns it into what the user reads, so no layer below it
// prints anything.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace wt {

enum class StatusCode {
  kOk,
  kNotFound,          // no such file
  kAccessDenied,      // the file may not be read or written
  kNotAFile,          // a folder, FIFO, socket or device
  kUnknownFormat,     // no reader takes the bytes
  kDamaged,           // a reader took the bytes and found them broken
  kUnsupported,       // a sound file of a kind this program does not read
  kTooLarge,          // beyond the memory limit or a format's own limit
  kNoOutputFormat,    // the output's extension names no format
  kWriteFailed,       // the output could not be written
};

class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(StatusCode code, std::string cause) : code_(code), cause_(std::move(cause)) {}
  static Status Ok() { return {}; }

  bool ok() const { return code_ == StatusCode::kOk; }
  StatusCode code() const { return code_; }
  const std::string& cause() const { return cause_; }

 private:
  StatusCode code_ = StatusCode::kOk;
  std::string cause_;
};

// A value, or the Status that says why there is none.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}  // NOLINT: implicit by design
  Result(Status status) : state_(std::move(status)) {}  // NOLINT
  Result(StatusCode code, std::string cause) : state_(Status(code, std::move(cause))) {}

  bool ok() const { return std::holds_alternative<T>(state_); }
  // The value; only when ok().
  T& value() { return std::get<T>(state_); }
  const T& value() const { return std::get<T>(state_); }
  // Ok() when there is a value.
  Status status() const { return ok() ? Status::Ok() : std::get<Status>(state_); }

 private:
  std::variant<T, Status> state_;
};

}  // namespace wt
