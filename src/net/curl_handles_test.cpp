#include "net/curl_handles.h"

#include <malloc.h>
#include <string.h>

#include <cstdlib>
#include <string_view>

#include <gtest/gtest.h>

namespace rr::net {
namespace {

// libcurl's heap, watched: this program hands libcurl the system's allocator, and
// counts the blocks that go back holding `watched` while a watch is on.
struct FreedBlocks {
  std::string_view watched;
  bool watching = false;
  size_t holding_it = 0;
};
FreedBlocks freed;

void watched_free(void* block) {
  if (freed.watching && block && memmem(block, malloc_usable_size(block), freed.watched.data(), freed.watched.size()))
    ++freed.holding_it;
  std::free(block);
}

// Before any other set-up of libcurl in this program, curl_ready's included.
const bool kHeapWatched = curl_global_init_mem(CURL_GLOBAL_DEFAULT, std::malloc, watched_free, std::realloc, ::strdup,
                                               std::calloc) == CURLE_OK;

// The blocks holding `secret` that `free_them` hands back to libcurl's heap.
template <typename Free>
size_t freed_holding(std::string_view secret, const Free& free_them) {
  freed = {.watched = secret, .watching = true, .holding_it = 0};
  free_them();
  freed.watching = false;
  return freed.holding_it;
}

// A string of libcurl's may be a URL that holds the drop code: it is wiped before
// libcurl takes its block back.
TEST(CurlText, IsWipedBeforeItsBlockGoesBack) {
  ASSERT_TRUE(kHeapWatched);
  ASSERT_TRUE(curl_ready());
  const std::string_view code = "zQ7-a-drop-code-for-the-heap-watch-8Kx";
  char* plain = curl_easy_escape(nullptr, code.data(), static_cast<int>(code.size()));
  ASSERT_NE(plain, nullptr);
  ASSERT_EQ(std::string_view(plain), code);
  EXPECT_EQ(freed_holding(code, [&] { curl_free(plain); }), 1u);  // what the watch sees unwiped

  CurlText text(curl_easy_escape(nullptr, code.data(), static_cast<int>(code.size())));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(freed_holding(code, [&] { text.reset(); }), 0u);
}

}  // namespace
}  // namespace rr::net
