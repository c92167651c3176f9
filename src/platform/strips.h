// Triangle strips from triangle lists, behind the interface of a stripifier kit: the triangles come back as
// one list and strips, with their winding kept. The triangles are first ordered for a vertex cache in the way
// that suits strips.

#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kestrune::platform {

struct StripSettings {
    bool mbStitchStrips = true;  // Joins the strips into one with degenerate triangles.
    int mMinStripLength = 20;    // Triangles of shorter strips go to the list.
    bool mbListsOnly = false;
};

struct PrimitiveGroup {
    enum class Type { eList, eStrip };

    Type mType;
    std::vector<std::uint32_t> mIndices;
};

// The triangles of the list, in groups; none for fewer than one triangle.
[[nodiscard]] std::vector<PrimitiveGroup> GenerateStrips(std::span<const std::uint32_t> indices,
                                                         const StripSettings& settings = {});

}  // namespace kestrune::platform
