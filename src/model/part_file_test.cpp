/*
 * Runs PartFile against real files in a scratch cache folder: a test leaves a part on disk, opens
 * it, feeds a body as a connection would and looks at the messages, the part and the blob. The
 * content is larger than two write buffers, so buffering, flushing and resuming all take place.
 * Later tests swap in a recording writeback to see which stretches are handed to the disk and to
 * make such a call fail. Where a test reopens a part, it stands for the next run of the program.
 */
#include "model/part_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fstream>

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include "test_support/read_file.h"
#include "test_support/recording_writeback.h"
#include "test_support/scratch_cache_folder.h"

namespace rr::model {
namespace {

namespace fs = std::filesystem;

// Computes the digest with the one-shot SHA256 call, apart from the incremental hashing under
// test, so the two can be compared.
std::string sha256_hex(std::string_view data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  std::string hex;
  for (unsigned char byte : digest) {
    // The high four bits come first: byte 0xa7 gives "a", then "7".
    hex += "0123456789abcdef"[byte >> 4];
    hex += "0123456789abcdef"[byte & 0xf];
  }
  return hex;
}

// Content longer than the write buffer, with no repeating period that could hide
// a misplaced piece.
std::string content_of_size(size_t size) {
  std::string content(size, '\0');
  // A fixed start value gives the same content in each run, so a failure can be repeated.
  uint32_t state = 12345;
  for (char& c : content) {
    state = state * 1103515245u + 12345u;
    // Takes the top byte, since the low bits of such a generator repeat after short periods: the
    // lowest one merely alternates.
    c = static_cast<char>(state >> 24);
  }
  return content;
}

class PartFileTest : public ::testing::Test {
 protected:
  test_support::ScratchCacheFolder blobs;
  fs::path part = blobs.path() / "e.part";
  fs::path blob = blobs.path() / "e";
  // 2,109,497 bytes: two full buffers of 1,048,576 and a rest of 12,345 that reaches the file only
  // through the flush in complete().
  const std::string content = content_of_size(PartFile::kWriteBufferSize * 2 + 12345);

  // Replaces what the part held. The temporary stream closes at the end of the statement, so the
  // bytes are in the file before a test opens it.
  void write_part(std::string_view bytes) { std::ofstream(part, std::ios::binary) << bytes; }

  // Without arguments it expects the full content's size and no digest, so tests that omit the
  // digest see size and status checks alone.
  PartFile open(std::string expected_sha256 = {}, std::optional<uint64_t> size = std::nullopt) {
    auto opened = PartFile::open(
        blobs.folder(), "e.part",
        {.file_name = "m.gguf", .size = size.value_or(content.size()), .sha256 = std::move(expected_sha256)});
    EXPECT_TRUE(std::holds_alternative<PartFile>(opened));
    return std::move(std::get<PartFile>(opened));
  }

