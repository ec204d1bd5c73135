#include "base/secret_pages.h"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

#include "base/internal_failure.h"
#include "base/posix_io.h"

namespace rr::base {
namespace {

// Pages are taken four at a time: several secrets share them, and a whole run of the
// program's secrets fits in a few such chunks.
constexpr size_t kChunkPages = 4;

// Pages mapped at once. Blocks are taken from the start on and never taken again; the
// chunk is unmapped when its last block comes back.
struct Chunk {
  std::byte* start = nullptr;
  size_t size = 0;
  size_t used = 0;
  size_t blocks = 0;  // taken and not yet given back
};

struct SecretPages {
  std::mutex mutex;
  std::vector<Chunk> chunks;  // blocks are taken from the last one only
};

SecretPages& secret_pages() {
  // Never destroyed: a secret in a static object may go after it would have.
  static SecretPages& pages = *new SecretPages;
  return pages;
}

size_t page_size() {
  static const size_t size = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

size_t rounded_up(size_t size, size_t unit) { return (size + unit - 1) / unit * unit; }

// Locks `size` bytes at `start`; errno set on failure. Straight to the kernel: the
// sanitizers put a function in mlock's place that locks nothing.
[[nodiscard]] int lock_pages(void* start, size_t size) { return static_cast<int>(::syscall(SYS_mlock, start, size)); }

// What the memory-lock limit answers: EPERM where it is 0, ENOMEM where the pages
// would pass it, EAGAIN where some could not be locked.
bool is_lock_refusal(int error) { return error == EPERM || error == ENOMEM || error == EAGAIN; }

[[nodiscard]] Chunk mapped_chunk(size_t size) {
  void* start = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) throw std::bad_alloc();
  if (::madvise(start, size, MADV_DONTDUMP) != 0)
    internal_failure("cannot keep secret pages out of core dumps: " + os_error_text(errno));
  if (lock_pages(start, size) != 0 && !is_lock_refusal(errno))
    internal_failure("cannot lock secret pages in memory: " + os_error_text(errno));
  return Chunk{.start = static_cast<std::byte*>(start), .size = size};
}

}  // namespace

void* take_secret_block(size_t size) {
  const size_t taken = rounded_up(std::max<size_t>(size, 1), kSecretBlockAlignment);
  SecretPages& pages = secret_pages();
  const std::lock_guard hold(pages.mutex);
  if (pages.chunks.empty() || pages.chunks.back().size - pages.chunks.back().used < taken) {
    pages.chunks.reserve(pages.chunks.size() + 1);  // so that no mapped chunk is lost to a failed push
    pages.chunks.push_back(mapped_chunk(std::max(kChunkPages * page_size(), rounded_up(taken, page_size()))));
  }
  Chunk& chunk = pages.chunks.back();
  std::byte* block = chunk.start + chunk.used;
  chunk.used += taken;
  ++chunk.blocks;
  return block;
}

void give_back_secret_block(void* block) noexcept {
  const auto* at = static_cast<const std::byte*>(block);
  SecretPages& pages = secret_pages();
  const std::lock_guard hold(pages.mutex);
  auto chunk =
      std::ranges::find_if(pages.chunks, [at](const Chunk& c) { return at >= c.start && at < c.start + c.used; });
  RR_ASSERT(chunk != pages.chunks.end());
  if (--chunk->blocks > 0) return;
  if (::munmap(chunk->start, chunk->size) != 0) internal_failure("cannot unmap secret pages: " + os_error_text(errno));
  pages.chunks.erase(chunk);
}

}  // namespace rr::base
