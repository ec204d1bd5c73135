/*
 * Runs the model job against a fake that stores no files and opens no connections, then checks
 * what was asked of it, what was printed and which failure came back. FakeHub logs client
 * creations and fetches and can fail at one scripted point; run_job gathers the printed text and
 * the failure message into one value to compare. The first test is a table of file names and
 * failures. The second covers which cache folders reach the client, and uses real files in a
 * scratch folder because the job itself looks at the file system.
 */
#include "model/fetch_models.h"

#include <fstream>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/scratch_folder.h"

namespace rr::model {
namespace {

namespace fs = std::filesystem;

// Spelled out again here, so a change to the embedding entry in the job makes these tests fail.
const std::string kEmbeddingRepository = "nomic-ai/nomic-embed-text-v1.5-GGUF";
const std::string kEmbeddingFile = "nomic-embed-text-v1.5.Q4_K_M.gguf";
const std::string kEmbeddingLine =
    "Successfully loaded model 'nomic-embed-text-v1.5.Q4_K_M.gguf' from repository "
    "'nomic-ai/nomic-embed-text-v1.5-GGUF'.\n";

// A request as the fake saw it: the number of the client that got it (0 for the
// first client made), the repository and the file name.
using Request = std::tuple<size_t, std::string, std::string>;

enum class Step { creation, fetch };

// A failure the fake returns at the creation, or the fetch, of this number (counted
// from 0 over the whole run).
struct ScriptedFailure {
  Step step;
  // Creations and fetches are counted separately, and the fetch count does not restart with a new
  // client: fetch 1 is the second shard of a split model, but the embedding file after a
  // single-file one.
  size_t number;
  HubError error;
};

// Clients that record what they are asked and fail as scripted; every other fetch
// succeeds.
class FakeHub final : public ModelClients {
 public:
  explicit FakeHub(std::optional<ScriptedFailure> failure) : failure_(std::move(failure)) {}

  std::optional<HubError> make_client(std::optional<fs::path> cache_root) override {
    // Read before the push, so the size is the index of the client being made: 0 for the first, 1
    // for the second.
    client_ = roots_.size();
    // Recorded before the scripted failure is looked at, so a creation that fails still counts in
    // roots().
    roots_.push_back(std::move(cache_root));
    if (failure_ && failure_->step == Step::creation && failure_->number == client_) return failure_->error;
    return std::nullopt;
  }

  std::variant<fs::path, HubError> fetch_file(const std::string& repository, const std::string& file_name) override {
    requests_.emplace_back(client_, repository, file_name);
    // The request is already in the list, so its own number is the size less 1: a scripted number
    // 1 matches when the list holds 2.
    if (failure_ && failure_->step == Step::fetch && failure_->number + 1 == requests_.size()) return failure_->error;
    // A made-up path with no file behind it; the job only checks whether the result is an error.
    return fs::path("/cache") / repository / file_name;
  }

  /// The cache root that each client was made for, in the order they were made.
  [[nodiscard]] const std::vector<std::optional<fs::path>>& roots() const { return roots_; }
  [[nodiscard]] const std::vector<Request>& requests() const { return requests_; }

