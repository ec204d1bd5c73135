/*
 * Turns a repository and file name into the path of a cached file, going to the Hub only when the
 * cache cannot answer. A fetch runs in a fixed order: cache lookup, connection, metadata probe,
 * blob download, snapshot link and last the main ref. The probed entity tag names the blob, its
 * lock and its part file, the commit names the snapshot, and the size tells when the part file is
 * whole. Body bytes flow from the HTTP layer through the sink into the part file and the progress
 * display. Failures travel as HubError values, and the first one ends the fetch.
 */
#include "model/hub_client.h"

#include <span>
#include <string_view>
#include <utility>

#include "hub_http/request_error.h"
#include "model/blob_lock.h"
#include "model/cache_layout.h"
#include "model/file_metadata.h"
#include "model/hub_home.h"
#include "model/hub_urls.h"
#include "model/part_file.h"
#include "net/url_text.h"

namespace rr::model {

namespace fs = std::filesystem;

using hub_http::ProbeReply;
using hub_http::ProbeResult;
using hub_http::RequestError;
using net::HeaderFields;
using net::ReplyHead;

namespace {

constexpr std::string_view kRevision = "main";

// Where a download's reply goes: the part file, with the progress display following
// it. The first failure of the part file stops the transfer and is kept.
class PartFileSink final : public hub_http::BodySink {
 public:
  // Both objects are borrowed and have to outlive the sink; download() keeps them on its own stack
  // or its caller's.
  PartFileSink(PartFile& part, progress::ProgressDisplay& progress) : part_(part), progress_(progress) {}

  // With 3 of 5 bytes on disk, a 206 moves the display to 3 and the body adds 2; a 200 leaves it
  // at 0 and the body counts all 5.
  bool take_head(const ReplyHead& head) override {
    head_taken_ = true;
    failure_ = part_.begin_body(head.status, content_range_start(head));
    if (failure_) return false;
    // A partial reply goes on after the bytes on disk; a whole one starts again.
    progress_.advance(head.status == 206 ? part_.resume_offset() : 0);
    return true;
  }

  // Relies on no call following a false return, since another one would overwrite the failure kept
  // here.
  bool take_body(std::span<const char> bytes) override {
    progress_.advance(bytes.size());
    failure_ = part_.append(bytes);
    return !failure_;
  }

  /// How the download ended, given the failure of its transfer if any: the part
  /// file's failure; the request's, before any head reached the part file; an
  /// input/output failure when the body broke off, whose bytes stay in the part file
  /// for the next run; otherwise the part file completed as `blob_name` in `blobs`.
  [[nodiscard]] std::optional<HubError> end(std::optional<RequestError> transfer_failure, const CacheFolder& blobs,
                                            const std::string& blob_name) {
    // Comes first because a transfer that the sink itself stopped may report no failure of its
    // own; without this check the part file would go on to be completed.
    if (failure_) return failure_;
    if (transfer_failure && !head_taken_) return HubError::request_error(*transfer_failure);
    if (transfer_failure) {
      // A flush that fails is reported in place of the broken transfer, because the next run
      // resumes from what reached the disk.
      if (auto error = part_.flush()) return error;
      return HubError::io(hub_http::request_error_text(*transfer_failure));
    }
    progress_.finish();
    return part_.complete(blobs, blob_name);
  }

