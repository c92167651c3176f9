// Routes between fixed random points on a floor of 500 triangles with obstacles, finding the end triangles
// included; PathSearchLarge does the same on a floor four times as wide and as deep, whose walls are four
// times as long, about 8,500 triangles. The baseline asks a navigation-mesh library for the nearest polygons,
// the polygon path and the straight path over the same triangles.

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "core/random.h"
#include "walk/walk_boxes.h"
#include "walk/walk_path.h"

namespace kestrune {
namespace {

constexpr int kRouteCount = 200;

// A floor of squares, kScale times 17 wide and 16 deep.
template <int kScale>
struct Floor {
    static constexpr int kWidth = 17 * kScale;
    static constexpr int kDepth = 16 * kScale;
    static constexpr int kTriCount = kScale == 1 ? 500 : 8528;

    // Squares left out: a few walls, a square thick, that routes must go around.
    static bool IsObstacle(int x, int z) {
        constexpr int s = kScale;
        return (x == 5 * s && z >= 2 * s && z < 12 * s) || (x == 11 * s && z >= 5 * s && z < 15 * s) ||
               (z == 8 * s && x >= 15 * s);
    }

    // Each square is split along its rising diagonal.
    Floor() {
        const auto vert = [&](int x, int z) { return z * (kWidth + 1) + x; };
        for (int z = 0; z <= kDepth; ++z) {
            for (int x = 0; x <= kWidth; ++x) mVerts.push_back({float(x), 0.0f, float(z)});
        }
        for (int z = 0; z < kDepth; ++z) {
            for (int x = 0; x < kWidth; ++x) {
                if (IsObstacle(x, z)) continue;
                mTris.push_back({vert(x, z), vert(x + 1, z), vert(x + 1, z + 1)});
                mTris.push_back({vert(x, z), vert(x + 1, z + 1), vert(x, z + 1)});
            }
        }
    }

    // Points on the floor, away from the obstacles.
    [[nodiscard]] std::vector<std::pair<Vector3, Vector3>> MakeRoutes() const {
        Random::Seed(7);
        const auto point = [&] {
            for (;;) {
                const float x = Random::NextFraction() * kWidth * 0.999f;
                const float z = Random::NextFraction() * kDepth * 0.999f;
                if (!IsObstacle(int(x), int(z))) return Vector3{x, 0.0f, z};
            }
        };
        std::vector<std::pair<Vector3, Vector3>> routes;
        for (int i = 0; i < kRouteCount; ++i) routes.emplace_back(point(), point());
        return routes;
    }

