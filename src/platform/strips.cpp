#include "platform/strips.h"

#include <meshoptimizer.h>

#include <algorithm>

namespace kestrune::platform {
namespace {

constexpr std::uint32_t kRestart = ~0u;

using Indices = std::vector<std::uint32_t>;

bool IsDegenerate(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return a == b || b == c || a == c;
}

// Every second triangle of a strip is wound the other way round.
template <class Visit>
void ForEachStripTriangle(const Indices& strip, Visit visit) {
    for (std::size_t i = 0; i + 2 < strip.size(); ++i) {
        const std::uint32_t a = strip[i + (i & 1)], b = strip[i + 1 - (i & 1)], c = strip[i + 2];
        if (!IsDegenerate(a, b, c)) visit(a, b, c);
    }
}

int CountTriangles(const Indices& strip) {
    int count = 0;
    ForEachStripTriangle(strip, [&](auto...) { ++count; });
    return count;
}

// The next strip starts on an even triangle, so that its winding stays.
void Stitch(Indices& joined, const Indices& strip) {
    if (!joined.empty()) {
        if (joined.size() % 2 == 1) joined.push_back(joined.back());
        joined.push_back(joined.back());
        joined.push_back(strip.front());
    }
    joined.insert(joined.end(), strip.begin(), strip.end());
}

std::vector<Indices> SplitStrips(const Indices& indices, std::uint32_t vertexCount) {
    Indices stripped(meshopt_stripifyBound(indices.size()));
    stripped.resize(meshopt_stripify(stripped.data(), indices.data(), indices.size(), vertexCount, kRestart));
    std::vector<Indices> strips(1);
    for (const std::uint32_t index : stripped) {
        if (index == kRestart) {
            strips.emplace_back();
        } else {
            strips.back().push_back(index);
        }
    }
    std::erase_if(strips, [](const Indices& strip) { return strip.size() < 3; });
    return strips;
}

}  // namespace

std::vector<PrimitiveGroup> GenerateStrips(std::span<const std::uint32_t> input,
                                           const StripSettings& settings) {
    const std::size_t count = input.size() / 3 * 3;
    if (count == 0) return {};
    const std::uint32_t vertexCount = *std::max_element(input.begin(), input.begin() + count) + 1;
    Indices indices(count);
    meshopt_optimizeVertexCacheStrip(indices.data(), input.data(), count, vertexCount);
    if (settings.mbListsOnly) return {{PrimitiveGroup::Type::eList, std::move(indices)}};

    PrimitiveGroup list{PrimitiveGroup::Type::eList};
    std::vector<PrimitiveGroup> strips;
    for (const Indices& strip : SplitStrips(indices, vertexCount)) {
        if (CountTriangles(strip) < settings.mMinStripLength) {
            ForEachStripTriangle(strip, [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
                list.mIndices.insert(list.mIndices.end(), {a, b, c});
            });
        } else if (settings.mbStitchStrips && !strips.empty()) {
            Stitch(strips.back().mIndices, strip);
        } else {
            strips.push_back({PrimitiveGroup::Type::eStrip, strip});
        }
    }

    std::vector<PrimitiveGroup> groups;
    if (!list.mIndices.empty()) groups.push_back(std::move(list));
    for (PrimitiveGroup& strip : strips) groups.push_back(std::move(strip));
    return groups;
}

}  // namespace kestrune::platform
