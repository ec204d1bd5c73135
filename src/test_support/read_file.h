#pragma once
// Tests only: the whole content of a file, read as bytes.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace rr::test_support {

/// The bytes of the file at `path`, followed through links. A file that cannot be
/// opened or read fails the test and reads as "", so that a missing file is never
/// taken for an empty one.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream contents;
  if (file.is_open()) contents << file.rdbuf();
  if (!file.is_open() || file.bad()) {
    ADD_FAILURE() << "cannot read " << path;
    return "";
  }
  return contents.str();
}

}  // namespace rr::test_support
