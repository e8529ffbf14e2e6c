// Parallel downloads of the benchmark tree from a loopback host: our pool of
// min(n, 8) workers beside `curl --parallel --parallel-max 8` on the same URLs,
// then a run where every file's first connection drops at half its length, to
// show what resuming costs on the wire.
// Usage: tesk_bench_download DIR [--runs N] [--real-waits]   (DIR made by make-game-tree, DIR.index.tsv beside it)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "bench_support.h"
#include "core/http_client.h"
#include "fakes/loopback_http_server.h"
#include "game/files/download.h"
#include "game/files/download_pool.h"

namespace {

namespace fs = std::filesystem;
using tesk::game::DownloadRequest;
using tesk::test::FakeRequest;
using tesk::test::FakeResponse;
using tesk::test::LoopbackHttpServer;

// One file of the tree with its bytes held in memory, so that serving it during a timed run reads
// no disk. The server's handlers point into content, so the vector must not change or go away
// while they can run.
struct TreeFile {
  std::string path;
  std::uint64_t size = 0;
  std::string sha256;
  std::string content;
};

// Reads the index and every file it lists. An empty result means that the index is absent or has
// no usable line, and main stops on it.
std::vector<TreeFile> load_tree(const fs::path& dir) {
  std::vector<TreeFile> files;
  std::ifstream index(dir.string() + ".index.tsv");
  std::string line;
  while (std::getline(index, line)) {
    std::istringstream fields(line);
    TreeFile file;
    // The path ends at the first tab, so it may hold spaces; the size and the hash are then read
    // as plain fields. A line without all three is passed over.
    if (!std::getline(fields, file.path, '\t') || !(fields >> file.size) || !(fields >> file.sha256)) continue;
    std::ifstream in(dir / file.path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    file.content = bytes.str();
    files.push_back(std::move(file));
  }
  return files;
}

// Builds one request per file, in the order of files, with targets under out. Each side gets its
// own out folder, so neither finds the other's files in place.
std::vector<DownloadRequest> requests_into(const LoopbackHttpServer& server, const std::vector<TreeFile>& files,
                                           const fs::path& out) {
  std::vector<DownloadRequest> requests;
  requests.reserve(files.size());
  for (const auto& file : files) {
    requests.push_back({server.url("/" + file.path), out / file.path, file.sha256, file.path, file.size, false});
  }
  return requests;
}

// Downloads everything with our pool; false when any file failed. With a
// wait given, retry pauses go there instead of sleeping.
bool run_ours(const std::vector<DownloadRequest>& requests, const tesk::core::HttpClient& client,
              const tesk::game::RetryWait& wait = {}) {
  std::atomic<bool> stop{false};
  tesk::game::DownloadPoolOptions options;
  options.download.client = &client;
  options.download.wait = wait;
  // Fewer files than the limit means fewer workers: 3 requests run on 3.
  const std::size_t workers = std::min(requests.size(), tesk::game::kMaxDownloadWorkers);
  const auto outcomes = tesk::game::download_all(requests, workers, {}, stop, options);
  bool ok = true;
  // Outcomes stand at the index of their request, which gives the name to print. Only the first
  // failure is printed; later ones just keep the result false.
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    if (outcomes[i].failure) {
      if (ok) std::fprintf(stderr, "%s: %s\n", requests[i].name.c_str(), game_error_text(*outcomes[i].failure).c_str());
      ok = false;
    }
  }
  return ok;
}

// Fetches the same URLs with one curl process, true when it exits with 0. The config's folder must
// exist already, as the stream creates none; in main our own run comes first and writes under that
// folder.
bool run_curl(const std::vector<DownloadRequest>& requests, const fs::path& config) {
  {
    // The inner block closes the stream, so the whole list is on disk before curl reads it.
    std::ofstream out(config);
    for (const auto& r : requests) out << "url = \"" << r.url << "\"\noutput = \"" << r.target.string() << "\"\n";
  }
  // --fail turns an HTTP error status into a failed transfer instead of a saved error page, and
  // --create-dirs makes the folders that the tree's nested paths need.
  const std::string command =
      "curl --parallel --parallel-max 8 --silent --no-progress-meter --show-error --fail --noproxy '*' "
      "--create-dirs --config '" +
      config.string() + "'";
  return std::system(command.c_str()) == 0;
}

// The second read of every file that the verification costs, on 8 threads.
double verify_seconds(const std::vector<DownloadRequest>& requests) {
  // The threads are joined when the vector goes at the end of the lambda, so the time covers the
  // last hash. next is declared before them and so outlives them; each index goes to one thread.
  return tesk::bench::seconds_of([&] {
    std::atomic<std::size_t> next{0};
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&] {
        for (std::size_t i = next++; i < requests.size(); i = next++) (void)tesk::game::file_sha256(requests[i].target);
      });
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [--runs N] [--real-waits]\n", argv[0]);
    return 2;
  }
  const fs::path tree = argv[1];
  int runs = 3;
  bool real_waits = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // The value is taken along with its option. "--runs 0" or a word gives 1 run, and "--runs" as
    // the last argument leaves the 3.
    if (arg == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    if (arg == "--real-waits") real_waits = true;
  }
  ::setenv("NO_PROXY", "127.0.0.1,::1", 1);
  ::setenv("no_proxy", "127.0.0.1,::1", 1);

  const auto files = load_tree(tree);
  if (files.empty()) {
    std::fprintf(stderr, "no files: expected %s.index.tsv beside the tree\n", tree.c_str());
    return 2;
  }
  std::uint64_t payload = 0;
  for (const auto& f : files) payload += f.size;

