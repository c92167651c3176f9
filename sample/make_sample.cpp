// kestrune-sample SOURCE FONT: writes the sample game's data below SOURCE through the engine's own serialisers:
// the textures and meshes of its two rooms, an inn and its garden, and of their things; two skinned characters
// on one skeleton, the traveller with his walk and the innkeeper; the class property sets of the agents, a font
// rendered from the font file, and the two scenes; their sounds, an ambience for each room and a click; the
// lines in two languages; the opening cutscene and the ending, each with a voiced line; and the conversation
// with the innkeeper.
// kestrune-pack then makes the game from SOURCE and the sample's scripts.

#include <array>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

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

using Rgb = std::array<std::uint8_t, 3>;
using Pattern = std::function<Rgb(int x, int y)>;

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

// A value in [0, 1) that depends only on the texel and the seed, for grain and speckles.
float Noise(int x, int y, int seed = 0) {
    std::uint32_t hash = std::uint32_t(x) * 374761393u + std::uint32_t(y) * 668265263u + std::uint32_t(seed) * 2246822519u;
    hash = (hash ^ (hash >> 13)) * 1274126177u;
    return float((hash ^ (hash >> 16)) & 0xffffu) / 65536.0f;
}

// A colour of 0 to 255 a channel, brightened or darkened by the light.
Rgb Shade(int r, int g, int b, float light) {
    const auto channel = [light](int value) { return std::uint8_t(std::clamp(std::lround(float(value) * light), 0L, 255L)); };
    return {channel(r), channel(g), channel(b)};
}

// Floorboards of the inn, running across the room, each of its own shade, with dark seams.
Rgb Boards(int x, int y) {
    const int row = y / 16;
    const int offset = (row * 53) % 128;
    if (y % 16 == 0 || (x + offset) % 64 == 0) return {58, 38, 26};
    const float board = 0.85f + 0.25f * Noise(row, (x + offset) / 64, 1);
    const float grain = 0.92f + 0.08f * std::sin(float(x) * 0.35f + 3.0f * Noise(x / 8, y, 2));
    return Shade(165, 112, 70, board * grain);
}

Rgb Bricks(int x, int y) {
    const int row = y / 12;
    const bool mortar = y % 12 == 0 || (x + (row % 2) * 16) % 32 == 0;
    if (mortar) return Shade(196, 186, 168, 0.9f + 0.1f * Noise(x, y, 3));
    const float brick = 0.8f + 0.3f * Noise((x + (row % 2) * 16) / 32, row, 4);
    return Shade(150, 84, 62, brick * (0.94f + 0.06f * Noise(x, y, 5)));
}

// The dark beams of the inn's ceiling.
Rgb Beams(int x, int y) {
    if (x % 32 < 3) return {30, 20, 14};
    return Shade(92, 62, 40, 0.85f + 0.15f * Noise(x / 32, y / 4, 6));
}

Rgb Grass(int x, int y) {
    if (Noise(x, y, 7) > 0.996f) return {236, 226, 140};
    const float tuft = 0.75f + 0.35f * Noise(x / 3, y / 2, 8);
    return Shade(70, 122, 54, tuft * (0.9f + 0.1f * Noise(x, y, 9)));
}

Rgb Hedge(int x, int y) {
    const float leaves = 0.55f + 0.45f * Noise(x / 4, y / 4, 10) + 0.15f * Noise(x / 2, y / 2, 11);
    return Shade(46, 96, 48, leaves);
}

// The night over the garden wall: a sky that darkens upwards, with stars, above a row of trees.
Rgb Night(int x, int y) {
    constexpr int size = 128;
    const float treeTop = 26.0f + 6.0f * std::sin(float(x) * 0.21f) + 5.0f * std::sin(float(x) * 0.083f + 1.0f);
    if (float(size - y) < treeTop) return Shade(18, 34, 30, 0.8f + 0.2f * Noise(x / 3, y / 3, 12));
    const float height = float(y) / float(size);
    if (y < size * 3 / 4 && Noise(x, y, 13) > 0.992f) return {230, 232, 250};
    return Shade(int(20 + 50 * height), int(26 + 56 * height), int(64 + 70 * height), 1.0f);
}

Rgb Stone(int x, int y) {
    const int row = y / 16;
    if (y % 16 < 2 || (x + (row % 2) * 16) % 32 < 2) return {74, 72, 70};
    const float block = 0.8f + 0.25f * Noise((x + (row % 2) * 16) / 32, row, 14);
    return Shade(142, 138, 130, block * (0.9f + 0.1f * Noise(x, y, 15)));
}

