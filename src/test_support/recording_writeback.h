#pragma once
// Tests only: a Writeback that records its calls as text ("start 0+10", "wait 0+10")
// and what each returned; it can fail one of them, or make each call on another
// Writeback (the system's) and return what that returns.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/write_behind.h"

namespace rr::test_support {

class RecordingWriteback final : public model::Writeback {
 public:
  std::vector<std::string> calls;
  std::vector<int> results;
  size_t failing_call = SIZE_MAX;  // the call, counted from 0, that returns `error`
  int error = 0;
  model::Writeback* forward_to = nullptr;

  int start(int fd, model::FileStretch stretch) override {
    return record("start", stretch, forward_to ? forward_to->start(fd, stretch) : 0);
  }
  int wait(int fd, model::FileStretch stretch) override {
    return record("wait", stretch, forward_to ? forward_to->wait(fd, stretch) : 0);
  }

 private:
  int record(std::string_view kind, model::FileStretch stretch, int result) {
    calls.push_back(std::string(kind) + " " + std::to_string(stretch.offset) + "+" + std::to_string(stretch.length));
    if (calls.size() - 1 == failing_call) result = error;
    results.push_back(result);
    return result;
  }
};

}  // namespace rr::test_support
