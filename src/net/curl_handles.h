#pragma once
// libcurl's handles owned the C++ way, and its one global set-up.

#include <cstring>
#include <memory>

#include <curl/curl.h>
#include <openssl/crypto.h>

namespace rr::net {

struct EasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiCleanup {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct UrlCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct HeaderListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct TextCleanup {
  // Such a string may be a URL that holds a secret (a drop request's): it is wiped first.
  void operator()(char* text) const {
    OPENSSL_cleanse(text, std::strlen(text));
    curl_free(text);
  }
};

/// An easy handle (curl_easy_init), cleaned up when it goes.
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;
/// A multi handle (curl_multi_init), cleaned up when it goes.
using MultiHandle = std::unique_ptr<CURLM, MultiCleanup>;
/// A URL handle (curl_url), cleaned up when it goes.
using UrlHandle = std::unique_ptr<CURLU, UrlCleanup>;
/// A list of request header lines (curl_slist_append), freed when it goes.
using HeaderList = std::unique_ptr<curl_slist, HeaderListCleanup>;
/// A string that libcurl allocated (curl_url_get), wiped and freed when it goes.
using CurlText = std::unique_ptr<char, TextCleanup>;

/// Sets libcurl up for the whole process on the first call (curl_global_init, once
/// even when called from several threads); true when that succeeded.
[[nodiscard]] bool curl_ready();

}  // namespace rr::net
