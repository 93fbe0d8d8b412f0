// Parsing speed of the URL parser. Each benchmark reports the time per URL (the
// "per_url" counter), the heap allocations per URL ("allocs_per_url", counted by the
// replaced global operator new below) and bytes per second of input.
//   Typical:  one https URL with a path and a query, parsed over and over.
//   Mix:      a set of URLs such as the program meets (pages, assets, API calls).
//   Relative: references resolved against a page URL.
//   PatternPathological: URL patterns that a backtracking matcher takes exponential time
//             on (adjacent wildcards, repeated named groups, nested quantifiers), each
//             tested against a 4 kB path; "per_url" is the time per match.
//   WptCorpus: every input of WPT's urltestdata.json (when the data folder is there),
//             with its base, including the odd and the failing ones.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "corvane/url/pattern.h"
#include "corvane/url/url.h"

// The replaced operators pair malloc with free; GCC, seeing "new" and "free" meet after
// inlining, would warn of a mismatch that is not there.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
// Every allocation of the process goes through these; the benchmarks read the count
// before and after their timed loop.
std::atomic<std::uint64_t> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

using corvane::url::parse;
using corvane::url::Url;

const char kTypical[] =
    "https://app.corvane.app/workspace/projects/42/settings?tab=members&sort=name";

const std::vector<std::string> kMix = {
    "https://corvane.app/",
    "https://corvane.app/app/index.html",
    "https://app.corvane.app/workspace/projects/42/settings?tab=members&sort=name",
    "https://cdn.corvane.app/assets/js/main.3f9a1c.js",
    "https://cdn.corvane.app/assets/css/app.css?v=7.0.2",
    "https://api.corvane.app/v2/users/me/notifications?limit=50&after=2024-06-01T00:00:00Z",
    "https://corvane.app:8443/login?next=%2Fworkspace",
    "https://Corvane.App/Docs/Getting-Started#install",
    "https://images.corvane.app/u/1234/avatar.png?size=64",
    "https://updates.corvane.app/desktop/latest.json",
    "http://127.0.0.1:38211/callback?code=abc123&state=xyz",
    "https://corvane.app/a/b/../c/./d?x=1#frag",
    "data:text/plain,hello",
    "about:blank",
    "file:///home/user/Documents/report.pdf",
    "wss://live.corvane.app/socket?token=eyJhbGciOi",
};

void add_counters(benchmark::State& state, std::size_t urls_per_iteration, std::size_t bytes,
                  std::uint64_t allocations) {
  state.counters["allocs_per_url"] =
      static_cast<double>(allocations) /
      static_cast<double>(state.iterations() * static_cast<std::int64_t>(urls_per_iteration));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * urls_per_iteration));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["per_url"] = benchmark::Counter(
      static_cast<double>(urls_per_iteration),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Typical(benchmark::State& state) {
  const std::uint64_t allocations_before = g_allocations.load();
  for (auto _ : state) {
    auto url = parse(kTypical);
    benchmark::DoNotOptimize(url);
  }
  add_counters(state, 1, sizeof(kTypical) - 1, g_allocations.load() - allocations_before);
}
BENCHMARK(BM_Typical);

void BM_Mix(benchmark::State& state) {
  std::size_t bytes = 0;
  for (const std::string& s : kMix) bytes += s.size();
  const std::uint64_t allocations_before = g_allocations.load();
  for (auto _ : state) {
    for (const std::string& s : kMix) {
      auto url = parse(s);
      benchmark::DoNotOptimize(url);
    }
  }
  add_counters(state, kMix.size(), bytes, g_allocations.load() - allocations_before);
}
BENCHMARK(BM_Mix);

void BM_Relative(benchmark::State& state) {
  const Url base = *parse("https://app.corvane.app/workspace/projects/42/index.html?x=1");
  const std::vector<std::string> refs = {"settings", "../43/",       "/assets/app.js?v=2",
                                         "#top",     "?tab=members", "//cdn.corvane.app/a.png"};
  std::size_t bytes = 0;
  for (const std::string& s : refs) bytes += s.size();
  const std::uint64_t allocations_before = g_allocations.load();
  for (auto _ : state) {
    for (const std::string& s : refs) {
      auto url = parse(s, &base);
      benchmark::DoNotOptimize(url);
    }
  }
  add_counters(state, refs.size(), bytes, g_allocations.load() - allocations_before);
}
BENCHMARK(BM_Relative);

void BM_PatternPathological(benchmark::State& state) {
  using corvane::url::UrlPattern;
  std::vector<UrlPattern> patterns;
  for (const char* text : {"https://a.test/****************x", "https://a.test/*a*a*a*a*b",
                           "https://a.test/:a*:b*:c*:d*x", "https://a.test/:a+:b+:c+:d+x",
                           "https://a.test/(a*)*b", "https://a.test/((?:a|a)*)b"}) {
    patterns.push_back(*UrlPattern::create(text));
  }
  const std::string url = "https://a.test/" + std::string(4096, 'a');
  const std::uint64_t allocations_before = g_allocations.load();
  for (auto _ : state) {
    for (const UrlPattern& pattern : patterns) {
      auto matched = pattern.test(url);
      benchmark::DoNotOptimize(matched);
    }
  }
  add_counters(state, patterns.size(), patterns.size() * url.size(),
               g_allocations.load() - allocations_before);
}
BENCHMARK(BM_PatternPathological);

struct CorpusCase {
  std::string input;
  std::optional<Url> base;
};

std::vector<CorpusCase> load_wpt_corpus() {
  std::vector<CorpusCase> corpus;
  const auto file = std::filesystem::path(CORVANE_CONFORMANCE_DIR) / "url" / "urltestdata.json";
  std::ifstream in(file, std::ios::binary);
  if (!in) return corpus;
  std::stringstream text;
  text << in.rdbuf();
  // The file's lone-surrogate strings would stop a strict reader; skip the file if so.
  const nlohmann::json data = nlohmann::json::parse(text.str(), nullptr, false);
  if (data.is_discarded()) return corpus;
  for (const auto& test : data) {
    if (!test.is_object()) continue;
    CorpusCase c{test.at("input").get<std::string>(), std::nullopt};
    if (test.at("base").is_string()) {
      auto base = parse(test.at("base").get<std::string>());
      if (base) c.base = *base;
    }
    corpus.push_back(std::move(c));
  }
  return corpus;
}

void BM_WptCorpus(benchmark::State& state) {
  static const std::vector<CorpusCase> corpus = load_wpt_corpus();
  if (corpus.empty()) {
    state.SkipWithError("urltestdata.json not found");
    return;
  }
  std::size_t bytes = 0;
  for (const CorpusCase& c : corpus) bytes += c.input.size();
  const std::uint64_t allocations_before = g_allocations.load();
  for (auto _ : state) {
    for (const CorpusCase& c : corpus) {
      auto url = parse(c.input, c.base ? &*c.base : nullptr);
      benchmark::DoNotOptimize(url);
    }
  }
  add_counters(state, corpus.size(), bytes, g_allocations.load() - allocations_before);
}
BENCHMARK(BM_WptCorpus);

}  // namespace

BENCHMARK_MAIN();
