#pragma once
// Tests only: the system's openat and mkdirat, answering first as a network file
// system does in a race between nodes, and counting the calls.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "model/cache_folder.h"

namespace rr::test_support {

class ScriptedEntryCalls final : public model::EntryCalls {
 public:
  int exists_answers = 0;                // opens with O_CREAT that say EEXIST before the system is asked
  int vanishing_makes = 0;               // folders made that are removed again at once (another node's make undone)
  std::function<void(int)> before_open;  // called with the open's number, counted from 1
  std::function<void(const std::string&)> before_entry;  // called with the name before each open and make
  int opens = 0;
  int makes = 0;

  int open_at(int folder, const char* name, int flags, mode_t mode) override {
    ++opens;
    if (before_open) before_open(opens);
    if (before_entry) before_entry(name);
    if ((flags & O_CREAT) != 0 && exists_answers > 0) {
      --exists_answers;
      errno = EEXIST;
      return -1;
    }
    return ::openat(folder, name, flags, mode);
  }

  int make_folder_at(int folder, const char* name, mode_t mode) override {
    ++makes;
    if (before_entry) before_entry(name);
    const int made = ::mkdirat(folder, name, mode);
    if (made == 0 && vanishing_makes > 0) {
      --vanishing_makes;
      if (::unlinkat(folder, name, AT_REMOVEDIR) != 0) return -1;
    }
    return made;
  }
};

}  // namespace rr::test_support
