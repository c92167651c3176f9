// kestrune-sample SOURCE FONT: writes the sample game's first room below SOURCE through the engine's own
// serialisers: its textures, the room's mesh, a skinned character with its skeleton, the class property sets
// of the agents, a font rendered from the font file, and the scene; its sounds, an ambience and a click; its
// lines in two languages; a cutscene with a voiced line; and a conversation with the traveller.
// kestrune-pack then makes the game from SOURCE and the sample's scripts.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "acting/procedural_look_at.h"
#include "anim/animated_value_types.h"
#include "app/game_engine.h"
#include "anim/skeleton.h"
#include "audio/sound_data.h"
#include "chore/chore.h"
#include "language/language_database.h"
#include "meta/describe.h"
#include "meta/registry/core_types.h"
#include "platform/host_file.h"
#include "platform/path.h"
#include "render/assets/mesh.h"
#include "render/assets/texture.h"
#include "render/render_property_types.h"
#include "walk/walk_animator.h"
#include "walk/walk_boxes.h"
#include "resource/handle_types.h"
#include "resource/obj_cache_mgr.h"
#include "scene/agent_modules.h"
#include "scene/lights.h"
#include "scene/nav_cam.h"
#include "scene/trigger.h"
#include "sample_font.h"
#include "sample_dialog.h"
#include "sample_lines.h"
#include "scene/scene.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrune;

fs::path gFolder;

bool WriteBytes(std::string_view name, ByteSpan bytes) {
    const fs::path path = gFolder / std::string(name);
    platform::HostFile file;
    const bool written = file.Open(platform::ToEngineFolder(path.parent_path().native()) + path.filename().native(),
                                   platform::HostFile::Mode::eReplace) &&
                         file.Write(0, bytes) == std::int64_t(bytes.size()) && file.Close();
    if (!written) std::fprintf(stderr, "kestrune-sample: cannot write %s\n", path.c_str());
    return written;
}

bool Write(std::string_view name, ValueRef value) {
    MetaStream stream;
    stream.OpenMemoryForWriting();
    const bool serialized = Succeeded(Meta::Serialize(value, stream));
    const Bytes bytes = stream.CloseToMemory();
    if (!serialized || bytes.empty()) {
        std::fprintf(stderr, "kestrune-sample: cannot write %s\n", std::string(name).c_str());
        return false;
    }
    return WriteBytes(name, bytes);
}

// Textures

using Pattern = std::function<std::array<std::uint8_t, 3>(int x, int y)>;

bool WriteTexture(std::string_view name, int size, const Pattern& pattern) {
    K3Texture texture;
    texture.Create(size, size, true, true);
    int pitch = 0;
    std::uint8_t* bits = texture.Lock(pitch);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const auto [r, g, b] = pattern(x, y);
            std::uint8_t* texel = bits + y * pitch + x * 4;
            texel[0] = b, texel[1] = g, texel[2] = r, texel[3] = 255;
        }
    }
    texture.Unlock();
    texture.GenerateMipMaps();
    texture.mName = String(name);
    return Write(name, RefTo(texture));
}

std::array<std::uint8_t, 3> Floor(int x, int y) {
    const bool dark = ((x / 16) + (y / 16)) % 2 != 0;
    const int grain = (x * 7 + y * 13) % 9;
    return dark ? std::array<std::uint8_t, 3>{std::uint8_t(96 + grain), 62, 40}
                : std::array<std::uint8_t, 3>{std::uint8_t(170 + grain), 128, 84};
}

std::array<std::uint8_t, 3> Wall(int x, int y) {
    const int row = y / 12;
    const bool mortar = y % 12 == 0 || (x + (row % 2) * 16) % 32 == 0;
    if (mortar) return {200, 196, 186};
    const int shade = (x / 32 * 37 + row * 53) % 30;
    return {std::uint8_t(150 + shade), std::uint8_t(70 + shade / 2), 52};
}