// Upright planks held by two iron bands, with a ring to pull.
Rgb Door(int x, int y) {
    const int dx = x - 100, dy = y - 66;
    const int ring = dx * dx + dy * dy;
    if (ring >= 25 && ring <= 49) return {40, 40, 44};
    if ((y >= 18 && y < 26) || (y >= 102 && y < 110)) return Shade(58, 58, 64, 0.9f + 0.2f * Noise(x, y, 16));
    if (x % 16 == 0) return {52, 32, 20};
    return Shade(132, 84, 48, (0.85f + 0.2f * Noise(x / 16, 0, 17)) * (0.93f + 0.07f * Noise(x, y / 6, 18)));
}

// Boards in a frame, for the crate.
Rgb Crate(int x, int y) {
    constexpr int size = 64;
    if (x < 6 || y < 6 || x >= size - 6 || y >= size - 6) return Shade(110, 72, 42, 0.9f + 0.1f * Noise(x, y, 19));
    if (y % 13 == 0) return {70, 46, 28};
    return Shade(176, 128, 80, (0.85f + 0.2f * Noise(0, y / 13, 20)) * (0.94f + 0.06f * Noise(x / 5, y, 21)));
}

Rgb Brass(int x, int y) {
    return Shade(222, 176, 70, 0.8f + 0.3f * Noise(x / 2, y / 2, 22));
}

Rgb Stripes(int, int y) {
    return (y / 8) % 2 == 0 ? Rgb{196, 52, 48} : Rgb{236, 224, 196};
}

// Woven cloth of one colour, for the clothes of the characters.
Pattern Weave(int r, int g, int b) {
    return [=](int x, int y) { return Shade(r, g, b, 0.88f + 0.08f * float((x + y) % 2) + 0.08f * Noise(x, y, 23)); };
}