 private:
  PartFile& part_;
  progress::ProgressDisplay& progress_;
  bool head_taken_ = false;
  std::optional<HubError> failure_;
};

}  // namespace

std::string_view hub_endpoint() { return RR_HUB_ENDPOINT; }

// The literals are joined at compile time, so the version macro has to expand to a string literal.
std::string user_agent() { return "unknown/None; rr-hub-client/" RR_HUB_CLIENT_VERSION "; c++/unknown"; }

struct HubClient::Metadata {
  std::string entity_tag;
  std::string commit;
  uint64_t size = 0;
};

HubClient::HubClient(HubClientSettings settings) : settings_(std::move(settings)) {}

// The flag is set only on success, so after a failed set-up the next fetch tries to connect again.
std::optional<HubError> HubClient::set_up_connections() {
  if (connected_) return std::nullopt;
  if (auto failure = settings_.http->connect()) return HubError::tls_setup(std::move(failure->description));
  connected_ = true;
  return std::nullopt;
}

// The token goes to the Hub alone, never to a host that a redirect names.
HeaderFields HubClient::headers_for(const std::string& url, std::string range) const {
  HeaderFields headers{{"User-Agent", user_agent()}};
  // Without a token, or for another origin, the field is left out altogether.
  if (settings_.token && net::same_origin(url, settings_.endpoint))
    headers.push_back({"Authorization", "Bearer " + *settings_.token});
  headers.push_back({"Range", std::move(range)});
  return headers;
}

// Asks for the first byte alone, since both ends of a range are inclusive. A reply to it can still
// tell the full size: "bytes 0-0/5" stands for one byte out of five.
std::variant<HubClient::Metadata, HubError> HubClient::probe_metadata(const std::string& url) {
  ProbeResult probed = settings_.http->probe(url, headers_for(url, "bytes=0-0"));
  if (auto* failure = std::get_if<RequestError>(&probed)) {
    // The Hub redirected the probe to no usable place: a fault of its header.
    if (failure->kind == hub_http::RequestErrorKind::bad_redirect) return HubError::invalid_header("location");
    return HubError::request_error(*failure);
  }
  const ProbeReply& probe = std::get<ProbeReply>(probed);
  const ReplyHead& reply = probe.head;

  // The tag is read before the commit, and the first one that fails is reported.
  auto entity_tag = entity_tag_of(reply);
  if (auto* error = std::get_if<HubError>(&entity_tag)) return std::move(*error);
  auto commit = commit_of(reply);
  if (auto* error = std::get_if<HubError>(&commit)) return std::move(*error);

  // Comes last because it may send a further request, which is not worth making when the tag or
  // commit is unusable.
  auto size = content_size(probe);
  if (auto* error = std::get_if<HubError>(&size)) return std::move(*error);
  return Metadata{.entity_tag = std::move(std::get<std::string>(entity_tag)),
                  .commit = std::move(std::get<std::string>(commit)),
                  .size = std::get<uint64_t>(size)};
}

// The size belongs to the head that content_head settles on, which after a redirect to another
// host is that host's reply and not the probe's.
std::variant<uint64_t, HubError> HubClient::content_size(const ProbeReply& probed) {
  hub_http::ContentHead head = settings_.http->content_head(probed);
  if (auto* fault = std::get_if<hub_http::LocationFault>(&head))
    return *fault == hub_http::LocationFault::missing ? HubError::missing_header("location")
                                                      : HubError::invalid_header("location");
  if (auto* failure = std::get_if<RequestError>(&head)) return HubError::request_error(*failure);
  return size_of(std::get<ReplyHead>(head));
}

std::optional<HubError> HubClient::download(const std::string& url, const std::string& file_name,
                                            const Metadata& metadata, const CacheFolder& repository,
                                            progress::ProgressDisplay& progress) {
  auto opened_blobs = repository.open_folder("blobs");
  if (auto* error = std::get_if<HubError>(&opened_blobs)) return std::move(*error);
  const CacheFolder& blobs = std::get<CacheFolder>(opened_blobs);
  const BlobNames names = blob_names(metadata.entity_tag);

  // Lives until the function returns, so opening, filling and completing the part file all happen
  // while it is held. Declared before the part file, it is also destroyed after it.
  auto lock = BlobLock::acquire(blobs, names.lock, block_thread_for);
  if (auto* error = std::get_if<HubError>(&lock)) return std::move(*error);

  progress.set_length_and_message(metadata.size, file_name);
  // The tag doubles as the expected content hash only when it has the form of a SHA-256 digest.
  const std::string expected_sha256 = is_sha256_tag(metadata.entity_tag) ? metadata.entity_tag : "";
  auto opened =
      PartFile::open(blobs, names.part, {.file_name = file_name, .size = metadata.size, .sha256 = expected_sha256});
  if (auto* error = std::get_if<HubError>(&opened)) return std::move(*error);
  PartFile& part = std::get<PartFile>(opened);
  const uint64_t offset = part.resume_offset();
  // For a whole 5-byte part file the request would be "bytes=5-", past the last byte, number 4. A
  // size of 0 with nothing on disk also ends here, as 0 equals 0.
  if (offset == metadata.size) {
    // An earlier run received every byte but did not finish: there is nothing to ask for.
    progress.advance(offset);
    progress.finish();
    return part.complete(blobs, names.blob);
  }

  // The first URL is asked again, not a location the probe was sent to. Three bytes on disk give
  // "bytes=3-"; a fresh download gives "bytes=0-", so even that one may be answered with a 206.
  PartFileSink sink(part, progress);
  auto transfer_failure =
      settings_.http->get_followed(url, headers_for(url, "bytes=" + std::to_string(offset) + "-"), sink);
  return sink.end(std::move(transfer_failure), blobs, names.blob);
}

std::variant<fs::path, HubError> HubClient::fetch_file(const std::string& repository, const std::string& file_name) {
  // The name is checked before it becomes part of any path or URL.
  if (!is_safe_file_name(file_name)) return HubError::invalid_file_name(file_name);
  const std::string folder_name = repository_folder_name(repository);
  // A root that cannot be opened as it stands holds no cached file.
  auto root = CacheFolder::open_root(settings_.cache_root, MissingFolder::leave);
  if (const auto* found_root = std::get_if<CacheFolder>(&root)) {
    auto cached = cached_file(*found_root, folder_name, file_name);
    if (auto* error = std::get_if<HubError>(&cached)) return std::move(*error);
    if (auto& found = std::get<std::optional<fs::path>>(cached)) return *std::move(found);
  }

  // Reached only when the cache gave neither a file nor an error.
  if (auto error = set_up_connections()) return *std::move(error);
  progress::ProgressDisplay progress(settings_.progress == DownloadProgress::shown &&
                                     progress::standard_error_is_terminal());
  const std::string url = file_url(settings_.endpoint, repository, kRevision, file_name);
  auto probed = probe_metadata(url);
  if (auto* error = std::get_if<HubError>(&probed)) return std::move(*error);
  const Metadata& metadata = std::get<Metadata>(probed);

  // A root that failed to open above is tried once more, now under the configured rule for a
  // missing folder. Doing this after the probe means that a failed probe creates no cache root.
  if (!std::holds_alternative<CacheFolder>(root))
    root = CacheFolder::open_root(settings_.cache_root, settings_.missing_cache_root);
  if (auto* error = std::get_if<HubError>(&root)) return std::move(*error);
  auto opened = std::get<CacheFolder>(root).open_folder(folder_name);
  if (auto* error = std::get_if<HubError>(&opened)) return std::move(*error);
  const CacheFolder& repository_folder = std::get<CacheFolder>(opened);
  if (auto error = download(url, file_name, metadata, repository_folder, progress)) return *std::move(error);

  auto linked = link_snapshot(repository_folder, metadata.commit, file_name, metadata.entity_tag);
  if (auto* error = std::get_if<HubError>(&linked)) return std::move(*error);
  const SnapshotEntry& snapshot = std::get<SnapshotEntry>(linked);
  // Written after the link, because the cache lookup goes by this ref: set earlier, it could name
  // a commit under which the file is not yet linked.
  if (auto error = write_main_ref(repository_folder, metadata.commit)) return *std::move(error);
  fs::path path = snapshot.folder.path() / snapshot.name;
  if (!snapshot.folder.has(snapshot.name)) return HubError::snapshot_missing(path.string());
  return path;
}

std::variant<HubClient, HubError> create_hub_client(std::optional<fs::path> cache_root, DownloadProgress progress) {
  const std::optional<fs::path> home = home_folder();
  // The home folder is required even when a cache root is given, since the token is read from it.
  if (!home) return HubError::no_home_folder();
  const MissingFolder missing_cache_root = cache_root ? MissingFolder::leave : MissingFolder::make;
  return HubClient({.cache_root = cache_root ? *std::move(cache_root) : default_cache_root(*home),
                    .missing_cache_root = missing_cache_root,
                    .token = read_token(*home),
                    .endpoint = std::string(hub_endpoint()),
                    .progress = progress,
                    .http = std::make_unique<hub_http::HubHttp>()});
}

}  // namespace rr::model