std::array<std::uint8_t, 3> Cloth(int, int y) {
    const bool stripe = (y / 8) % 2 == 0;
    return stripe ? std::array<std::uint8_t, 3>{40, 90, 170} : std::array<std::uint8_t, 3>{220, 190, 60};
}

// The cursor: a white arrow with a dark rim, pointing at its top-left corner.
bool WriteCursor() {
    constexpr int size = 32;
    K3Texture texture;
    texture.Create(size, size, true, false);
    int pitch = 0;
    std::uint8_t* bits = texture.Lock(pitch);
    const auto inside = [](int x, int y) { return x >= 0 && y >= 0 && x <= y / 2 + y / 4 && x + y < 30; };
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const bool fill = inside(x, y);
            const bool rim = !fill && (inside(x - 1, y) || inside(x, y - 1) || inside(x + 1, y) || inside(x, y + 1));
            std::uint8_t* texel = bits + y * pitch + x * 4;
            const std::uint8_t shade = fill ? 255 : 20;
            texel[0] = texel[1] = texel[2] = shade;
            texel[3] = fill || rim ? 255 : 0;
        }
    }
    texture.Unlock();
    texture.mName = "cursor.d3dtx";
    return Write("cursor.d3dtx", RefTo(texture));
}

// Meshes

struct Vertex {
    Vector3 mPosition;
    Vector3 mNormal;
    Vector2 mCoordinates;
    int mBone = 0;
};

struct MeshBuilder {
    std::vector<Vertex> mVertices;
    std::vector<int> mIndices;
    struct Piece {
        String mTexture;
        int mStart;
        int mCount;
    };
    std::vector<Piece> mPieces;

    // A quad a, b, c, d, counter-clockwise seen from where it faces, tiled by the repeat.
    void Quad(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d, const Vector3& normal,
              float repeatU, float repeatV, int bone = 0) {
        const int base = int(mVertices.size());
        mVertices.push_back({a, normal, {0, repeatV}, bone});
        mVertices.push_back({b, normal, {repeatU, repeatV}, bone});
        mVertices.push_back({c, normal, {repeatU, 0}, bone});
        mVertices.push_back({d, normal, {0, 0}, bone});
        for (const int i : {0, 1, 2, 0, 2, 3}) mIndices.push_back(base + i);
    }

    void BeginPiece(const String& texture) { mPieces.push_back({texture, int(mIndices.size()), 0}); }
    void EndPiece() { mPieces.back().mCount = int(mIndices.size()) - mPieces.back().mStart; }

    std::unique_ptr<K3VertexBuffer> Buffer(int type, int components,
                                           const std::function<float(const Vertex&, int)>& value) const {
        auto buffer = std::make_unique<K3VertexBuffer>();
        buffer->Create(int(mVertices.size()), components * 4, type);
        buffer->Lock();
        for (int i = 0; i < int(mVertices.size()); ++i) {
            for (int c = 0; c < components; ++c) buffer->SetFloat(i, c, value(mVertices[std::size_t(i)], c));
        }
        buffer->Unlock();
        return buffer;
    }

