// Making handles by name with 50,000 resources in the cache, against the same with 500. Both sides ask for
// 500 names, spread evenly over the cache.

#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include "props/property_set.h"
#include "resource/handle_types.h"
#include "resource/obj_cache_mgr.h"

namespace kestrune {
namespace {

constexpr int kLookupCount = 500;

template <int kCachedCount>
void MakeHandles(benchmark::State& state) {
    RegisterTypes<PropertySet>();
    const ObjCacheMgr cache;
    std::vector<Handle<PropertySet>> held;
    std::vector<String> names;
    for (int i = 0; i < kCachedCount; ++i) {
        const String name = fmt::format("Env_Harbour_Object_{:05}.prop", i);
        held.emplace_back(name);
        if (i % (kCachedCount / kLookupCount) == 0) names.push_back(name);
    }

    for (auto _ : state) {
        for (const String& name : names) benchmark::DoNotOptimize(Handle<PropertySet>(name).GetRecord());
    }
    if (cache.GetEntryCount() != kCachedCount) state.SkipWithError("not found");
}

BENCHMARK(MakeHandles<50'000>)->Name("ResourceLookup/engine");
BENCHMARK(MakeHandles<kLookupCount>)->Name("ResourceLookup/baseline");

}  // namespace
}  // namespace kestrune
