#pragma once
// The probe: a GET for a file's metadata on a connection that follows no redirect,
// repeated where the Hub moves the file within itself, until a reply that names the
// content, or where it lives elsewhere; then the head that tells the content's size.

#include <string>

#include "hub_http/hub_http.h"
#include "hub_http/redirect.h"

namespace rr::hub_http {

/// GETs `url` with `unfollowed` and, while kProbeRedirects follows the reply, GETs
/// where it leads with the same header fields. The reply that ends the chain is
/// handed back with the request for where it leads. A failed request ends the
/// probe with its failure; a redirect the policy refuses with too many redirects,
/// an insecure redirect, or bad_redirect (a location that cannot be used), naming
/// the URL that got it. A reply that would be handed back as leading to plain http
/// is an insecure redirect too: nothing is asked for there.
[[nodiscard]] ProbeResult probe(HeadGet& unfollowed, const std::string& url, const net::HeaderFields& headers);

/// The head that tells the size of the content `probed` is about: its own head,
/// unless its status is 300 to 399; then the head of its content request, GET with
/// `followed`. A LocationFault when such a reply does not say where.
[[nodiscard]] ContentHead content_head(const ProbeReply& probed, HeadGet& followed);

}  // namespace rr::hub_http
