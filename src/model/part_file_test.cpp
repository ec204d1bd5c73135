#include "model/part_file.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <fstream>

#include "model/hub_home.h"
#include "model/scratch_directory.h"

namespace rr::model {
namespace {

namespace fs = std::filesystem;

std::string sha256_hex(std::string_view data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  std::string hex;
  for (unsigned char byte : digest) {
    hex += "0123456789abcdef"[byte >> 4];
    hex += "0123456789abcdef"[byte & 0xf];
  }
  return hex;
}

// Content longer than the write buffer, with no repeating period that could hide
// a misplaced piece.
std::string content_of_size(size_t size) {
  std::string content(size, '\0');
  uint32_t state = 12345;
  for (char& c : content) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  return content;
}

class PartFileTest : public ::testing::Test {
 protected:
  ScratchDirectory scratch;
  fs::path part = scratch.path() / "e.part";
  fs::path blob = scratch.path() / "e";
  const std::string content = content_of_size(PartFile::write_buffer_size * 2 + 12345);

  void write_part(std::string_view bytes) { std::ofstream(part, std::ios::binary) << bytes; }

  PartFile open(std::string expected_sha256 = {}) {
    auto opened = PartFile::open(part, std::move(expected_sha256));
    EXPECT_TRUE(std::holds_alternative<PartFile>(opened));
    return std::move(std::get<PartFile>(opened));
  }

  // Feeds `body` in pieces of 8192 bytes, as a connection hands them over.
  void feed(PartFile& file, std::string_view body) {
    for (size_t at = 0; at < body.size(); at += 8192) {
      ASSERT_EQ(file.append(std::span(body.data() + at, std::min<size_t>(8192, body.size() - at))), std::nullopt);
    }
  }