 private:
  std::optional<ScriptedFailure> failure_;
  size_t client_ = 0;  // the one made last
  std::vector<std::optional<fs::path>> roots_;
  std::vector<Request> requests_;
};

struct JobRun {
  std::string printed;
  std::optional<std::string> failure;
};

// Takes the hub by reference, so that the caller can read its log after the run.
JobRun run_job(FakeHub& hub, std::string repository, std::string file_name,
               std::optional<std::string> model_cache = std::nullopt) {
  // Filled at two moments: the print callback appends during the job, and the failure is set after
  // it. Lines printed before a failure are therefore kept.
  JobRun run;
  std::optional<base::JobError> failure =
      fetch_models(hub, std::move(repository), std::move(file_name), std::move(model_cache),
                   [&run](std::string_view lines) { run.printed += lines; });
  if (failure) run.failure = failure->message;
  return run;
}

TEST(FetchModels, FetchesEachEntryWithANewClientAndStopsAtTheFirstFailure) {
  const std::string shard1 = "model-00001-of-00003.gguf";
  const std::string shard2 = "model-00002-of-00003.gguf";
  const std::string shard3 = "model-00003-of-00003.gguf";
  // Client 1, because the named model uses client 0 for all its shards.
  const Request embedding{1, kEmbeddingRepository, kEmbeddingFile};
  // In the last case 4294967296 is 2^32, one more than a uint32_t holds. It expects one client and
  // no request, since the client is made before the shard names are worked out.
  const struct {
    std::string name;
    std::string repository;
    std::string file_name;
    std::optional<ScriptedFailure> failure;
    // The full log in order. When a fetch fails, its own request is the last one listed: with
    // shard 2 failing, shard 3 is absent.
    std::vector<Request> requests;
    // Creations attempted, failed ones included: 1 when the job ends within the named model, 2
    // once the embedding model's client has been asked for.
    size_t clients;
    // The whole output. It is empty when the named model fails, even if some of its shards were
    // fetched, and keeps the first line when only the embedding model fails.
    std::string printed;
    // Compared whole, with the final newline; empty means the job must succeed.
    std::optional<std::string> failure_message;
  } cases[] = {
      {"single file, then the embedding model",
       "o/n",
       "m.gguf",
       std::nullopt,
       {{0, "o/n", "m.gguf"}, embedding},
       2,
       "Successfully loaded model 'm.gguf' from repository 'o/n'.\n" + kEmbeddingLine,
       std::nullopt},
      {"every shard in order, one line naming the entry",
       "o/n",
       shard1,
       std::nullopt,
       {{0, "o/n", shard1}, {0, "o/n", shard2}, {0, "o/n", shard3}, embedding},
       2,
       "Successfully loaded model '" + shard1 + "' from repository 'o/n'.\n" + kEmbeddingLine,
       std::nullopt},
      {"the padded shard names only, not the name given",
       "o/n",
       "model-2-of-3.gguf",
       std::nullopt,
       {{0, "o/n", shard1}, {0, "o/n", shard2}, {0, "o/n", shard3}, embedding},
       2,
       "Successfully loaded model 'model-2-of-3.gguf' from repository 'o/n'.\n" + kEmbeddingLine,
       std::nullopt},
      {"a count of 1 is a single file",
       "o/n",
       "model-00001-of-00001.gguf",
       std::nullopt,
       {{0, "o/n", "model-00001-of-00001.gguf"}, embedding},
       2,
       "Successfully loaded model 'model-00001-of-00001.gguf' from repository 'o/n'.\n" + kEmbeddingLine,
       std::nullopt},
      {"a count of 1 fetches the name as given, not its padded form",
       "o/n",
       "model-1-of-1.gguf",
       std::nullopt,
       {{0, "o/n", "model-1-of-1.gguf"}, embedding},
       2,
       "Successfully loaded model 'model-1-of-1.gguf' from repository 'o/n'.\n" + kEmbeddingLine,
       std::nullopt},
      {"a count of 0 is a single file",
       "o/n",
       "model-00001-of-00000.gguf",
       std::nullopt,
       {{0, "o/n", "model-00001-of-00000.gguf"}, embedding},
       2,
       "Successfully loaded model 'model-00001-of-00000.gguf' from repository 'o/n'.\n" + kEmbeddingLine,
       std::nullopt},
      {"empty values are used unchanged",
       "",
       "",
       std::nullopt,
       {{0, "", ""}, embedding},
       2,
       "Successfully loaded model '' from repository ''.\n" + kEmbeddingLine,
       std::nullopt},
      {"the embedding model named is handled twice",
       kEmbeddingRepository,
       kEmbeddingFile,
       std::nullopt,
       {{0, kEmbeddingRepository, kEmbeddingFile}, embedding},
       2,
       kEmbeddingLine + kEmbeddingLine,
       std::nullopt},
      {"the first client cannot be made",
       "o/n",
       "m.gguf",
       ScriptedFailure{Step::creation, 0, HubError::no_home_folder()},
       {},
       1,
       "",
       "Error loading model 'm.gguf' from repository 'o/n': "
       "Unable to create HuggingFace Api Cache directory cannot be found\n"},
      {"a failed shard ends the job",
       "o/n",
       shard1,
       ScriptedFailure{Step::fetch, 1, HubError::unexpected_status(shard2, 500)},
       {{0, "o/n", shard1}, {0, "o/n", shard2}},
       1,
       "",
       "Error loading model '" + shard1 +
           "' from repository 'o/n': Unable to download model "
           "Unexpected reply to the download of '" +
           shard2 + "': status 500\n"},
      {"the TLS set-up at the first request is the client's creation",
       "o/n",
       "m.gguf",
       ScriptedFailure{Step::fetch, 0, HubError::tls_setup("no ciphers")},
       {{0, "o/n", "m.gguf"}},
       1,
       "",
       "Error loading model 'm.gguf' from repository 'o/n': Unable to create HuggingFace Api Native tls: no ciphers\n"},
      {"the embedding model fails after the first line",
       "o/n",
       "m.gguf",
       ScriptedFailure{Step::fetch, 1, HubError::corrupt_part_file()},
       {{0, "o/n", "m.gguf"}, embedding},
       2,
       "Successfully loaded model 'm.gguf' from repository 'o/n'.\n",
       "Error loading model '" + kEmbeddingFile + "' from repository '" + kEmbeddingRepository +
           "': Unable to download model Invalid part file - corrupted file\n"},
      {"the embedding model's client cannot be made",
       "o/n",
       "m.gguf",
       ScriptedFailure{Step::creation, 1, HubError::no_home_folder()},
       {{0, "o/n", "m.gguf"}},
       2,
       "Successfully loaded model 'm.gguf' from repository 'o/n'.\n",
       "Error loading model '" + kEmbeddingFile + "' from repository '" + kEmbeddingRepository +
           "': Unable to create HuggingFace Api Cache directory cannot be found\n"},
      {"a shard count beyond 32 bits",
       "o/n",
       "m-1-of-4294967296.gguf",
       std::nullopt,
       {},
       1,
       "",
       "Error loading model 'm-1-of-4294967296.gguf' from repository 'o/n': "
       "The shard count of the split model does not fit in 32 bits\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fake for each case, so that the client and fetch numbers start from 0 again.
    FakeHub hub(c.failure);
    const JobRun run = run_job(hub, c.repository, c.file_name);
    // Compares order as well as content, so a shard asked for twice or out of turn fails the case.
    EXPECT_EQ(hub.requests(), c.requests);
    EXPECT_EQ(hub.roots().size(), c.clients);
    EXPECT_EQ(run.printed, c.printed);
    EXPECT_EQ(run.failure, c.failure_message);
  }
}

TEST(FetchModels, PassesTheModelCacheOnlyWhenItNamesAFolder) {
  const test_support::ScratchFolder scratch;
  const fs::path folder = scratch.path() / "models";
  const fs::path file = scratch.path() / "file";
  const fs::path link = scratch.path() / "link";
  fs::create_directory(folder);
  // One byte written makes this a regular file: a path that exists but is not a folder.
  std::ofstream(file).put('x');
  fs::create_directory_symlink(folder, link);
  const struct {
    std::optional<std::string> model_cache;
    // What make_client should receive; nothing stands for the client's default root.
    std::optional<fs::path> root;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {folder.string(), folder},
      {link.string(), link},  // followed to check it, passed as given
      {file.string(), std::nullopt},
      {(scratch.path() / "missing").string(), std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    // The label keeps an absent value apart from an empty one in a failure report.
    SCOPED_TRACE(c.model_cache.value_or("(absent)"));
    FakeHub hub(std::nullopt);
    // An unusable cache folder is not an error: the job carries on with the default root.
    EXPECT_EQ(run_job(hub, "o/n", "m.gguf", c.model_cache).failure, std::nullopt);
    // Expected twice, once for each of the two models, as both must get the same choice. The link
    // case also shows that the path is passed on without being resolved to its target.
    EXPECT_EQ(hub.roots(), (std::vector<std::optional<fs::path>>{c.root, c.root}));
    // Checking a missing folder must not create it.
    EXPECT_FALSE(fs::exists(scratch.path() / "missing"));
  }
}

}  // namespace
}  // namespace rr::model
