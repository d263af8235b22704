// The outcome of a call that may fail, with its reason: what the system
// said, where it said anything.
#pragma once

#include <string>
#include <utility>

namespace tessivar {

class Status {
 public:
  Status() = default;  // success
  // A failure; its reason in the system's own words ("No such file or
  // directory"), or empty where the system gave none.
  static Status failure(std::string reason = {}) { return Status(std::move(reason)); }

  bool ok() const { return !failed_; }
  const std::string& reason() const { return reason_; }

 private:
  explicit Status(std::string reason) : failed_(true), reason_(std::move(reason)) {}
  bool failed_ = false;
  std::string reason_;
};

}  // namespace tessivar