    std::unique_ptr<D3DMesh> Build(std::string_view name, bool skinned) const {
        auto mesh = std::make_unique<D3DMesh>();
        mesh->mName = String(name);
        const auto component = [](const Vector3& v, int c) { return c == 0 ? v.x : c == 1 ? v.y : v.z; };
        mesh->SetVertexBuffer(D3DMesh::ePositions, Buffer(K3VertexBuffer::ePositions, 3, [&](const Vertex& v, int c) {
                                  return component(v.mPosition, c);
                              }));
        mesh->SetVertexBuffer(D3DMesh::eNormals, Buffer(K3VertexBuffer::eNormals, 3, [&](const Vertex& v, int c) {
                                  return component(v.mNormal, c);
                              }));
        mesh->SetVertexBuffer(D3DMesh::eTexCoords0,
                              Buffer(K3VertexBuffer::eTexCoords, 2, [](const Vertex& v, int c) {
                                  return c == 0 ? v.mCoordinates.x : v.mCoordinates.y;
                              }));
        auto indices = std::make_unique<K3IndexBuffer>();
        indices->Create(int(mIndices.size()), K3IndexBuffer::kFormat16);
        indices->Lock();
        for (int i = 0; i < int(mIndices.size()); ++i) indices->SetIndex(i, mIndices[std::size_t(i)]);
        indices->Unlock();
        mesh->SetIndexBuffer(std::move(indices));
        for (const Piece& piece : mPieces) {
            D3DMesh::TriangleSet& set = mesh->mTriangleSets.Append();
            set.mStartIndex = piece.mStart;
            set.mNumPrimitives = piece.mCount / 3;
            set.mMinVertIndex = 0;
            set.mMaxVertIndex = int(mVertices.size()) - 1;
            set.mhDiffuseMap = Handle<K3Texture>(std::string_view(piece.mTexture));
            set.mAlphaMode = BlendModes::kBlendNormal;
            set.mSpecularColor = {0.15f, 0.15f, 0.15f, 1};
            set.mfEccentricity = 0.4f;
            BoundingBox box{mVertices[std::size_t(mIndices[std::size_t(piece.mStart)])].mPosition,
                            mVertices[std::size_t(mIndices[std::size_t(piece.mStart)])].mPosition};
            for (int i = piece.mStart; i < piece.mStart + piece.mCount; ++i)
                box.AddPoint(mVertices[std::size_t(mIndices[std::size_t(i)])].mPosition);
            set.mBoundingBox = box;
            const Vector3 half = (box.mMax - box.mMin) * 0.5f;
            set.mBoundingSphere = {box.GetCenter(), std::sqrt(Dot(half, half))};
            if (skinned) set.mBonePaletteIndex = 0;
        }
        if (skinned) {
            mesh->mbDeformable = true;
            DCArray<D3DMesh::PaletteEntry>& palette = mesh->mBonePalettes.Append();
            palette.Append().mBoneName = "hips";
            palette.Append().mBoneName = "chest";
            palette.Append().mBoneName = "head";
            mesh->SetVertexBuffer(D3DMesh::eBlendWeights, Buffer(K3VertexBuffer::eWeights, 3, [](const Vertex&, int c) {
                                      return c == 0 ? 1.0f : 0.0f;
                                  }));
            auto bones = std::make_unique<K3VertexBuffer>();
            bones->Create(int(mVertices.size()), 4, K3VertexBuffer::eRaw);
            bones->Lock();
            for (int i = 0; i < int(mVertices.size()); ++i) {
                const auto slot = std::uint8_t(mVertices[std::size_t(i)].mBone * 4);
                bones->SetVertex(i, std::array<std::uint8_t, 4>{slot, slot, slot, 0});
            }
            bones->Unlock();
            mesh->SetVertexBuffer(D3DMesh::eBlendIndices, std::move(bones));
        }
        mesh->UpdateDerivedState(false);
        mesh->FixBoundingVolumes();
        return mesh;
    }
};

// The room: a floor of ten by eight units and three walls three units high, open towards the camera.
bool WriteRoom() {
    MeshBuilder room;
    constexpr float w = 5, d = 8, h = 3;
    room.BeginPiece("floor.d3dtx");
    room.Quad({w, 0, -2}, {-w, 0, -2}, {-w, 0, d}, {w, 0, d}, {0, 1, 0}, 5, 5);
    room.EndPiece();
    room.BeginPiece("wall.d3dtx");
    room.Quad({w, 0, d}, {-w, 0, d}, {-w, h, d}, {w, h, d}, {0, 0, -1}, 4, 1.5f);
    room.Quad({-w, 0, d}, {-w, 0, -2}, {-w, h, -2}, {-w, h, d}, {1, 0, 0}, 4, 1.5f);
    room.Quad({w, 0, -2}, {w, 0, d}, {w, h, d}, {w, h, -2}, {-1, 0, 0}, 4, 1.5f);
    room.EndPiece();
    const std::unique_ptr<D3DMesh> mesh = room.Build("room.d3dmesh", false);
    return Write("room.d3dmesh", RefTo(*mesh));
}