    std::vector<Vector3> mVerts;
    std::vector<std::array<int, 3>> mTris;
};

template <int kScale>
void Engine(benchmark::State& state) {
    const Floor<kScale> floor;
    WalkBoxes boxes;
    for (const Vector3& position : floor.mVerts) boxes.AddVert(position, true);
    for (const auto& corners : floor.mTris) boxes.mTris.Append().mVerts = corners;
    boxes.Build();
    if (boxes.mTris.GetSize() != floor.kTriCount) state.SkipWithError("not the expected triangles");

    const auto routes = floor.MakeRoutes();
    WalkPath path;
    int found = 0;
    for (auto _ : state) {
        found = 0;
        for (const auto& [start, end] : routes) found += boxes.FindPath(start, end, 0.0f, path, false);
        benchmark::DoNotOptimize(path.GetLength());
    }
    state.counters["found"] = found;
}

struct NavMeshDeleter {
    void operator()(dtNavMesh* mesh) const { dtFreeNavMesh(mesh); }
    void operator()(dtNavMeshQuery* query) const { dtFreeNavMeshQuery(query); }
};

template <int kScale>
void Baseline(benchmark::State& state) {
    const Floor<kScale> floor;
    constexpr float kCell = 0.25f;
    std::vector<unsigned short> verts;
    for (const Vector3& v : floor.mVerts) {
        verts.insert(verts.end(),
                     {static_cast<unsigned short>(v.x / kCell), 0, static_cast<unsigned short>(v.z / kCell)});
    }
    // Three corners and the three neighbours of each triangle, wound the other way round for the library.
    constexpr unsigned short kNone = 0xffff;
    const auto edgeKey = [](int a, int b) { return std::pair(std::min(a, b), std::max(a, b)); };
    std::map<std::pair<int, int>, std::vector<unsigned short>> byEdge;
    for (std::size_t t = 0; t < floor.mTris.size(); ++t) {
        for (int k = 0; k < 3; ++k)
            byEdge[edgeKey(floor.mTris[t][k], floor.mTris[t][(k + 1) % 3])].push_back(
                static_cast<unsigned short>(t));
    }
    std::vector<unsigned short> polys;
    for (std::size_t t = 0; t < floor.mTris.size(); ++t) {
        const std::array<int, 3> corners{floor.mTris[t][0], floor.mTris[t][2], floor.mTris[t][1]};
        for (const int corner : corners) polys.push_back(static_cast<unsigned short>(corner));
        for (int k = 0; k < 3; ++k) {
            unsigned short neighbour = kNone;
            for (const unsigned short u : byEdge[edgeKey(corners[k], corners[(k + 1) % 3])]) {
                if (u != t) neighbour = u;
            }
            polys.push_back(neighbour);
        }
    }
    std::vector<unsigned short> flags(floor.mTris.size(), 1);
    std::vector<unsigned char> areas(floor.mTris.size(), 0);

    dtNavMeshCreateParams params{};
    params.verts = verts.data();
    params.vertCount = static_cast<int>(floor.mVerts.size());
    params.polys = polys.data();
    params.polyFlags = flags.data();
    params.polyAreas = areas.data();
    params.polyCount = static_cast<int>(floor.mTris.size());
    params.nvp = 3;
    params.walkableHeight = 2.0f;
    params.walkableRadius = 0.0f;
    params.walkableClimb = 0.5f;
    params.bmin[0] = params.bmin[1] = params.bmin[2] = 0.0f;
    params.bmax[0] = floor.kWidth;
    params.bmax[1] = 1.0f;
    params.bmax[2] = floor.kDepth;
    params.cs = kCell;
    params.ch = kCell;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    const std::unique_ptr<dtNavMesh, NavMeshDeleter> mesh(dtAllocNavMesh());
    const std::unique_ptr<dtNavMeshQuery, NavMeshDeleter> query(dtAllocNavMeshQuery());
    if (!dtCreateNavMeshData(&params, &data, &size) ||
        dtStatusFailed(mesh->init(data, size, DT_TILE_FREE_DATA)) ||
        dtStatusFailed(query->init(mesh.get(), params.polyCount))) {
        state.SkipWithError("no navigation mesh");
        return;
    }

    // A search visits each polygon at most once, so it needs no more nodes, and no route more corners, than
    // there are polygons.
    const auto routes = floor.MakeRoutes();
    const dtQueryFilter filter;
    const float extents[3] = {1.0f, 1.0f, 1.0f};
    std::vector<dtPolyRef> corridor(floor.mTris.size());
    std::vector<float> straight(3 * floor.mTris.size());
    int found = 0;
    for (auto _ : state) {
        found = 0;
        for (const auto& [start, end] : routes) {
            const float from[3] = {start.x, start.y, start.z};
            const float to[3] = {end.x, end.y, end.z};
            dtPolyRef startRef = 0, endRef = 0;
            float onStart[3], onEnd[3];
            query->findNearestPoly(from, extents, &filter, &startRef, onStart);
            query->findNearestPoly(to, extents, &filter, &endRef, onEnd);
            int corridorSize = 0, straightSize = 0;
            query->findPath(startRef, endRef, onStart, onEnd, &filter, corridor.data(), &corridorSize,
                            static_cast<int>(corridor.size()));
            query->findStraightPath(onStart, onEnd, corridor.data(), corridorSize, straight.data(), nullptr,
                                    nullptr, &straightSize, static_cast<int>(corridor.size()));
            found += straightSize > 0;
            benchmark::DoNotOptimize(straight[0]);
        }
    }
    state.counters["found"] = found;
}

BENCHMARK(Engine<1>)->Name("PathSearch/engine");
BENCHMARK(Baseline<1>)->Name("PathSearch/baseline");
BENCHMARK(Engine<4>)->Name("PathSearchLarge/engine");
BENCHMARK(Baseline<4>)->Name("PathSearchLarge/baseline");

}  // namespace
}  // namespace kestrune