  // Feeds `body` in pieces of 8192 bytes, as a connection hands them over.
  void feed(PartFile& file, std::string_view body) {
    for (size_t at = 0; at < body.size(); at += 8192) {
      // A fatal assertion leaves only this helper, not the test that called it; the test goes on
      // to its own checks.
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
  EXPECT_EQ(text_of(file.complete(blobs.folder(), "e")), "ok");
  // The part was renamed, not copied, so its old name is gone.
  EXPECT_FALSE(fs::exists(part));
  EXPECT_EQ(test_support::read_file(blob), content);
}

TEST_F(PartFileTest, AResumedDownloadHashesThePartOnDiskFirst) {
  // 77 bytes more than one buffer, so hashing the part from disk needs more than one read.
  const size_t kept = PartFile::kWriteBufferSize + 77;
  write_part(content.substr(0, kept));
  PartFile file = open(sha256_hex(content));
  ASSERT_EQ(file.resume_offset(), kept);
  ASSERT_EQ(file.begin_body(206, kept), std::nullopt);
  feed(file, content.substr(kept));
  EXPECT_EQ(text_of(file.complete(blobs.folder(), "e")), "ok");
  EXPECT_EQ(test_support::read_file(blob), content);
}

TEST_F(PartFileTest, AFullReplyToAResumedRequestStartsOver) {
  // These bytes are not a prefix of the content. If the 200 reply did not empty the file, or if
  // they were hashed, complete() would fail.
  write_part("stale bytes of another attempt");
  PartFile file = open(sha256_hex(content));
  ASSERT_EQ(file.begin_body(200, std::nullopt), std::nullopt);
  feed(file, content);
  EXPECT_EQ(text_of(file.complete(blobs.folder(), "e")), "ok");
  EXPECT_EQ(test_support::read_file(blob), content);
}

TEST_F(PartFileTest, APartialReplyMustStartWhereThePartEnds) {
  // The part holds 10 bytes, so only a start of 10 would do. Tried are a start before the end, one
  // just past it, and none at all.
  for (std::optional<uint64_t> start :
       {std::optional<uint64_t>(0), std::optional<uint64_t>(11), std::optional<uint64_t>()}) {
    write_part("0123456789");
    PartFile file = open();
    EXPECT_EQ(text_of(file.begin_body(206, start)), "Header Content-Range is invalid");
  }
  EXPECT_EQ(test_support::read_file(part), "0123456789");
}

TEST_F(PartFileTest, AShorterBodyKeepsThePartForTheNextRun) {
  // One byte short is the smallest gap the size check must notice.
  const std::string body = content.substr(0, content.size() - 1);
  PartFile file = open();
  ASSERT_EQ(file.begin_body(200, std::nullopt), std::nullopt);
  feed(file, body);
  EXPECT_EQ(text_of(file.complete(blobs.folder(), "e")), "Incomplete download of 'm.gguf': expected " +
                                                             std::to_string(content.size()) + " bytes, got " +
                                                             std::to_string(body.size()));
  EXPECT_EQ(test_support::read_file(part), body);
  EXPECT_FALSE(fs::exists(blob));
}

// However the surplus arrives, the file ends with exactly the bytes up to the size,
// and the next run completes those without a request.
TEST_F(PartFileTest, BytesPastTheSizeAreNeverKept) {
  struct Case {
    const char* name;
    size_t on_disk;  // bytes of the content in the part file before
    long status;
    std::string surplus;  // sent after the rest of the content
    size_t piece;         // the size of the pieces the body arrives in
  };
  // 8 MiB, about four times the content, stands for a server that does not stop sending.
  const std::string endless(8 * PartFile::kWriteBufferSize, 'x');
  const std::vector<Case> cases = {
      {"one byte more, fresh", 0, 200, "x", 8192},
      {"one byte more, resumed", 5000, 206, "x", 8192},
      {"surplus in the same piece as the end", 0, 200, std::string(100, 'x'), 3000},
      {"an endless body in small pieces", 0, 200, endless, 8192},
      {"an endless body in huge pieces", 1000, 206, endless, 3 * PartFile::kWriteBufferSize},
      {"a full reply to a resumed request", 5000, 200, endless, 8192},
      {"a megabyte more, resumed", 40000, 206, std::string(size_t{1} << 20, 's'), 65536},
      {"an endless partial reply from the first byte", 0, 206, endless, 8192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(part);
    if (c.on_disk > 0) write_part(content.substr(0, c.on_disk));
    // A 206 body holds only what follows the bytes on disk; a 200 body repeats the content from
    // its first byte.
    const std::string body = (c.status == 206 ? content.substr(c.on_disk) : content) + c.surplus;
    {
      PartFile file = open(sha256_hex(content));
      // on_disk doubles as the range start for 206 replies; with status 200 begin_body does not
      // look at it.
      ASSERT_EQ(file.begin_body(c.status, c.on_disk), std::nullopt);
      std::optional<HubError> failure;
      size_t at = 0;
      // The step is also added after the failing piece, so "at" ends past that piece. This is why
      // the bound below allows one piece beyond the size.
      for (; at < body.size() && !failure; at += c.piece)
        failure = file.append(std::span(body.data() + at, std::min(c.piece, body.size() - at)));
      EXPECT_EQ(text_of(failure),
                "Incomplete download of 'm.gguf': expected " + std::to_string(content.size()) + " bytes, got more");
      EXPECT_LE(at, content.size() + c.piece) << "went on reading past the size";
      // Read while the PartFile still exists: append() itself must have written the kept prefix
      // before reporting the surplus.
      EXPECT_EQ(test_support::read_file(part), content);
    }
    // Opened after the first PartFile is gone. Its digest starts anew, so complete() has to hash
    // the whole part from disk.
    PartFile next_run = open(sha256_hex(content));
    EXPECT_EQ(next_run.resume_offset(), content.size());
    EXPECT_EQ(text_of(next_run.complete(blobs.folder(), "e")), "ok");
    EXPECT_EQ(test_support::read_file(blob), content);
    // The next case checks a blob of its own, not this one.
    fs::remove(blob);
  }
}

TEST_F(PartFileTest, AWholePartCompletesWithNoBodyAndIsStillChecked) {
  std::string corrupted = content;
  // Flips one bit and keeps the length, so the size check passes and only the digest can tell.
  corrupted[content.size() / 2] ^= 1;
  for (const auto& [on_disk, digest, outcome] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {content, sha256_hex(content), "ok"},
           {content, "", "ok"},
           {corrupted, sha256_hex(content),
            "Checksum mismatch for 'm.gguf': expected SHA-256 " + sha256_hex(content) + ", got " +
                sha256_hex(corrupted)},
       }) {
    write_part(on_disk);
    PartFile file = open(digest);
    ASSERT_EQ(file.resume_offset(), content.size());
    // No begin_body() came before, which makes complete() hash the file from disk when a digest is
    // given.
    EXPECT_EQ(text_of(file.complete(blobs.folder(), "e")), outcome);
    EXPECT_EQ(fs::exists(blob), outcome == "ok");
    // Gone in all three cases: renamed when the content is accepted, deleted when the digest
    // differs.
    EXPECT_FALSE(fs::exists(part));
    fs::remove(blob);
  }
}

TEST_F(PartFileTest, ALongerPartIsCorruptAndStaysAsItIs) {
  // 11 bytes against an expected size of 10. The last assertion shows that refusing the part
  // neither shortens nor deletes it.
  write_part("0123456789+");
  auto opened = PartFile::open(blobs.folder(), "e.part", {.file_name = "m.gguf", .size = 10, .sha256 = ""});
  ASSERT_TRUE(std::holds_alternative<HubError>(opened));
  EXPECT_EQ(hub_error_text(std::get<HubError>(opened)), "Invalid part file - corrupted file");
  EXPECT_EQ(test_support::read_file(part), "0123456789+");
}

TEST_F(PartFileTest, OnlyAFullOrPartialReplyCarriesContent) {
  for (long status : {201L, 202L, 203L, 204L, 205L, 300L, 301L, 302L, 304L, 307L, 308L, 399L}) {
    write_part("0123456789");
    PartFile file = open();
    // The range start of 10 matches the part's end, so the status alone causes the refusal.
    EXPECT_EQ(text_of(file.begin_body(status, 10)),
              "Unexpected reply to the download of 'm.gguf': status " + std::to_string(status));
    EXPECT_EQ(test_support::read_file(part), "0123456789");
  }
}

TEST_F(PartFileTest, AChecksumMismatchDeletesThePart) {
  const std::string expected = sha256_hex("something else");
  PartFile file = open(expected);
  // A 206 reply starting at 0 suits a new, empty part: its resume offset is 0 as well.
  ASSERT_EQ(file.begin_body(206, 0), std::nullopt);
  feed(file, content);
  EXPECT_EQ(text_of(file.complete(blobs.folder(), "e")),
            "Checksum mismatch for 'm.gguf': expected SHA-256 " + expected + ", got " + sha256_hex(content));
  // Were the part kept, the next run would find it whole, hash it again and fail in the same way.
  EXPECT_FALSE(fs::exists(part));
  EXPECT_FALSE(fs::exists(blob));
}

TEST_F(PartFileTest, ACorruptedResumedPrefixIsCaught) {
  std::string prefix = content.substr(0, 1000);
  // The damage lies in the bytes from the earlier run, which this body never sends again; only
  // hashing them from disk can reveal it.
  prefix[500] ^= 1;
  write_part(prefix);
  PartFile file = open(sha256_hex(content));
  ASSERT_EQ(file.begin_body(206, 1000), std::nullopt);
  feed(file, content.substr(1000));
  // The reported digest covers the damaged prefix and the new bytes together, which proves that
  // both were hashed, and in that order.
  EXPECT_EQ(text_of(file.complete(blobs.folder(), "e")), "Checksum mismatch for 'm.gguf': expected SHA-256 " +
                                                             sha256_hex(content) + ", got " +
                                                             sha256_hex(prefix + content.substr(1000)));
  EXPECT_FALSE(fs::exists(part));
  EXPECT_FALSE(fs::exists(blob));
}

TEST_F(PartFileTest, UpperCaseTagsMatchToo) {
  std::string upper = sha256_hex(content);
  // Digits stay as they are; only a to f change.
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
  PartFile file = open(upper);
  ASSERT_EQ(file.begin_body(200, std::nullopt), std::nullopt);
  feed(file, content);
  EXPECT_EQ(text_of(file.complete(blobs.folder(), "e")), "ok");
}

TEST_F(PartFileTest, OnDiskIsAlwaysAPrefixOfWhatArrived) {
  PartFile file = open();
  ASSERT_EQ(file.begin_body(200, std::nullopt), std::nullopt);
  for (size_t at = 0; at < content.size(); at += 8192) {
    ASSERT_EQ(file.append(std::span(content.data() + at, std::min<size_t>(8192, content.size() - at))), std::nullopt);
    // Read after each piece with the PartFile still open, so it shows what a crash at this moment
    // would leave behind.
    const std::string on_disk = test_support::read_file(part);
    ASSERT_EQ(on_disk, content.substr(0, on_disk.size())) << "after " << at;
    // "at" is where the latest piece began. After the 128th piece it is 1,040,384, with 1,048,576
    // bytes buffered and none on disk; the 129th piece forces the first write.
    ASSERT_GE(on_disk.size() + PartFile::kWriteBufferSize, at) << "buffered more than the write buffer";
  }
}

TEST_F(PartFileTest, AFlushKeepsEverythingReceivedWhenTheBodyBreaksOff) {
  const std::string received = content.substr(0, PartFile::kWriteBufferSize + 5000);
  {
    PartFile file = open(sha256_hex(content));
    ASSERT_EQ(file.begin_body(200, std::nullopt), std::nullopt);
    feed(file, received);
    // The last 5,000 bytes are still buffered here. Without this call they would be lost with the
    // object, and the next run would resume at 1,048,576.
    ASSERT_EQ(file.flush(), std::nullopt);
  }
  EXPECT_EQ(test_support::read_file(part), received);
  PartFile resumed = open(sha256_hex(content));
  EXPECT_EQ(resumed.resume_offset(), received.size());
}

// Each stretch is handed to the disk as soon as it is written, from where this body
// starts; stretches of one write buffer here, so that the content spans a few.
TEST_F(PartFileTest, TheBodyIsWrittenBehindAsItArrives) {
  constexpr uint64_t kStretch = PartFile::kWriteBufferSize;
  // Builds a call's text from its two ends, but the number after "+" is a length: 0 to 1,048,576
  // gives "start 0+1048576".
  auto stretch = [](std::string_view kind, uint64_t from, uint64_t to) {
    return std::string(kind) + " " + std::to_string(from) + "+" + std::to_string(to - from);
  };
  struct Case {
    const char* name;
    size_t on_disk;
    long status;
    std::vector<std::string> calls;
  };
  // Places the resumed start inside the second stretch and not on a boundary.
  const size_t kept = kStretch + 77;
  // Only full stretches are handed over, so the last 12,345 bytes cause no call. The wait for the
  // first stretch follows the start of the second. The resumed body starts at 1,048,653 and its
  // only stretch ends at the boundary 2,097,152, although the first write goes 77 bytes past it;
  // with no stretch before it, nothing is waited for.
  const std::vector<Case> cases = {
      {"fresh",
       0,
       200,
       {stretch("start", 0, kStretch), stretch("start", kStretch, 2 * kStretch), stretch("wait", 0, kStretch)}},
      {"resumed", kept, 206, {stretch("start", kept, 2 * kStretch)}},
      {"a full reply to a resumed request",
       kept,
       200,
       {stretch("start", 0, kStretch), stretch("start", kStretch, 2 * kStretch), stretch("wait", 0, kStretch)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(part);
    if (c.on_disk > 0) write_part(content.substr(0, c.on_disk));
    test_support::RecordingWriteback writeback;
    auto opened = PartFile::open(blobs.folder(), "e.part",
                                 {.file_name = "m.gguf", .size = content.size(), .sha256 = sha256_hex(content)},
                                 {.writeback = &writeback, .stretch_size = kStretch});
    ASSERT_TRUE(std::holds_alternative<PartFile>(opened));
    PartFile& file = std::get<PartFile>(opened);
    ASSERT_EQ(file.begin_body(c.status, c.on_disk), std::nullopt);
    feed(file, c.status == 206 ? content.substr(c.on_disk) : content);
    EXPECT_EQ(text_of(file.complete(blobs.folder(), "e")), "ok");
    EXPECT_EQ(writeback.calls, c.calls);
    EXPECT_EQ(test_support::read_file(blob), content);
    fs::remove(blob);
  }
}

// The bytes of a failed writeback may not be on storage, and the final flush may
// not hear of the failure again: the download fails there. Where the calls are
// missing, the final flush alone does the work.
TEST_F(PartFileTest, AFailedWritebackFailsTheDownloadAndAMissingOneIsNoFailure) {
  // EIO stands for a failed write to the disk, ENOSYS for a system without the call.
  for (int error : {EIO, ENOSYS}) {
    SCOPED_TRACE(error);
    fs::remove(part);
    test_support::RecordingWriteback writeback;
    // Counted from 0: the very first writeback call fails.
    writeback.failing_call = 0;
    writeback.error = error;
    auto opened =
        PartFile::open(blobs.folder(), "e.part", {.file_name = "m.gguf", .size = content.size(), .sha256 = ""},
                       {.writeback = &writeback, .stretch_size = PartFile::kWriteBufferSize});
    ASSERT_TRUE(std::holds_alternative<PartFile>(opened));
    PartFile& file = std::get<PartFile>(opened);
    ASSERT_EQ(file.begin_body(200, std::nullopt), std::nullopt);
    std::optional<HubError> failure;
    for (size_t at = 0; at < content.size() && !failure; at += 8192)
      failure = file.append(std::span(content.data() + at, std::min<size_t>(8192, content.size() - at)));
    if (error == EIO) {
      EXPECT_EQ(text_of(failure), "I/O error Input/output error (os error 5)");
      // The first buffer was written to the file before its writeback failed, so those bytes stay;
      // the piece that set off the flush is not there.
      EXPECT_EQ(test_support::read_file(part), content.substr(0, PartFile::kWriteBufferSize));
    } else {
      EXPECT_EQ(text_of(failure), "ok");
      EXPECT_EQ(text_of(file.complete(blobs.folder(), "e")), "ok");
      EXPECT_EQ(test_support::read_file(blob), content);
    }
    // One call in both runs: after EIO the download stops, and after ENOSYS no further writeback
    // is tried though a second stretch fills up.
    EXPECT_EQ(writeback.calls.size(), 1u);
  }
}

TEST_F(PartFileTest, APartThatCannotBeCreatedIsAnInputOutputFailure) {
  // The subfolder "missing" does not exist, and opening the part creates the file alone, not the
  // folders above it.
  auto opened = PartFile::open(blobs.folder(), "missing/e.part", {.file_name = "m.gguf", .size = 10, .sha256 = ""});
  ASSERT_TRUE(std::holds_alternative<HubError>(opened));
  EXPECT_EQ(hub_error_text(std::get<HubError>(opened)), "I/O error No such file or directory (os error 2)");
}

}  // namespace
}  // namespace rr::model