// The character: a box body on the hips and a box chest above it on its own bone, skinned.
void Box(MeshBuilder& mesh, const Vector3& low, const Vector3& high, int bone) {
    const Vector3 a = low, b = high;
    mesh.Quad({b.x, a.y, a.z}, {a.x, a.y, a.z}, {a.x, b.y, a.z}, {b.x, b.y, a.z}, {0, 0, -1}, 1, 1, bone);
    mesh.Quad({a.x, a.y, b.z}, {b.x, a.y, b.z}, {b.x, b.y, b.z}, {a.x, b.y, b.z}, {0, 0, 1}, 1, 1, bone);
    mesh.Quad({a.x, a.y, a.z}, {a.x, a.y, b.z}, {a.x, b.y, b.z}, {a.x, b.y, a.z}, {-1, 0, 0}, 1, 1, bone);
    mesh.Quad({b.x, a.y, b.z}, {b.x, a.y, a.z}, {b.x, b.y, a.z}, {b.x, b.y, b.z}, {1, 0, 0}, 1, 1, bone);
    mesh.Quad({a.x, b.y, a.z}, {a.x, b.y, b.z}, {b.x, b.y, b.z}, {b.x, b.y, a.z}, {0, 1, 0}, 1, 1, bone);
    mesh.Quad({a.x, a.y, b.z}, {a.x, a.y, a.z}, {b.x, a.y, a.z}, {b.x, a.y, b.z}, {0, -1, 0}, 1, 1, bone);
}

bool WriteFont(const std::string& fontFile) {
    const std::optional<Font> font = RenderSampleFont(fontFile, 22);
    return font && Write("sample.font", RefTo(*font));
}

bool WriteHero() {
    MeshBuilder hero;
    hero.BeginPiece("cloth.d3dtx");
    Box(hero, {-0.3f, 0, -0.2f}, {0.3f, 0.9f, 0.2f}, 0);
    Box(hero, {-0.4f, 0.9f, -0.25f}, {0.4f, 1.5f, 0.25f}, 1);
    Box(hero, {-0.18f, 1.5f, -0.18f}, {0.18f, 1.85f, 0.18f}, 2);
    hero.EndPiece();
    const std::unique_ptr<D3DMesh> mesh = hero.Build("hero.d3dmesh", true);

    Skeleton skeleton;
    Skeleton::Entry& hips = skeleton.mEntries.Append();
    hips.mJointName = Symbol("hips");
    hips.mLocalQuat = {};
    Skeleton::Entry& chest = skeleton.mEntries.Append();
    chest.mJointName = Symbol("chest");
    chest.mParentName = Symbol("hips");
    chest.mParentIndex = 0;
    chest.mLocalPos = {0, 0.9f, 0};
    // The head, which a look-at turns.
    Skeleton::Entry& head = skeleton.mEntries.Append();
    head.mJointName = Symbol("head");
    head.mParentName = Symbol("chest");
    head.mParentIndex = 1;
    head.mLocalPos = {0, 0.6f, 0};
    return Write("hero.d3dmesh", RefTo(*mesh)) && Write("hero.skl", RefTo(skeleton));
}

// Sounds: 16-bit mono WAV files, synthesised.

bool WriteWave(std::string_view name, int rate, float seconds, const std::function<float(float time)>& wave) {
    const int count = int(float(rate) * seconds);
    Bytes bytes;
    const auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(std::uint8_t(value >> (8 * i)));
    };
    const auto text = [&](std::string_view tag) { bytes.insert(bytes.end(), tag.begin(), tag.end()); };
    text("RIFF");
    put(36 + std::uint32_t(count) * 2, 4);
    text("WAVEfmt ");
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(std::uint32_t(rate), 4);
    put(std::uint32_t(rate) * 2, 4);
    put(2, 2);
    put(16, 2);
    text("data");
    put(std::uint32_t(count) * 2, 4);
    for (int i = 0; i < count; ++i) {
        const float sample = std::clamp(wave(float(i) / float(rate)), -1.0f, 1.0f);
        put(std::uint16_t(std::int16_t(std::lround(sample * 32767.0f))), 2);
    }
    return WriteBytes(name, bytes);
}

