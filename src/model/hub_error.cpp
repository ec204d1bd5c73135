#include "model/hub_error.h"

#include "main/output.h"

namespace rr::model {

std::string hub_error_text(const HubError& error) {
  switch (error.kind) {
    case HubErrorKind::missing_header: return "Header " + error.subject + " is missing";
    case HubErrorKind::invalid_header: return "Header " + error.subject + " is invalid";
    case HubErrorKind::request_failure: return "request error: " + error.subject;
    case HubErrorKind::unparsable_size: return "Cannot parse int";
    case HubErrorKind::io: return "I/O error " + error.subject;
    case HubErrorKind::tls_setup: return "Native tls: " + error.subject;
    case HubErrorKind::corrupt_part_file: return "Invalid part file - corrupted file";
    case HubErrorKind::lock_not_acquired: return "Lock acquisition failed: " + error.subject;
    case HubErrorKind::no_home_directory: return "Cache directory cannot be found";
    case HubErrorKind::invalid_file_name: return "Invalid file name '" + error.subject + "'";
    case HubErrorKind::size_mismatch:
      return "Incomplete download of '" + error.subject + "': expected " + error.expected + " bytes, got "
             + error.actual;
    case HubErrorKind::unexpected_status:
      return "Unexpected reply to the download of '" + error.subject + "': status " + error.actual;
    case HubErrorKind::checksum_mismatch:
      return "Checksum mismatch for '" + error.subject + "': expected SHA-256 " + error.expected + ", got "
             + error.actual;
    case HubErrorKind::snapshot_missing: return "Snapshot path " + error.subject + " does not exist";
  }
  out::internal_failure("unknown HubErrorKind");
}

HubError io_error(int error_number) { return {HubErrorKind::io, out::os_error_text(error_number), {}, {}}; }

}  // namespace rr::model
