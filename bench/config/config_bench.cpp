// What the configuration costs a start of the program, on the data it is built with:
//   ReadAppConfig: the embedded application document read into AppConfig;
//   BuildAppContext: that plus the version and URLs parsed (the start-up routine);
//   ResolveCapabilities: the capability table from the declaration the configuration
//   carries, which start-up builds right after the context.
#include <benchmark/benchmark.h>

#include "corvane/config/app_config.h"
#include "corvane/permissions/declared_data.h"

namespace {

using namespace corvane;

void ReadAppConfig(benchmark::State& state) {
  for (auto _ : state) {
    auto config = config::read_app_config(config::embedded_files());
    if (!config) state.SkipWithError(config.error().message.c_str());
    benchmark::DoNotOptimize(config);
  }
}
BENCHMARK(ReadAppConfig)->Unit(benchmark::kMicrosecond);

void BuildAppContext(benchmark::State& state) {
  for (auto _ : state) {
    auto context = config::build_app_context();
    if (!context) state.SkipWithError(context.error().message.c_str());
    benchmark::DoNotOptimize(context);
  }
}
BENCHMARK(BuildAppContext)->Unit(benchmark::kMicrosecond);

void ResolveCapabilities(benchmark::State& state) {
  auto context = config::build_app_context();
  if (!context) {
    state.SkipWithError(context.error().message.c_str());
    return;
  }
  for (auto _ : state) {
    auto table = permissions::resolve_capabilities(context->config.capabilities);
    if (!table) state.SkipWithError(table.error().message.c_str());
    benchmark::DoNotOptimize(table);
  }
}
BENCHMARK(ResolveCapabilities)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