constexpr float kTau = 6.2831853f;

// A low hum of a room, which loops without a seam: every partial fits a whole number of times into it.
float Ambience(float t) {
    constexpr float kLength = 4.0f;
    const float swell = 0.75f + 0.25f * std::sin(kTau * t / kLength);
    const float hum = 0.5f * std::sin(kTau * 55.0f * t) + 0.3f * std::sin(kTau * 82.5f * t) +
                      0.2f * std::sin(kTau * 110.25f * t);
    return 0.25f * swell * hum;
}

// A short wooden tick.
float Click(float t) {
    return 0.8f * std::exp(-t * 180.0f) * std::sin(kTau * 1800.0f * t);
}

// The hero's walk: a stride of 1.2 units a second, with the chest rocking from side to side at each step.
bool WriteHeroWalk() {
    Animation walk;
    for (int key = 0; key <= 4; ++key) {
        const float time = 0.25f * float(key);
        const float rock = key == 1 ? 0.12f : key == 3 ? -0.12f : 0.0f;
        String stride = "relativeNode", chest = "chest";
        walk.AddPositionKey(stride, {0, 0, 1.2f * time}, time, 0);
        walk.AddQuaternionKey(chest, Quaternion::FromAxisAngle({0, 0, 1}, rock), time, 0);
    }
    walk.Finalize();
    return Write("hero_walk.anm", RefTo(walk));
}

// The crate that stands in the hero's way, and the floor that he walks on: the room's floor in cells of one
// unit, short of the walls, without the cells under the crate.
constexpr Vector3 kCrateLow{-1.7f, 0, 3.3f}, kCrateHigh{-0.3f, 0.8f, 4.7f};

bool WriteCrate() {
    MeshBuilder crate;
    crate.BeginPiece("wall.d3dtx");
    Box(crate, kCrateLow, kCrateHigh, 0);
    crate.EndPiece();
    const std::unique_ptr<D3DMesh> mesh = crate.Build("crate.d3dmesh", false);
    return Write("crate.d3dmesh", RefTo(*mesh));
}

// A ball on the crate, for throwing.
bool WriteBall() {
    MeshBuilder ball;
    ball.BeginPiece("cloth.d3dtx");
    Box(ball, {-0.12f, 0, -0.12f}, {0.12f, 0.24f, 0.12f}, 0);
    ball.EndPiece();
    const std::unique_ptr<D3DMesh> mesh = ball.Build("ball.d3dmesh", false);
    return Write("ball.d3dmesh", RefTo(*mesh));
}

bool WriteWalkBoxes() {
    WalkBoxes floor;
    for (int x = -4; x < 4; ++x) {
        for (int z = -1; z < 7; ++z) {
            if (x >= -2 && x < 0 && z >= 3 && z < 5) continue;
            const auto corner = [&](int dx, int dz) { return floor.AddVert({float(x + dx), 0, float(z + dz)}, false); };
            const int a = corner(0, 0), b = corner(1, 0), c = corner(1, 1), d = corner(0, 1);
            floor.mTris.Append().mVerts = std::array{a, c, b};
            floor.mTris.Append().mVerts = std::array{a, d, c};
        }
    }
    floor.Build();
    return Write("room.wbox", RefTo(floor));
}

// Agents and the scene

bool WriteClass(ObjCacheMgr& cache, std::string_view name, std::initializer_list<AgentModules::Slot> modules,
                const std::function<void(PropertySet&)>& keys) {
    auto set = std::make_unique<PropertySet>();
    for (const AgentModules::Slot slot : modules)
        set->AddParent(Handle<PropertySet>(AgentModules::kFileNames[slot]));
    if (keys) keys(*set);
    const bool written = Write(name, RefTo(*set));
    (void)cache.CacheObject(name, std::move(set));
    return written;
}

