#include "hub_http/tls_trust.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace rr::hub_http {
namespace {

// OpenSSL's description of the oldest error in the thread's queue, which is emptied.
std::string openssl_error_text() {
  unsigned long error = ERR_get_error();
  ERR_clear_error();
  if (error == 0) return "unknown error";
  char text[256];
  ERR_error_string_n(error, text, sizeof text);
  return text;
}

}  // namespace

std::variant<TrustStore, TlsSetupError> load_default_trust() {
  ERR_clear_error();
  TrustStore store(X509_STORE_new(), X509_STORE_free);
  if (!store || X509_STORE_set_default_paths(store.get()) != 1) return TlsSetupError{openssl_error_text()};
  return store;
}

void use_trust(void* ssl_ctx, const TrustStore& trust) {
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), trust.get());
}

}  // namespace rr::hub_http
