/*
 * Checks the wrappers around libcurl calls without any network transfer: options are set on real
 * easy handles, while the callbacks are called directly with local buffers. Handle tests call
 * curl_ready first, since global set-up must precede curl_easy_init.
 */
#include "net/curl_calls.h"

#include <new>
#include <stdexcept>

#include <gtest/gtest.h>

#include "net/curl_handles.h"

namespace rr::net {
namespace {

TEST(CurlCalls, AcceptedOptionsAreSet) {
  ASSERT_TRUE(curl_ready());
  EasyHandle easy(curl_easy_init());
  ASSERT_NE(easy, nullptr);
  set_option(easy.get(), CURLOPT_URL, "http://h.test/a");
  set_option(easy.get(), CURLOPT_NOSIGNAL, 1L);
  // Points into memory that the handle owns, so it is not freed here and is read while `easy`
  // lives.
  char* url = nullptr;
  ASSERT_EQ(curl_easy_getinfo(easy.get(), CURLINFO_EFFECTIVE_URL, &url), CURLE_OK);
  EXPECT_STREQ(url, "http://h.test/a");
}

TEST(CurlCallsDeathTest, ARefusedOptionIsAnInternalFailure) {
  ASSERT_TRUE(curl_ready());
  EasyHandle easy(curl_easy_init());
  ASSERT_NE(easy, nullptr);
  // The exit happens in gtest's child process; 84 is the numeric value of CURLOPT_HTTP_VERSION,
  // which set_option prints.
  EXPECT_EXIT(set_option(easy.get(), CURLOPT_HTTP_VERSION, -1L), testing::ExitedWithCode(101),
              "libcurl refused option 84: ");
}

TEST(CurlCalls, CallbacksNeverLetAnExceptionThrough) {
  EXPECT_EQ(guarded_callback(CURLE_ABORTED_BY_CALLBACK, [] { return CURLE_OK; }), CURLE_OK);
  // The return type is spelled out because a lambda that only throws would deduce void, which
  // cannot become a CURLcode.
  EXPECT_EQ(guarded_callback(CURLE_ABORTED_BY_CALLBACK, []() -> CURLcode { throw std::runtime_error("x"); }),
            CURLE_ABORTED_BY_CALLBACK);

  // Five letters and the closing NUL make 2 * 3 = 6 bytes, so the NUL must arrive too.
  char data[6] = "abcde";
  std::string taken;
  const struct {
    const char* name;
    int outcome;  // 0: refuse, 1: take, 2: throw
    size_t returned;
  } cases[] = {{"taken", 1, 6}, {"refused", 0, 0}, {"thrown", 2, 0}};
  for (const auto& c : cases) {
    taken.clear();
    size_t returned = take_data(data, 2, 3, [&](std::string_view bytes) {
      taken = bytes;
      if (c.outcome == 2) throw std::bad_alloc();
      return c.outcome == 1;
    });
    EXPECT_EQ(returned, c.returned) << c.name;
    EXPECT_EQ(taken, std::string_view(data, 6)) << c.name;
  }
}

TEST(CurlCalls, HeaderAndBodyCallbacksReachTheirOwnReceiverFunction) {
  struct Receiver {
    std::string header_lines, body;
    bool take_header_line(std::string_view line) {
      header_lines += line;
      return true;
    }
    bool take_body(std::string_view bytes) {
      body += bytes;
      // Refuses after appending, so "stop" yields 0 yet still shows in `body`.
      return bytes != "stop";
    }
  } receiver;
  char line[] = "A: b\r\n", piece[] = "body", stop[] = "stop";
  EXPECT_EQ(header_line_callback<Receiver>(line, 1, 6, &receiver), 6u);
  EXPECT_EQ(body_callback<Receiver>(piece, 4, 1, &receiver), 4u);
  EXPECT_EQ(body_callback<Receiver>(stop, 1, 4, &receiver), 0u);
  EXPECT_EQ(receiver.header_lines, "A: b\r\n");
  EXPECT_EQ(receiver.body, "bodystop");
}

}  // namespace
}  // namespace rr::net
