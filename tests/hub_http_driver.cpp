// Runs requests on the Hub connections and prints each outcome as one JSON line,
// for the end-to-end tests of the connections against fake servers.
//
//   hub_http_driver [--connect-limit-ms N] STEP...
//   STEP: probe URL [-H "Name: value"]...
//         download URL [-H "Name: value"]... [--stop-at-head | --stop-at-body]
//
// All steps run on one client, one after another: "probe" on the probe connection,
// which follows no redirect, "download" on the download connection. With
// --connect-limit-ms both connection kinds get that connect limit.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "hub_http/hub_connection.h"
#include "hub_http/request_error.h"

namespace {

using namespace rr::hub_http;
using nlohmann::json;

struct Step {
  std::string kind;  // "probe" or "download"
  std::string url;
  rr::net::HeaderFields headers;
  bool stop_at_head = false;
  bool stop_at_body = false;
};

struct Client {
  HubConnection probe;
  HubConnection download;
};

// Ends the process with status 2. Callers rely on it not returning: parse_steps reads the next
// argument straight after its check.
[[noreturn]] void usage(const std::string& problem) {
  std::cerr << "hub_http_driver: " << problem << "\n";
  std::exit(2);
}

// Reads the arguments from index `first` on. Headers and stop flags go to the latest step, so they
// must follow their "probe" or "download". Stop flags are accepted after a probe too, but run_step
// gives them effect only for downloads.
std::vector<Step> parse_steps(int argc, char** argv, int first) {
  std::vector<Step> steps;
  for (int i = first; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "probe" || arg == "download") {
      if (i + 1 >= argc) usage("missing URL");
      steps.push_back({arg, argv[++i], {}});
    } else if (steps.empty()) {
      usage("expected a step, got " + arg);
    } else if (arg == "-H") {
      if (i + 1 >= argc) usage("missing header");
      std::string line = argv[++i];
      // Splits at the first ": ", so the value may contain another: "A: b: c" gives the name "A"
      // and the value "b: c".
      auto colon = line.find(": ");
      if (colon == std::string::npos) usage("header without \": \": " + line);
      steps.back().headers.push_back({line.substr(0, colon), line.substr(colon + 2)});
    } else if (arg == "--stop-at-head") {
      steps.back().stop_at_head = true;
    } else if (arg == "--stop-at-body") {
      steps.back().stop_at_body = true;
    } else {
      usage("unknown argument " + arg);
    }
  }
  return steps;
}

json head_json(const rr::net::ReplyHead& head) {
  // Starts as an array so that a reply without headers gives [] and not null. Each field becomes a
  // [name, value] pair, which keeps the order and repeated names, as an object would not.
  json headers = json::array();
  for (const auto& field : head.headers) headers.push_back({field.name, field.value});
  return {{"status", head.status}, {"headers", headers}};
}

// Body bytes go out as hex because dump() throws on a string that is not valid UTF-8.
std::string hex(const std::string& bytes) {
  std::string text;
  rr::base::append_hex(text, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  return text;
}

// Keeps what a download's sink receives, stopping where the step says.
struct RecordingSink final : BodySink {
  explicit RecordingSink(const Step& recorded_step) : step(recorded_step) {}

  bool take_head(const rr::net::ReplyHead& head) override {
    events.push_back({{"head", head_json(head)}});
    return keep_going(!step.stop_at_head);
  }

  bool take_body(std::span<const char> bytes) override {
    // Successive chunks collapse into one "body" event, so the output does not depend on how the
    // bytes were split: a head and three chunks give a head event and one "body". An entry must
    // exist already, since back() on an empty array is undefined.
    if (events.back() != "body") events.push_back("body");
    body.append(bytes.data(), bytes.size());
    return keep_going(!step.stop_at_body);
  }

  // Returns its argument for the connection and remembers a stop, so that run_step can tell an
  // abort from a finished download.
  bool keep_going(bool going) {
    stopped = !going;
    return going;
  }

  // A reference, so the step must outlive the sink.
  const Step& step;
  json events = json::array();
  std::string body;
  bool stopped = false;
};

json run_step(Client& client, const Step& step) {
  if (step.kind == "probe") {
    auto result = client.probe.get(step.url, step.headers, nullptr);
    if (auto* failure = std::get_if<RequestError>(&result)) return {{"failure", request_error_text(*failure)}};
    return {{"head", head_json(std::get<rr::net::ReplyHead>(result))}};
  }
  RecordingSink sink(step);
  auto result = client.download.get(step.url, step.headers, &sink);
  // Filled in before the result is looked at, so whatever arrived ahead of a failure or a stop is
  // still reported. One of "failure", "aborted" or "head" is then added, a failure taking
  // precedence over a stop.
  json outcome = {{"events", sink.events}, {"body_hex", hex(sink.body)}};
  if (auto* failure = std::get_if<RequestError>(&result)) {
    outcome["failure"] = request_error_text(*failure);
  } else if (sink.stopped) {
    outcome["aborted"] = true;
  } else {
    outcome["head"] = head_json(std::get<rr::net::ReplyHead>(result));
  }
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  long connect_limit_ms = 0;
  // Recognised only as the first argument; the steps then begin at index 3.
  if (argc > 2 && std::string(argv[1]) == "--connect-limit-ms") {
    connect_limit_ms = std::stol(argv[2]);
    first = 3;
  }
  auto steps = parse_steps(argc, argv, first);

  auto created = settings_from_environment();
  if (auto* failure = std::get_if<TlsSetupError>(&created)) {
    std::cout << json{{"create_failure", failure->description}}.dump() << std::endl;
    return 1;
  }
  auto& settings = std::get<HubConnectionSettings>(created);
  // Zero or a negative limit leaves the limits from settings_from_environment in place. This must
  // come before the settings are moved into the connections.
  if (connect_limit_ms > 0) {
    settings.probe.connect_limit = std::chrono::milliseconds(connect_limit_ms);
    settings.download.connect_limit = std::chrono::milliseconds(connect_limit_ms);
  }
  Client client{HubConnection(std::move(settings.probe)), HubConnection(std::move(settings.download))};

  // A failed request still ends in status 0, as its outcome is in the JSON; endl flushes each line
  // before the next step starts.
  for (const auto& step : steps) std::cout << run_step(client, step).dump() << std::endl;
  return 0;
}
