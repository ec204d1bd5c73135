#pragma once
// The certificates that Hub servers are verified against: OpenSSL's default verify
// locations, which honour SSL_CERT_FILE and SSL_CERT_DIR.

#include <memory>
#include <string>
#include <variant>

#include <openssl/types.h>

namespace rr::hub_http {

using TrustStore = std::shared_ptr<X509_STORE>;

/// One way to fail, with no kinds: HubError::tls_setup carries it and owns its text.
struct TlsSetupError {
  std::string description;  // OpenSSL's description of the error
};

/// A certificate store over OpenSSL's default verify locations; a missing file or
/// folder there only means fewer trusted certificates. Fails only when OpenSSL
/// cannot set the store up.
[[nodiscard]] std::variant<TrustStore, TlsSetupError> load_default_trust();

/// Makes the TLS context `ssl_ctx` (an SSL_CTX of OpenSSL) trust `trust` alone.
void use_trust(void* ssl_ctx, const TrustStore& trust);

}  // namespace rr::hub_http