  // Every file's first request breaks off at half its length when drops are on.
  std::atomic<bool> drops{false};
  // Guards seen, which the handlers share. Both are declared before the server and so are
  // destroyed after it.
  std::mutex seen_mutex;
  std::map<std::string, int> seen;
  LoopbackHttpServer server;
  for (const auto& file : files) {
    // The handler keeps its own copy of the path but only a pointer to the content, which spares a
    // second copy of the tree.
    server.route("GET", "/" + file.path, [&, content = &file.content, path = file.path](const FakeRequest&) {
      FakeResponse response;
      response.body = *content;
      response.ranges = true;
      if (drops.load()) {
        const std::scoped_lock lock(seen_mutex);
        // Only requests made while drops is on are counted, so the clean runs do not use up a
        // file's first one. A file of 1000 bytes is cut after 500, and its next request is served
        // whole. One byte or none cannot be halved and is not cut.
        if (seen[path]++ == 0 && content->size() > 1) response.cut_after = content->size() / 2;
      }
      return response;
    });
  }

  const fs::path work = fs::temp_directory_path() / ("tesk-download-bench-" + std::to_string(::getpid()));
  const tesk::core::HttpClient client;
  std::vector<double> ours;
  std::vector<double> curl;
  double verify = 0;
  std::size_t ours_bytes = 0;
  std::size_t curl_bytes = 0;
  bool ok = true;
  for (int run = 0; run < runs && ok; ++run) {
    // Both sides write into an empty folder on every run.
    fs::remove_all(work);
    const auto requests = requests_into(server, files, work / "ours");
    std::size_t before = server.bytes_served();
    // The run stands before "&& ok", so it is made whatever ok holds, and an earlier failure is
    // kept.
    ours.push_back(tesk::bench::seconds_of([&] { ok = run_ours(requests, client) && ok; }));
    // The server's count only grows, so a run's share is the difference. The last run's figure is
    // the one printed.
    ours_bytes = server.bytes_served() - before;
    // Measured right after our pool wrote these files, which is why the figure is printed as one
    // for a warm cache.
    if (run == 0) verify = verify_seconds(requests);

    const auto curl_requests = requests_into(server, files, work / "curl");
    before = server.bytes_served();
    curl.push_back(tesk::bench::seconds_of([&] { ok = run_curl(curl_requests, work / "curl.config") && ok; }));
    curl_bytes = server.bytes_served() - before;
  }

  fs::remove_all(work);
  // Switched on only after the clean runs, with seen still empty, so every file gets its one drop
  // in the run below.
  drops = true;
  const auto requests = requests_into(server, files, work / "drops");
  const std::size_t before = server.bytes_served();
  // Every file fails its first attempt, so the 250 ms pause before the second
  // one would dominate the figure (n x 250 ms / 8); they are counted, not slept,
  // unless --real-waits asks for them.
  std::atomic<long long> waited_ms{0};
  std::atomic<int> waits{0};
  tesk::game::RetryWait counted;
  if (!real_waits) {
    // Called from the pool's workers, hence the atomic totals.
    counted = [&](std::chrono::milliseconds d) {
      waited_ms += d.count();
      ++waits;
    };
  }
  const double dropped = tesk::bench::seconds_of([&] { ok = run_ours(requests, client, counted) && ok; });
  const std::size_t dropped_bytes = server.bytes_served() - before;
  fs::remove_all(work);

  const double mb = static_cast<double>(payload) / 1e6;
  const double ours_s = tesk::bench::median(ours);
  const double curl_s = tesk::bench::median(curl);
  std::printf("downloads: %zu files, %.0f MB from 127.0.0.1, 8 at a time, median of %d runs\n", files.size(), mb, runs);
  std::printf("  ours (download_all)        %7.3f s  %7.0f MB/s  %.3f x payload on the wire\n", ours_s, mb / ours_s,
              static_cast<double>(ours_bytes) / static_cast<double>(payload));
  std::printf("  curl --parallel-max 8      %7.3f s  %7.0f MB/s  %.3f x payload on the wire\n", curl_s, mb / curl_s,
              static_cast<double>(curl_bytes) / static_cast<double>(payload));
  std::printf("  ratio ours / curl          %7.2f\n", ours_s / curl_s);
  std::printf("  of ours, the verify read   %7.3f s (8 threads, warm cache)\n", verify);
  std::printf("every first connection dropped at 50%%:\n");
  std::printf("  ours                       %7.3f s  (%.2f x the clean run)%s\n", dropped, dropped / ours_s,
              real_waits ? ", retry pauses slept" : "");
  if (!real_waits) {
    // The pauses are spread evenly over a full pool: 1600 pauses of 250 ms are 400 s, or 50 s for
    // each of 8 workers.
    std::printf("  retry pauses not slept     %7d    (%.3f s each worker would add)\n", waits.load(),
                static_cast<double>(waited_ms.load()) / 1000.0 / static_cast<double>(tesk::game::kMaxDownloadWorkers));
  }
  // Near 1 when the second attempt asks only for the missing half; starting over would give about
  // 1.5, a half and then a whole.
  std::printf("  bytes served / payload     %7.3f\n",
              static_cast<double>(dropped_bytes) / static_cast<double>(payload));
  if (!ok) std::fprintf(stderr, "some downloads failed\n");
  return ok ? 0 : 1;
}