bool WriteScene(ObjCacheMgr& cache) {
    using M = AgentModules;
    bool ok = true;
    ok &= WriteClass(cache, "room_scene.prop", {M::kScene}, [](PropertySet& set) {
        set.Set(Symbol("Ambient Color"), Color{0.22f, 0.2f, 0.24f, 1});
        set.Set(kWalkBoxesKey, Handle<WalkBoxes>("room.wbox"));
    });
    // The camera stays where it stands and keeps the hero's chest in view.
    ok &= WriteClass(cache, "room_camera.prop", {M::kCamera, M::kNavCam}, [](PropertySet& set) {
        set.Set(Symbol("Field of View"), 60.0f);
        set.Set(Symbol("Clip Plane - Near"), 0.1f);
        set.Set(Symbol("Clip Plane - Far"), 100.0f);
        set.Set(kNavCamMode, NavCam::EnumMode(NavCam::eLookAt));
        set.Set(kNavCamTargetAgent, String("hero"));
        set.Set(kNavCamTargetOffset, Vector3{0, 1.1f, 0});
        set.Set(kNavCamOrbitOffset, Polar{3.2f, 3.6f, 0.45f});
    });
    ok &= WriteClass(cache, "room_set.prop", {M::kRenderable}, [](PropertySet& set) {
        set.Set(Symbol("D3D Mesh"), Handle<D3DMesh>("room.d3dmesh"));
    });
    ok &= WriteClass(cache, "hero.prop",
                     {M::kRenderable, M::kSkeleton, M::kSelectable, M::kPathTo, M::kRollover, M::kWalkAnimator},
                     [](PropertySet& set) {
                         set.Set(Symbol("D3D Mesh"), Handle<D3DMesh>("hero.d3dmesh"));
                         set.Set(Symbol("Skeleton File"), Handle<Skeleton>("hero.skl"));
                         set.Set(Symbol("Extents Min"), Vector3{-0.4f, 0, -0.25f});
                         set.Set(Symbol("Extents Max"), Vector3{0.4f, 1.85f, 0.25f});
                         set.Set(Symbol("Rollover Text"), String("the traveller"));
                         AnimOrChore walk;
                         walk.SetAnimation(Handle<Animation>("hero_walk.anm"));
                         set.Set(kWalkAnimationForward, walk);
                     });
    ok &= WriteClass(cache, "crate.prop", {M::kRenderable, M::kSelectable, M::kRollover}, [](PropertySet& set) {
        set.Set(Symbol("D3D Mesh"), Handle<D3DMesh>("crate.d3dmesh"));
        set.Set(Symbol("Extents Min"), kCrateLow);
        set.Set(Symbol("Extents Max"), kCrateHigh);
        set.Set(Symbol("Rollover Text"), String("a crate"));
    });
    // An unseen mat by the far wall that notices the hero stepping on it.
    ok &= WriteClass(cache, "mat.prop", {M::kTrigger}, [](PropertySet& set) {
        set.Set(Symbol("Extents Min"), Vector3{-0.5f, 0, -0.5f});
        set.Set(Symbol("Extents Max"), Vector3{0.5f, 0.2f, 0.5f});
        set.Set(kTriggerTargetNameKey, String("hero"));
        set.Set(kTriggerEnteredCallbackKey, String("HeroSteppedOnMat"));
    });
    // An unseen point that scripts may fasten to a node, such as a head, to follow where it turns.
    ok &= WriteClass(cache, "marker.prop", {}, [](PropertySet&) {});
    ok &= WriteClass(cache, "ball.prop", {M::kRenderable}, [](PropertySet& set) {
        set.Set(Symbol("D3D Mesh"), Handle<D3DMesh>("ball.d3dmesh"));
    });
    // The label under the picture: the name of what the cursor points at, on a panel.
    ok &= WriteClass(cache, "label.prop", {M::kText}, [](PropertySet& set) {
        set.Set(Symbol("Text Font"), Handle<Font>("sample.font"));
        set.Set(Symbol("Text Reference Screen Size"), Vector2{800, 450});
        set.Set(Symbol("Text Background"), true);
        set.Set(Symbol("Text Background Color"), Color{0.1f, 0.12f, 0.2f, 0.8f});
        set.Set(Symbol("Text Color"), Color{1, 0.95f, 0.8f, 1});
        set.Set(Symbol("Text Extrude X"), 10.0f);
        set.Set(Symbol("Text Extrude Y"), 4.0f);
        set.Set(Symbol("Text Min Width"), 2.4f);
        set.Set(Symbol("Text Shadow Height"), 1.0f);
        set.Set(Symbol("Text Render Layer"), 100);
    });
    // The subtitles, over the picture.
    ok &= WriteClass(cache, "subtitle.prop", {M::kText}, [](PropertySet& set) {
        set.Set(Symbol("Text Font"), Handle<Font>("sample.font"));
        set.Set(Symbol("Text Reference Screen Size"), Vector2{800, 450});
        set.Set(Symbol("Text Color"), Color{1, 1, 0.6f, 1});
        set.Set(Symbol("Text Shadow Height"), 1.5f);
        set.Set(Symbol("Text Render Layer"), 100);
    });
    ok &= WriteClass(cache, "lamp.prop", {M::kLight}, [](PropertySet& set) {
        set.Set(Symbol("Light Color"), Color{1.0f, 0.86f, 0.65f, 1});
        set.Set(Symbol("Light Max Distance"), 9.0f);
        set.Set(Symbol("Light Intensity"), 1.2f);
    });
    ok &= WriteClass(cache, "fill.prop", {M::kLight}, [](PropertySet& set) {
        set.Set(Symbol("Light Color"), Color{0.35f, 0.45f, 0.7f, 1});
        set.Set(Symbol("Light Type"), LightType{LightType::kDirectional});
    });

    Scene scene;
    scene.mName = "room.scene";
    const Quaternion down = Quaternion::FromAxisAngle({1, 0, 0}, 0.2f);
    scene.AddAgentInfo("room.scene", Handle<PropertySet>("room_scene.prop"), {}, {}, false);
    scene.AddAgentInfo("cam", Handle<PropertySet>("room_camera.prop"), {0, 2.2f, -1.5f}, down, false);
    scene.AddAgentInfo("set", Handle<PropertySet>("room_set.prop"), {}, {}, false);
    scene.AddAgentInfo("hero", Handle<PropertySet>("hero.prop"), {0.8f, 0, 4},
                       Quaternion::FromAxisAngle({0, 1, 0}, 2.6f), false);
    scene.AddAgentInfo("crate", Handle<PropertySet>("crate.prop"), {}, {}, false);
    scene.AddAgentInfo("ball", Handle<PropertySet>("ball.prop"), {-1, kCrateHigh.y, 4}, {}, false);
    scene.AddAgentInfo("mat", Handle<PropertySet>("mat.prop"), {-2.5f, 0, 5.5f}, {}, false);
    scene.AddAgentInfo("label", Handle<PropertySet>("label.prop"), {0, 0.75f, 1.1f}, {}, false);
    scene.AddAgentInfo("subtitle", Handle<PropertySet>("subtitle.prop"), {0.57f, 2.6f, 2.5f}, {}, false);
    scene.AddAgentInfo("lamp", Handle<PropertySet>("lamp.prop"), {-1.5f, 2.6f, 3}, {}, false);
    scene.AddAgentInfo("fill", Handle<PropertySet>("fill.prop"), {},
                       Quaternion::FromAxisAngle({1, 0, 0}, 0.9f) * Quaternion::FromAxisAngle({0, 1, 0}, 0.6f),
                       false);
    return ok && Write("room.scene", RefTo(scene));
}

