// The Hub's JavaScript client on a model cache, for tests/e2e_model_interop.py.
// Usage: node hf_hub_cache.js <client folder> scan <cache>
//        node hf_hub_cache.js <client folder> snapshot <cache> <hub URL> <repository>...
//        node hf_hub_cache.js <client folder> file <cache> <hub URL> <repository> <file>
// Prints one JSON line last: the cache scan, the snapshot folders downloaded, or
// the path of the file downloaded.
const path = require("path");
const [clientFolder, command, cache, ...rest] = process.argv.slice(2);
const hub = require(path.join(clientFolder, "node_modules", "@huggingface", "hub"));

async function scan() {
  const info = await hub.scanCacheDir(cache);
  return {
    repos: info.repos.map((repo) => ({
      id: repo.id,
      path: repo.path,
      size: repo.size,
      filesCount: repo.filesCount,
      revisions: repo.revisions.map((revision) => ({
        commitOid: revision.commitOid,
        refs: revision.refs,
        files: revision.files.map((file) => ({ path: file.path, blob: { path: file.blob.path, size: file.blob.size } })),
      })),
    })),
    warnings: info.warnings.map(String),
  };
}

async function snapshot() {
  const [hubUrl, ...repositories] = rest;
  const folders = [];
  for (const name of repositories) {
    folders.push(await hub.snapshotDownload({ repo: { type: "model", name }, cacheDir: cache, hubUrl }));
  }
  return folders;
}

async function file() {
  const [hubUrl, name, filePath] = rest;
  return hub.downloadFileToCacheDir({ repo: { type: "model", name }, path: filePath, cacheDir: cache, hubUrl });
}

({ scan, snapshot, file })[command]().then(
  (result) => console.log("\n" + JSON.stringify(result)),
  (error) => {
    console.error(String(error && error.stack ? error.stack : error));
    process.exit(1);
  },
);