  std::string text_of(const std::optional<HubError>& error) { return error ? hub_error_text(*error) : "ok"; }
};

TEST_F(PartFileTest, AFreshDownloadCreatesThePartAndEndsAsTheBlob) {
  PartFile file = open(sha256_hex(content));
  EXPECT_TRUE(fs::exists(part));
  EXPECT_EQ(file.resume_offset(), 0u);
  ASSERT_EQ(file.begin_body(200, std::nullopt), std::nullopt);
  feed(file, content);
  EXPECT_EQ(text_of(file.complete(content.size(), "m.gguf", blob)), "ok");
  EXPECT_FALSE(fs::exists(part));
  EXPECT_EQ(read_whole_file(blob), content);
}

TEST_F(PartFileTest, AResumedDownloadHashesThePartOnDiskFirst) {
  const size_t kept = PartFile::write_buffer_size + 77;
  write_part(content.substr(0, kept));
  PartFile file = open(sha256_hex(content));
  ASSERT_EQ(file.resume_offset(), kept);
  ASSERT_EQ(file.begin_body(206, kept), std::nullopt);
  feed(file, content.substr(kept));
  EXPECT_EQ(text_of(file.complete(content.size(), "m.gguf", blob)), "ok");
  EXPECT_EQ(read_whole_file(blob), content);
}

TEST_F(PartFileTest, AFullReplyToAResumedRequestStartsOver) {
  write_part("stale bytes of another attempt");
  PartFile file = open(sha256_hex(content));
  ASSERT_EQ(file.begin_body(200, std::nullopt), std::nullopt);
  feed(file, content);
  EXPECT_EQ(text_of(file.complete(content.size(), "m.gguf", blob)), "ok");
  EXPECT_EQ(read_whole_file(blob), content);
}

TEST_F(PartFileTest, APartialReplyMustStartWhereThePartEnds) {
  for (std::optional<uint64_t> start : {std::optional<uint64_t>(0), std::optional<uint64_t>(11), std::optional<uint64_t>()}) {
    write_part("0123456789");
    PartFile file = open();
    EXPECT_EQ(text_of(file.begin_body(206, start)), "Header Content-Range is invalid");
  }
  EXPECT_EQ(read_whole_file(part), "0123456789");
}

TEST_F(PartFileTest, ALengthOtherThanTheSizeKeepsThePartForTheNextRun) {
  for (size_t received : {content.size() - 1, content.size() + 1}) {
    fs::remove(part);
    std::string body = content.substr(0, std::min(received, content.size()));
    body.resize(received, 'x');
    PartFile file = open();
    ASSERT_EQ(file.begin_body(200, std::nullopt), std::nullopt);
    feed(file, body);
    EXPECT_EQ(text_of(file.complete(content.size(), "m.gguf", blob)),
              "Incomplete download of 'm.gguf': expected " + std::to_string(content.size()) + " bytes, got "
                  + std::to_string(received));
    EXPECT_EQ(read_whole_file(part), body);
    EXPECT_FALSE(fs::exists(blob));
  }
}

TEST_F(PartFileTest, AChecksumMismatchDeletesThePart) {
  const std::string expected = sha256_hex("something else");
  PartFile file = open(expected);
  ASSERT_EQ(file.begin_body(206, 0), std::nullopt);
  feed(file, content);
  EXPECT_EQ(text_of(file.complete(content.size(), "m.gguf", blob)),
            "Checksum mismatch for 'm.gguf': expected SHA-256 " + expected + ", got " + sha256_hex(content));
  EXPECT_FALSE(fs::exists(part));
  EXPECT_FALSE(fs::exists(blob));
}

TEST_F(PartFileTest, ACorruptedResumedPrefixIsCaught) {
  std::string prefix = content.substr(0, 1000);
  prefix[500] ^= 1;
  write_part(prefix);
  PartFile file = open(sha256_hex(content));
  ASSERT_EQ(file.begin_body(206, 1000), std::nullopt);
  feed(file, content.substr(1000));
  EXPECT_NE(text_of(file.complete(content.size(), "m.gguf", blob)).find("Checksum mismatch"), std::string::npos);
}

TEST_F(PartFileTest, UpperCaseTagsMatchToo) {
  std::string upper = sha256_hex(content);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
  PartFile file = open(upper);
  ASSERT_EQ(file.begin_body(200, std::nullopt), std::nullopt);
  feed(file, content);
  EXPECT_EQ(text_of(file.complete(content.size(), "m.gguf", blob)), "ok");
}

TEST_F(PartFileTest, OnDiskIsAlwaysAPrefixOfWhatArrived) {
  PartFile file = open();
  ASSERT_EQ(file.begin_body(200, std::nullopt), std::nullopt);
  for (size_t at = 0; at < content.size(); at += 8192) {
    ASSERT_EQ(file.append(std::span(content.data() + at, std::min<size_t>(8192, content.size() - at))), std::nullopt);
    const std::string on_disk = *read_whole_file(part);
    ASSERT_EQ(on_disk, content.substr(0, on_disk.size())) << "after " << at;
    ASSERT_GE(on_disk.size() + PartFile::write_buffer_size, at) << "buffered more than the write buffer";
  }
}

TEST_F(PartFileTest, AFlushKeepsEverythingReceivedWhenTheBodyBreaksOff) {
  const std::string received = content.substr(0, PartFile::write_buffer_size + 5000);
  {
    PartFile file = open(sha256_hex(content));
    ASSERT_EQ(file.begin_body(200, std::nullopt), std::nullopt);
    feed(file, received);
    ASSERT_EQ(file.flush(), std::nullopt);
  }
  EXPECT_EQ(read_whole_file(part), received);
  PartFile resumed = open(sha256_hex(content));
  EXPECT_EQ(resumed.resume_offset(), received.size());
}

TEST_F(PartFileTest, APartThatCannotBeCreatedIsAnInputOutputFailure) {
  auto opened = PartFile::open(scratch.path() / "missing" / "e.part", "");
  ASSERT_TRUE(std::holds_alternative<HubError>(opened));
  EXPECT_EQ(hub_error_text(std::get<HubError>(opened)), "I/O error No such file or directory (os error 2)");
}

}  // namespace
}  // namespace rr::model
