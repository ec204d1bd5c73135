#pragma once
// The probe: a GET for a file's metadata on a connection that follows no redirect,
// repeated where the Hub moves the file within itself, until a reply that names the
// content, or where it lives elsewhere.

#include <functional>
#include <string>

#include "hub_http/hub_http.h"
#include "hub_http/redirect.h"

namespace rr::hub_http {

/// A GET that follows no redirect.
using UnfollowedGet = std::function<HeadResult(const std::string& url, const net::HeaderFields& headers)>;

/// GETs `url` with `get` and, while `policy` follows the reply, GETs where it leads
/// with the header fields the policy keeps. The reply that ends the chain is handed
/// back with where it leads. A failed request ends the probe with its failure; a
/// redirect the policy refuses with too many redirects, an insecure redirect, or
/// bad_redirect (a location that cannot be used), naming the URL that got it. A
/// reply that would be handed back as leading to plain http is an insecure redirect
/// too: nothing is asked for there.
[[nodiscard]] ProbeResult probe(const UnfollowedGet& get, const std::string& url, const net::HeaderFields& headers,
                                const net::RedirectPolicy& policy = kProbeRedirects);

}  // namespace rr::hub_http
