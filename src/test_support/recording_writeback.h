#pragma once
// Tests only: a Writeback that records its calls as text ("start 0+10", "wait 0+10")
// and can fail one of them.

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
  size_t failing_call = SIZE_MAX;  // the call, counted from 0, that returns `error`
  int error = 0;

  int start(int, model::FileStretch stretch) override { return record("start", stretch); }
  int wait(int, model::FileStretch stretch) override { return record("wait", stretch); }

 private:
  int record(std::string_view kind, model::FileStretch stretch) {
    calls.push_back(std::string(kind) + " " + std::to_string(stretch.offset) + "+" + std::to_string(stretch.length));
    return calls.size() - 1 == failing_call ? error : 0;
  }
};

}  // namespace rr::test_support