// The character's voice: a hum of rising and falling pitch that swells and fades like a spoken phrase.
float Voice(float t) {
    constexpr float kSeconds = 1.6f;
    const float pitch = 180.0f * t - 60.0f / 7.0f * std::cos(t * 7.0f);
    const float envelope = std::sin(3.1415927f * t / kSeconds) * (0.6f + 0.4f * std::sin(t * 23.0f));
    return 0.3f * envelope * std::sin(2.0f * 3.1415927f * pitch);
}

// The cutscene: over four seconds the camera glides towards the character, who says its line on the way and
// turns his head to the one he speaks to, who looks through the camera.
bool WriteCutscene() {
    Chore chore;
    chore.mName = "cutscene.chore";
    chore.SetLength(4.0f);
    ChoreAgent& hero = *chore.GetAgent(chore.AddAgent("hero"));
    const int lineIndex = chore.AddResource("1.langres", 0);
    hero.AddResourceIndex(lineIndex);
    ChoreResource& line = *chore.GetResource(lineIndex);
    line.mResLength = 1.6f;
    line.EnsureControlCurves();
    line.AddBlock(1.0f, 0.0f, 2, 0.0f, 0.0f, -1.0f, true, 1.0f);
    ChoreResource* look = hero.AddProceduralLookAt(0.5f, 3.0f, String(Procedural_LookAt::kCameraTarget),
                                                   String(), {}, 0.5f);
    if (!look) return false;
    look->mResourceProperties.Set(Procedural_LookAt::kHostAgentNodeKey, String("head"));
    ChoreResource& blocking = *chore.GetAgent(chore.AddAgent("cam"))->GetBlockingResource(true);
    blocking.PrepareBlockingControls();
    const Quaternion down = Quaternion::FromAxisAngle({1, 0, 0}, 0.2f);
    const Quaternion turned = Quaternion::FromAxisAngle({0, 1, 0}, 0.25f) * Quaternion::FromAxisAngle({1, 0, 0}, 0.3f);
    for (const auto& [time, position, rotation] :
         {std::tuple{0.0f, Vector3{0, 2.2f, -1.5f}, down}, {4.0f, Vector3{-0.6f, 1.8f, 0.8f}, turned}}) {
        String name = "absoluteNode";
        blocking.mControlAnimation.AddPositionKey(name, position, time, 3);
        name = "absoluteNode";
        blocking.mControlAnimation.AddQuaternionKey(name, rotation, time, 3);
    }
    return Write("cutscene.chore", RefTo(chore));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kestrune-sample SOURCE FONT\n");
        return 2;
    }
    gFolder = argv[1];
    std::error_code error;
    fs::create_directories(gFolder, error);
    GameEngine::RegisterAllTypes();
    ObjCacheMgr cache;
    // The class sets name the module sets as parents, which kestrune-pack writes into the game.
    for (int slot = 0; slot < AgentModules::kSlotCount; ++slot) {
        auto module = std::make_unique<PropertySet>();
        AgentModules::FillDefaults(AgentModules::Slot(slot), *module);
        (void)cache.CacheObject(AgentModules::kFileNames[slot], std::move(module));
    }
    // So is the look-at module, which the cutscene's look-at names as the parent of its properties.
    auto lookAtModule = std::make_unique<PropertySet>();
    Procedural_LookAt::FillModuleDefaults(*lookAtModule);
    (void)cache.CacheObject(Procedural_LookAt::kModuleFile, std::move(lookAtModule));
    const bool ok = WriteTexture("floor.d3dtx", 128, Floor) && WriteTexture("wall.d3dtx", 128, Wall) &&
                    WriteTexture("cloth.d3dtx", 64, Cloth) && WriteRoom() && WriteHero() && WriteHeroWalk() &&
                    WriteCrate() && WriteBall() && WriteWalkBoxes() && WriteFont(argv[2]) && WriteCursor() &&
                    WriteScene(cache) && WriteWave("ambience.wav", 22050, 4.0f, Ambience) &&
                    WriteWave("click.wav", 22050, 0.06f, Click) && WriteWave("hello.wav", 22050, 1.6f, Voice) &&
                    WriteSampleLines(Write) && WriteCutscene() && WriteSampleDialog(Write);
    return ok ? 0 : 1;
}