// A face's skin with the hair above it.
Rgb Skin(int x, int y) {
    if (y < 20) return Shade(78, 50, 32, 0.9f + 0.2f * Noise(x, y / 2, 24));
    return Shade(226, 184, 148, 0.96f + 0.04f * Noise(x, y, 25));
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

bool WriteTextures() {
    return WriteTexture("boards.d3dtx", 128, Boards) && WriteTexture("bricks.d3dtx", 128, Bricks) &&
           WriteTexture("beams.d3dtx", 64, Beams) && WriteTexture("grass.d3dtx", 128, Grass) &&
           WriteTexture("hedge.d3dtx", 128, Hedge) && WriteTexture("night.d3dtx", 128, Night) &&
           WriteTexture("stone.d3dtx", 64, Stone) && WriteTexture("door.d3dtx", 128, Door) &&
           WriteTexture("crate.d3dtx", 64, Crate) && WriteTexture("brass.d3dtx", 16, Brass) &&
           WriteTexture("stripes.d3dtx", 64, Stripes) && WriteTexture("coat.d3dtx", 32, Weave(52, 96, 84)) &&
           WriteTexture("trousers.d3dtx", 32, Weave(96, 70, 48)) && WriteTexture("skirt.d3dtx", 32, Weave(150, 44, 50)) &&
           WriteTexture("apron.d3dtx", 32, Weave(228, 218, 192)) && WriteTexture("skin.d3dtx", 64, Skin) &&
           WriteCursor();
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
            set.mSpecularColor = {0.1f, 0.1f, 0.1f, 1};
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

// The rooms: a floor of ten by ten units and three walls, open towards the camera, under a ceiling or under
// the night sky, which stands behind the garden's low hedges as a backdrop.
struct RoomLook {
    std::string_view mFloor, mWalls, mTop;
    float mWallHeight;
    bool mbSky;
};

constexpr float kRoomHalfWidth = 5, kRoomNear = -2, kRoomFar = 8;

bool WriteRoom(std::string_view name, const RoomLook& look) {
    MeshBuilder room;
    constexpr float w = kRoomHalfWidth, n = kRoomNear, d = kRoomFar;
    const float h = look.mWallHeight;
    room.BeginPiece(String(look.mFloor));
    room.Quad({w, 0, n}, {-w, 0, n}, {-w, 0, d}, {w, 0, d}, {0, 1, 0}, 5, 5);
    room.EndPiece();
    room.BeginPiece(String(look.mWalls));
    room.Quad({w, 0, d}, {-w, 0, d}, {-w, h, d}, {w, h, d}, {0, 0, -1}, 4, h / 2);
    room.Quad({-w, 0, d}, {-w, 0, n}, {-w, h, n}, {-w, h, d}, {1, 0, 0}, 4, h / 2);
    room.Quad({w, 0, n}, {w, 0, d}, {w, h, d}, {w, h, n}, {-1, 0, 0}, 4, h / 2);
    room.EndPiece();
    room.BeginPiece(String(look.mTop));
    if (look.mbSky) {
        // A box of sky, open towards the camera.
        constexpr float sw = 16, sd = 16, sh = 8;
        room.Quad({sw, 0, sd}, {-sw, 0, sd}, {-sw, sh, sd}, {sw, sh, sd}, {0, 0, -1}, 2, 1);
        room.Quad({-sw, 0, sd}, {-sw, 0, n}, {-sw, sh, n}, {-sw, sh, sd}, {1, 0, 0}, 1, 1);
        room.Quad({sw, 0, n}, {sw, 0, sd}, {sw, sh, sd}, {sw, sh, n}, {-1, 0, 0}, 1, 1);
        room.Quad({-sw, sh, n}, {sw, sh, n}, {sw, sh, sd}, {-sw, sh, sd}, {0, -1, 0}, 2, 1);
        room.EndPiece();
        // Beyond the low walls, more of them, a little below the floor, as far as the sky.
        room.BeginPiece(String(look.mWalls));
        room.Quad({sw, -0.01f, n}, {-sw, -0.01f, n}, {-sw, -0.01f, sd}, {sw, -0.01f, sd}, {0, 1, 0}, 12, 6);
    } else {
        room.Quad({-w, h, n}, {w, h, n}, {w, h, d}, {-w, h, d}, {0, -1, 0}, 4, 4);
    }
    room.EndPiece();
    const std::unique_ptr<D3DMesh> mesh = room.Build(name, false);
    return Write(name, RefTo(*mesh));
}

// A box of six quads, each showing the whole texture.
void Box(MeshBuilder& mesh, const Vector3& low, const Vector3& high, int bone = 0) {
    const Vector3 a = low, b = high;
    mesh.Quad({b.x, a.y, a.z}, {a.x, a.y, a.z}, {a.x, b.y, a.z}, {b.x, b.y, a.z}, {0, 0, -1}, 1, 1, bone);
    mesh.Quad({a.x, a.y, b.z}, {b.x, a.y, b.z}, {b.x, b.y, b.z}, {a.x, b.y, b.z}, {0, 0, 1}, 1, 1, bone);
    mesh.Quad({a.x, a.y, a.z}, {a.x, a.y, b.z}, {a.x, b.y, b.z}, {a.x, b.y, a.z}, {-1, 0, 0}, 1, 1, bone);
    mesh.Quad({b.x, a.y, b.z}, {b.x, a.y, a.z}, {b.x, b.y, a.z}, {b.x, b.y, b.z}, {1, 0, 0}, 1, 1, bone);
    mesh.Quad({a.x, b.y, a.z}, {a.x, b.y, b.z}, {b.x, b.y, b.z}, {b.x, b.y, a.z}, {0, 1, 0}, 1, 1, bone);
    mesh.Quad({a.x, a.y, b.z}, {a.x, a.y, a.z}, {b.x, a.y, a.z}, {b.x, a.y, b.z}, {0, -1, 0}, 1, 1, bone);
}

// A mesh of boxes, each piece of them with its texture.
struct BoxPiece {
    std::string_view mTexture;
    Vector3 mLow, mHigh;
    int mBone = 0;
};

bool WriteBoxes(std::string_view name, std::initializer_list<BoxPiece> boxes, bool skinned = false) {
    MeshBuilder builder;
    for (const BoxPiece& box : boxes) {
        builder.BeginPiece(String(box.mTexture));
        Box(builder, box.mLow, box.mHigh, box.mBone);
        builder.EndPiece();
    }
    const std::unique_ptr<D3DMesh> mesh = builder.Build(name, skinned);
    return Write(name, RefTo(*mesh));
}

bool WriteFont(const std::string& fontFile) {
    const std::optional<Font> font = RenderSampleFont(fontFile, 22);
    return font && Write("sample.font", RefTo(*font));
}

// The characters: legs on the hips, a body on the chest bone and a head with a face on its own bone, skinned,
// facing +Z, where they walk. The traveller wears a coat; the innkeeper, who shares his skeleton, a skirt and
// an apron.
constexpr Vector3 kCharacterLow{-0.4f, 0, -0.25f}, kCharacterHigh{0.4f, 1.85f, 0.25f};

bool WriteCharacters() {
    const bool meshes =
        WriteBoxes("hero.d3dmesh",
                   {{"trousers.d3dtx", {-0.3f, 0, -0.2f}, {0.3f, 0.9f, 0.2f}, 0},
                    {"coat.d3dtx", {-0.4f, 0.9f, -0.25f}, {0.4f, 1.5f, 0.25f}, 1},
                    {"skin.d3dtx", {-0.18f, 1.5f, -0.18f}, {0.18f, 1.85f, 0.18f}, 2},
                    {"skin.d3dtx", {-0.03f, 1.6f, 0.18f}, {0.03f, 1.68f, 0.23f}, 2},
                    {"trousers.d3dtx", {-0.1f, 1.7f, 0.18f}, {-0.05f, 1.74f, 0.19f}, 2},
                    {"trousers.d3dtx", {0.05f, 1.7f, 0.18f}, {0.1f, 1.74f, 0.19f}, 2}},
                   true) &&
        WriteBoxes("keeper.d3dmesh",
                   {{"skirt.d3dtx", {-0.36f, 0, -0.26f}, {0.36f, 0.9f, 0.26f}, 0},
                    {"apron.d3dtx", {-0.32f, 0.9f, -0.22f}, {0.32f, 1.42f, 0.22f}, 1},
                    {"skin.d3dtx", {-0.17f, 1.42f, -0.17f}, {0.17f, 1.76f, 0.17f}, 2},
                    {"skin.d3dtx", {-0.025f, 1.52f, 0.17f}, {0.025f, 1.59f, 0.21f}, 2},
                    {"trousers.d3dtx", {-0.09f, 1.61f, 0.17f}, {-0.04f, 1.65f, 0.18f}, 2},
                    {"trousers.d3dtx", {0.04f, 1.61f, 0.17f}, {0.09f, 1.65f, 0.18f}, 2}},
                   true);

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
    return meshes && Write("hero.skl", RefTo(skeleton));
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
// The length of each ambience. Every partial of one fits a whole number of times into it, so that it loops
// without a seam.
constexpr float kAmbienceSeconds = 4.0f;

// The warm hum of the inn, with the fire's slow breathing in it.
float HallAmbience(float t) {
    const float swell = 0.75f + 0.25f * std::sin(kTau * t / kAmbienceSeconds);
    const float hum = 0.5f * std::sin(kTau * 55.0f * t) + 0.3f * std::sin(kTau * 82.5f * t) +
                      0.2f * std::sin(kTau * 110.25f * t);
    return 0.25f * swell * hum;
}

// The garden at night: a soft wind and a cricket that chirps in threes, twice a second.
float GardenAmbience(float t) {
    const float wind = 0.4f * std::sin(kTau * 0.5f * t) + 0.35f * std::sin(kTau * 0.75f * t + 1.0f);
    const float air = (0.5f + 0.25f * wind) *
                      (0.3f * std::sin(kTau * 97.25f * t) + 0.25f * std::sin(kTau * 131.5f * t + 2.0f) +
                       0.2f * std::sin(kTau * 173.75f * t + 4.0f));
    const float beat = std::fmod(t, 0.5f);
    const float pulse = beat < 0.15f ? std::pow(std::sin(kTau * beat / 0.05f * 0.5f), 2.0f) : 0.0f;
    return 0.12f * air + 0.1f * pulse * std::sin(kTau * 4400.0f * t);
}

// A short wooden tick.
float Click(float t) {
    return 0.8f * std::exp(-t * 180.0f) * std::sin(kTau * 1800.0f * t);
}

// A character's voice: a hum of rising and falling pitch that swells and fades like a spoken phrase.
std::function<float(float)> Voice(float pitch, float seconds) {
    return [=](float t) {
        const float phase = pitch * t - 60.0f / 7.0f * std::cos(t * 7.0f);
        const float envelope = std::sin(3.1415927f * t / seconds) * (0.6f + 0.4f * std::sin(t * 23.0f));
        return 0.3f * envelope * std::sin(kTau * phase);
    };
}

constexpr float kHelloSeconds = 1.6f, kGoodNightSeconds = 2.0f;

bool WriteSounds() {
    return WriteWave("ambience.wav", 22050, kAmbienceSeconds, HallAmbience) &&
           WriteWave("garden.wav", 22050, kAmbienceSeconds, GardenAmbience) &&
           WriteWave("click.wav", 22050, 0.06f, Click) &&
           WriteWave("hello.wav", 22050, kHelloSeconds, Voice(180, kHelloSeconds)) &&
           WriteWave("goodnight.wav", 22050, kGoodNightSeconds, Voice(140, kGoodNightSeconds));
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

// The things of the rooms. The crate, locked, stands in the inn, the ball on it, and the traveller's blankets,
// which show on it when he has opened it; the well stands in the garden, and its key lies on the grass there.
// Each stands on its agent's place; the walk boxes leave out the floor under the crate and the well.
constexpr Vector3 kCrateLow{-0.7f, 0, -0.7f}, kCrateHigh{0.7f, 0.8f, 0.7f};
constexpr Vector3 kWellLow{-0.8f, 0, -0.8f}, kWellHigh{0.8f, 0.9f, 0.8f};
constexpr Vector3 kDoorLow{-0.7f, 0, -0.06f}, kDoorHigh{0.7f, 2.2f, 0.06f};
constexpr Vector3 kBallLow{-0.12f, 0, -0.12f}, kBallHigh{0.12f, 0.24f, 0.12f};

bool WriteThings() {
    return WriteBoxes("crate.d3dmesh", {{"crate.d3dtx", kCrateLow, kCrateHigh}}) &&
           WriteBoxes("well.d3dmesh", {{"stone.d3dtx", kWellLow, kWellHigh},
                                       {"night.d3dtx", {kWellLow.x + 0.15f, kWellHigh.y, kWellLow.z + 0.15f},
                                        {kWellHigh.x - 0.15f, kWellHigh.y + 0.01f, kWellHigh.z - 0.15f}}}) &&
           WriteBoxes("door.d3dmesh", {{"door.d3dtx", kDoorLow, kDoorHigh}}) &&
           WriteBoxes("ball.d3dmesh", {{"stripes.d3dtx", kBallLow, kBallHigh}}) &&
           WriteBoxes("blankets.d3dmesh", {{"stripes.d3dtx", {-0.3f, 0, -0.45f}, {0.3f, 0.1f, 0.45f}},
                                           {"apron.d3dtx", {-0.28f, 0.1f, -0.43f}, {0.28f, 0.18f, 0.43f}}}) &&
           WriteBoxes("key.d3dmesh", {{"brass.d3dtx", {-0.3f, 0, -0.04f}, {0.15f, 0.06f, 0.04f}},
                                      {"brass.d3dtx", {0.15f, 0, -0.12f}, {0.36f, 0.06f, 0.12f}},
                                      {"brass.d3dtx", {-0.3f, 0, 0.04f}, {-0.2f, 0.06f, 0.14f}},
                                      {"brass.d3dtx", {-0.14f, 0, 0.04f}, {-0.06f, 0.06f, 0.11f}}});
}

// The floor that the hero walks on: cells of one unit, short of the walls and of the front of the room, which
// the camera does not see, without the cells under what stands in the way. Nor does it reach into the front
// corners, where the picture narrows and he would stand half out of it.
bool WriteWalkBoxes(std::string_view name, const std::function<bool(int x, int z)>& blocked) {
    const auto outOfSight = [](int x, int z) {
        return (z == 1 && (x < -2 || x >= 2)) || (z == 2 && (x < -3 || x >= 3));
    };
    WalkBoxes floor;
    for (int x = -4; x < 4; ++x) {
        for (int z = 1; z < 7; ++z) {
            if (blocked(x, z) || outOfSight(x, z)) continue;
            const auto corner = [&](int dx, int dz) { return floor.AddVert({float(x + dx), 0, float(z + dz)}, false); };
            const int a = corner(0, 0), b = corner(1, 0), c = corner(1, 1), d = corner(0, 1);
            floor.mTris.Append().mVerts = std::array{a, c, b};
            floor.mTris.Append().mVerts = std::array{a, d, c};
        }
    }
    floor.Build();
    return Write(name, RefTo(floor));
}

bool WriteFloors() {
    // The crate, and the innkeeper behind it.
    const bool hall = WriteWalkBoxes("room.wbox", [](int x, int z) {
        return (x >= -2 && x < 0 && z >= 3 && z < 5) || (x == 3 && z >= 5);
    });
    return hall && WriteWalkBoxes("garden.wbox", [](int x, int z) { return x >= 0 && x < 2 && z >= 4 && z < 6; });
}

// Agents and the scenes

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

// A thing that the pointer names and a click reaches.
bool WriteThingClass(ObjCacheMgr& cache, std::string_view name, std::string_view mesh, const Vector3& low,
                     const Vector3& high, std::string_view text) {
    using M = AgentModules;
    return WriteClass(cache, name, {M::kRenderable, M::kSelectable, M::kRollover}, [&](PropertySet& set) {
        set.Set(Symbol("D3D Mesh"), Handle<D3DMesh>(mesh));
        set.Set(Symbol("Extents Min"), low);
        set.Set(Symbol("Extents Max"), high);
        set.Set(Symbol("Rollover Text"), String(text));
    });
}

bool WriteTextClass(ObjCacheMgr& cache, std::string_view name, const std::function<void(PropertySet&)>& keys) {
    return WriteClass(cache, name, {AgentModules::kText}, [&](PropertySet& set) {
        set.Set(Symbol("Text Font"), Handle<Font>("sample.font"));
        set.Set(Symbol("Text Reference Screen Size"), Vector2{800, 450});
        set.Set(Symbol("Text Render Layer"), 100);
        keys(set);
    });
}

bool WriteLightClass(ObjCacheMgr& cache, std::string_view name, const Color& color, float intensity,
                     std::optional<float> reach) {
    return WriteClass(cache, name, {AgentModules::kLight}, [&](PropertySet& set) {
        set.Set(Symbol("Light Color"), color);
        set.Set(Symbol("Light Intensity"), intensity);
        if (reach) {
            set.Set(Symbol("Light Max Distance"), *reach);
        } else {
            set.Set(Symbol("Light Type"), LightType{LightType::kDirectional});
        }
    });
}

bool WriteClasses(ObjCacheMgr& cache) {
    using M = AgentModules;
    bool ok = true;
    const auto sceneClass = [&](std::string_view name, const Color& ambient, std::string_view floor) {
        ok &= WriteClass(cache, name, {M::kScene}, [&](PropertySet& set) {
            set.Set(Symbol("Ambient Color"), ambient);
            set.Set(kWalkBoxesKey, Handle<WalkBoxes>(floor));
        });
    };
    sceneClass("room_scene.prop", Color{0.3f, 0.24f, 0.2f, 1}, "room.wbox");
    sceneClass("garden_scene.prop", Color{0.2f, 0.24f, 0.36f, 1}, "garden.wbox");
    // The camera stands still, high above the open side of the room, and sees the floor from the traveller's
    // first steps to the back wall.
    ok &= WriteClass(cache, "room_camera.prop", {M::kCamera}, [](PropertySet& set) {
        set.Set(Symbol("Field of View"), 75.0f);
        set.Set(Symbol("Clip Plane - Near"), 0.1f);
        set.Set(Symbol("Clip Plane - Far"), 100.0f);
    });
    for (const auto& [name, mesh] : {std::pair{"room_set.prop", "room.d3dmesh"}, {"garden_set.prop", "garden.d3dmesh"}}) {
        ok &= WriteClass(cache, name, {M::kRenderable}, [meshName = mesh](PropertySet& set) {
            set.Set(Symbol("D3D Mesh"), Handle<D3DMesh>(std::string_view(meshName)));
        });
    }
    const auto character = [&](std::string_view name, std::string_view mesh, std::string_view text,
                               std::initializer_list<AgentModules::Slot> modules,
                               const std::function<void(PropertySet&)>& more) {
        ok &= WriteClass(cache, name, modules, [&](PropertySet& set) {
            set.Set(Symbol("D3D Mesh"), Handle<D3DMesh>(mesh));
            set.Set(Symbol("Skeleton File"), Handle<Skeleton>("hero.skl"));
            set.Set(Symbol("Extents Min"), kCharacterLow);
            set.Set(Symbol("Extents Max"), kCharacterHigh);
            set.Set(Symbol("Rollover Text"), String(text));
            if (more) more(set);
        });
    };
    character("hero.prop", "hero.d3dmesh", "the traveller",
              {M::kRenderable, M::kSkeleton, M::kSelectable, M::kPathTo, M::kRollover, M::kWalkAnimator},
              [](PropertySet& set) {
                  AnimOrChore walk;
                  walk.SetAnimation(Handle<Animation>("hero_walk.anm"));
                  set.Set(kWalkAnimationForward, walk);
              });
    character("keeper.prop", "keeper.d3dmesh", "the innkeeper",
              {M::kRenderable, M::kSkeleton, M::kSelectable, M::kRollover}, {});
    ok &= WriteThingClass(cache, "crate.prop", "crate.d3dmesh", kCrateLow, kCrateHigh, "a crate");
    ok &= WriteThingClass(cache, "ball.prop", "ball.d3dmesh", kBallLow, kBallHigh, "a ball");
    ok &= WriteClass(cache, "blankets.prop", {M::kRenderable}, [](PropertySet& set) {
        set.Set(Symbol("D3D Mesh"), Handle<D3DMesh>("blankets.d3dmesh"));
    });
    ok &= WriteThingClass(cache, "well.prop", "well.d3dmesh", kWellLow, kWellHigh, "the well");
    ok &= WriteThingClass(cache, "key.prop", "key.d3dmesh", {-0.4f, 0, -0.3f}, {0.4f, 0.3f, 0.3f}, "a key");
    ok &= WriteThingClass(cache, "hall_door.prop", "door.d3dmesh", kDoorLow, kDoorHigh, "the door to the garden");
    ok &= WriteThingClass(cache, "garden_door.prop", "door.d3dmesh", kDoorLow, kDoorHigh, "the door to the inn");
    // An unseen step in front of a door that notices the hero stepping on it.
    ok &= WriteClass(cache, "threshold.prop", {M::kTrigger}, [](PropertySet& set) {
        set.Set(Symbol("Extents Min"), Vector3{-0.6f, 0, -0.4f});
        set.Set(Symbol("Extents Max"), Vector3{0.6f, 0.2f, 0.4f});
        set.Set(kTriggerTargetNameKey, String("hero"));
        set.Set(kTriggerEnteredCallbackKey, String("SampleCrossThreshold"));
    });
    // An unseen point that scripts may fasten to a node, such as a head, to follow where it turns.
    ok &= WriteClass(cache, "marker.prop", {}, [](PropertySet&) {});
    // The label under the picture: the name of what the cursor points at, on a panel.
    ok &= WriteTextClass(cache, "label.prop", [](PropertySet& set) {
        set.Set(Symbol("Text Width"), 7.4f);
        set.Set(Symbol("Text Background"), true);
        set.Set(Symbol("Text Background Color"), Color{0.08f, 0.1f, 0.16f, 0.82f});
        set.Set(Symbol("Text Color"), Color{1, 0.95f, 0.82f, 1});
        set.Set(Symbol("Text Extrude X"), 10.0f);
        set.Set(Symbol("Text Extrude Y"), 4.0f);
        set.Set(Symbol("Text Shadow Height"), 1.0f);
    });
    // The subtitles, over the picture, and the words of the ending, larger, in its middle.
    ok &= WriteTextClass(cache, "subtitle.prop", [](PropertySet& set) {
        set.Set(Symbol("Text Width"), 7.0f);
        set.Set(Symbol("Text Color"), Color{1, 0.96f, 0.7f, 1});
        set.Set(Symbol("Text Shadow Height"), 1.5f);
    });
    ok &= WriteTextClass(cache, "title.prop", [](PropertySet& set) {
        set.Set(Symbol("Text Reference Screen Size"), Vector2{360, 202.5f});
        set.Set(Symbol("Text Color"), Color{1, 0.9f, 0.6f, 1});
        set.Set(Symbol("Text Shadow Height"), 1.0f);
    });
    ok &= WriteLightClass(cache, "lamp.prop", Color{1.0f, 0.84f, 0.6f, 1}, 1.3f, 10.0f);
    ok &= WriteLightClass(cache, "fill.prop", Color{0.4f, 0.42f, 0.55f, 1}, 1.0f, std::nullopt);
    ok &= WriteLightClass(cache, "moon.prop", Color{0.55f, 0.65f, 0.95f, 1}, 1.0f, std::nullopt);
    ok &= WriteLightClass(cache, "lantern.prop", Color{1.0f, 0.7f, 0.4f, 1}, 1.4f, 7.0f);
    return ok;
}

const Quaternion kFacingCamera = Quaternion::FromAxisAngle({0, 1, 0}, 3.14159265f);

struct Placed {
    std::string_view mName, mClass;
    Vector3 mPosition;
    Quaternion mRotation;
};

bool WriteScene(std::string_view name, std::initializer_list<Placed> agents) {
    Scene scene;
    scene.mName = String(name);
    for (const Placed& agent : agents)
        scene.AddAgentInfo(String(agent.mName), Handle<PropertySet>(agent.mClass), agent.mPosition, agent.mRotation, false);
    return Write(name, RefTo(scene));
}

// Where the camera of each room stands, looking down a little.
constexpr Vector3 kHallCamera{0, 3.1f, -1.9f}, kGardenCamera{0, 3.3f, -1.9f};
const Quaternion kCameraDown = Quaternion::FromAxisAngle({1, 0, 0}, 0.42f);

// The text agents stand anywhere: the scripts hang them in front of the camera.
bool WriteScenes() {
    const Quaternion moon =
        Quaternion::FromAxisAngle({1, 0, 0}, 0.7f) * Quaternion::FromAxisAngle({0, 1, 0}, -0.5f);
    const Quaternion fill = Quaternion::FromAxisAngle({1, 0, 0}, 0.9f) * Quaternion::FromAxisAngle({0, 1, 0}, 0.6f);
    return WriteScene("room.scene",
                      {{"room.scene", "room_scene.prop", {}, {}},
                       {"cam", "room_camera.prop", kHallCamera, kCameraDown},
                       {"set", "room_set.prop", {}, {}},
                       {"hero", "hero.prop", {0.3f, 0, 1.8f}, Quaternion::FromAxisAngle({0, 1, 0}, 2.6f)},
                       {"keeper", "keeper.prop", {3.5f, 0, 5.8f}, Quaternion::FromAxisAngle({0, 1, 0}, -2.6f)},
                       {"crate", "crate.prop", {-1, 0, 4}, {}},
                       {"ball", "ball.prop", {-1, kCrateHigh.y, 4}, {}},
                       {"door", "hall_door.prop", {-3.5f, 0, kRoomFar - 0.07f}, {}},
                       {"threshold", "threshold.prop", {-3.5f, 0, 6.6f}, {}},
                       {"label", "label.prop", {}, {}},
                       {"subtitle", "subtitle.prop", {}, {}},
                       {"title", "title.prop", {}, {}},
                       {"lamp", "lamp.prop", {-0.5f, 2.6f, 3}, {}},
                       {"fill", "fill.prop", {}, fill}}) &&
           WriteScene("garden.scene",
                      {{"garden.scene", "garden_scene.prop", {}, {}},
                       {"cam", "room_camera.prop", kGardenCamera, kCameraDown},
                       {"set", "garden_set.prop", {}, {}},
                       {"hero", "hero.prop", {3.5f, 0, 5.6f}, kFacingCamera},
                       {"well", "well.prop", {1, 0, 5}, {}},
                       {"key", "key.prop", {-2.3f, 0.01f, 2.6f}, Quaternion::FromAxisAngle({0, 1, 0}, 0.5f)},
                       {"door", "garden_door.prop", {3.5f, 0, kRoomFar - 0.07f}, {}},
                       {"threshold", "threshold.prop", {3.5f, 0, 6.6f}, {}},
                       {"label", "label.prop", {}, {}},
                       {"subtitle", "subtitle.prop", {}, {}},
                       {"title", "title.prop", {}, {}},
                       {"moon", "moon.prop", {}, moon},
                       {"lantern", "lantern.prop", {3.5f, 2.4f, 7.2f}, {}}});
}

// A chore of the hero and the camera: he speaks a line, and the camera glides from one place to another.
struct CameraMove {
    Vector3 mFrom, mTo;
    Quaternion mFromRotation, mToRotation;
};

ChoreAgent* WriteLineAndMove(Chore& chore, float length, int line, float lineStart, float lineLength,
                             const CameraMove& move) {
    chore.SetLength(length);
    ChoreAgent& hero = *chore.GetAgent(chore.AddAgent("hero"));
    const int lineIndex = chore.AddResource(String(std::to_string(line) + ".langres"), 0);
    hero.AddResourceIndex(lineIndex);
    ChoreResource& spoken = *chore.GetResource(lineIndex);
    spoken.mResLength = lineLength;
    spoken.EnsureControlCurves();
    spoken.AddBlock(lineStart, 0.0f, 2, 0.0f, 0.0f, -1.0f, true, 1.0f);
    ChoreResource& blocking = *chore.GetAgent(chore.AddAgent("cam"))->GetBlockingResource(true);
    blocking.PrepareBlockingControls();
    for (const auto& [time, position, rotation] :
         {std::tuple{0.0f, move.mFrom, move.mFromRotation}, {length, move.mTo, move.mToRotation}}) {
        String name = "absoluteNode";
        blocking.mControlAnimation.AddPositionKey(name, position, time, 3);
        name = "absoluteNode";
        blocking.mControlAnimation.AddQuaternionKey(name, rotation, time, 3);
    }
    return &hero;
}

// The cutscene that opens the game: over four seconds the camera draws back from the traveller to its place,
// while he says his line, turning his head to the one he speaks to, who looks through the camera. The ending:
// the camera comes closer while he says good night.
bool WriteChores() {
    const Quaternion close =
        Quaternion::FromAxisAngle({0, 1, 0}, 0.25f) * Quaternion::FromAxisAngle({1, 0, 0}, 0.3f);
    Chore opening;
    opening.mName = "cutscene.chore";
    ChoreAgent* hero = WriteLineAndMove(opening, 4.0f, 1, 1.0f, kHelloSeconds,
                                        {{-0.8f, 1.8f, 0.1f}, kHallCamera, close, kCameraDown});
    ChoreResource* look = hero->AddProceduralLookAt(0.5f, 3.0f, String(Procedural_LookAt::kCameraTarget),
                                                    String(), {}, 0.5f);
    if (!look) return false;
    look->mResourceProperties.Set(Procedural_LookAt::kHostAgentNodeKey, String("head"));

    Chore ending;
    ending.mName = "ending.chore";
    WriteLineAndMove(ending, 4.0f, 9, 0.5f, kGoodNightSeconds,
                     {kHallCamera, {-0.4f, 2.6f, -0.3f}, kCameraDown, kCameraDown});
    return Write("cutscene.chore", RefTo(opening)) && Write("ending.chore", RefTo(ending));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kestrune-sample SOURCE FONT\n");
        return 2;
    }
    // The engine's paths start at the root, so a folder given from the working folder is made absolute first.
    gFolder = fs::absolute(argv[1]);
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
    const bool ok =
        WriteTextures() &&
        WriteRoom("room.d3dmesh", {"boards.d3dtx", "bricks.d3dtx", "beams.d3dtx", 3.6f, false}) &&
        WriteRoom("garden.d3dmesh", {"grass.d3dtx", "hedge.d3dtx", "night.d3dtx", 2.2f, true}) &&
        WriteCharacters() && WriteHeroWalk() && WriteThings() && WriteFloors() && WriteFont(argv[2]) &&
        WriteClasses(cache) && WriteScenes() && WriteSounds() && WriteSampleLines(Write) && WriteChores() &&
        WriteSampleDialog(Write);
    return ok ? 0 : 1;
}
