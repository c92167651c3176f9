#include "support/render_assets.h"

namespace kestrune {

using platform::PixelFormat;

K3Texture MakeTexture(int width, int height, const TexelFunction& texel, PixelFormat format, bool mipMapped) {
    K3Texture texture;
    texture.Create(width, height, true, mipMapped);
    int pitch = 0;
    std::uint8_t* bits = texture.Lock(pitch);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Texel value = texel(x, y);
            std::copy(value.begin(), value.end(), bits + y * pitch + x * 4);
        }
    }
    texture.Unlock();
    if (mipMapped) texture.GenerateMipMaps();
    if (format != PixelFormat::eA8R8G8B8) texture.ConvertFormat(format);
    return texture;
}

Texel TexelAt(const K3Texture& texture, int x, int y, int level) {
    const platform::Image& image = *texture.GetImage();
    const platform::ImageLevel& data = image.GetLevel(level);
    const std::vector<std::uint8_t> texels = platform::DecodeLevel(data, image.GetFormat());
    const std::size_t at = (std::size_t(y) * data.mWidth + x) * 4;
    return {texels[at], texels[at + 1], texels[at + 2], texels[at + 3]};
}

namespace {

std::unique_ptr<K3VertexBuffer> MakeBuffer(int type, int components, int count,
                                           const std::function<float(int vertex, int component)>& value) {
    auto buffer = std::make_unique<K3VertexBuffer>();
    buffer->Create(count, components * 4, type);
    buffer->Lock();
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < components; ++c) buffer->SetFloat(i, c, value(i, c));
    }
    buffer->Unlock();
    return buffer;
}

float CubeCorner(int vertex, int axis) {
    return vertex & (1 << axis) ? 1.0f : -1.0f;
}

// Each face as two triangles, wound counter-clockwise seen from outside.
constexpr int kCubeIndices[] = {
    0, 2, 3, 0, 3, 1,  // -z
    4, 5, 7, 4, 7, 6,  // +z
    0, 1, 5, 0, 5, 4,  // -y
    2, 6, 7, 2, 7, 3,  // +y
    0, 4, 6, 0, 6, 2,  // -x
    1, 3, 7, 1, 7, 5,  // +x
};

}  // namespace

void SetTriangles(D3DMesh& mesh, std::span<const int> indices) {
    auto buffer = std::make_unique<K3IndexBuffer>();
    buffer->Create(static_cast<int>(indices.size()), K3IndexBuffer::kFormat16);
    buffer->Lock();
    for (std::size_t i = 0; i < indices.size(); ++i) buffer->SetIndex(static_cast<int>(i), indices[i]);
    buffer->Unlock();
    mesh.SetIndexBuffer(std::move(buffer));

    mesh.mTriangleSets = {};
    D3DMesh::TriangleSet& set = mesh.mTriangleSets.Append();
    set.mNumPrimitives = static_cast<int>(indices.size() / 3);
    set.mMaxVertIndex = *std::max_element(indices.begin(), indices.end());
    mesh.CheckTriangleSets();
}

std::unique_ptr<D3DMesh> MakeCubeMesh(bool skinned) {
    auto mesh = std::make_unique<D3DMesh>();
    mesh->mName = skinned ? "skinned_cube.d3dmesh" : "cube.d3dmesh";
    mesh->SetVertexBuffer(D3DMesh::ePositions, MakeBuffer(K3VertexBuffer::ePositions, 3, 8, CubeCorner));
    mesh->SetVertexBuffer(D3DMesh::eNormals, MakeBuffer(K3VertexBuffer::eNormals, 3, 8, [](int v, int axis) {
                              return CubeCorner(v, axis) / std::sqrt(3.0f);
                          }));
    mesh->SetVertexBuffer(D3DMesh::eTexCoords0,
                          MakeBuffer(K3VertexBuffer::eTexCoords, 2, 8, [](int v, int c) {
                              return (c == 0 ? v & 1 : (v >> 1) & 1) ? 1.0f : 0.0f;
                          }));
    SetTriangles(*mesh, kCubeIndices);
    D3DMesh::TriangleSet& set = mesh->mTriangleSets[0];
    set.mhDiffuseMap = Handle<K3Texture>("cube.d3dtx");
    set.mBoundingBox = {{-1, -1, -1}, {1, 1, 1}};
    set.mBoundingSphere = {{}, std::sqrt(3.0f)};
    mesh->mBoundingBox = set.mBoundingBox;

    if (skinned) {
        mesh->mbDeformable = true;
        mesh->mBonePalettes.Append().Append().mBoneName = "root";
        mesh->mBonePalettes[0].Append().mBoneName = "top";
        set.mBonePaletteIndex = 0;
        mesh->SetVertexBuffer(
            D3DMesh::eBlendWeights,
            MakeBuffer(K3VertexBuffer::eWeights, 3, 8, [](int, int c) { return c == 0 ? 1.0f : 0.0f; }));
        auto bones = std::make_unique<K3VertexBuffer>();
        bones->Create(8, 4, K3VertexBuffer::eRaw);
        bones->Lock();
        for (int v = 0; v < 8; ++v) {
            const std::uint8_t slot = CubeCorner(v, 1) > 0 ? 4 : 0;
            bones->SetVertex(v, std::array<std::uint8_t, 4>{slot, 0, 0, 0});
        }
        bones->Unlock();
        mesh->SetVertexBuffer(D3DMesh::eBlendIndices, std::move(bones));
        mesh->CheckTriangleSets();
    }
    return mesh;
}

std::unique_ptr<D3DMesh> MakeGridMesh(int cells) {
    auto mesh = std::make_unique<D3DMesh>();
    mesh->mName = "grid.d3dmesh";
    const int side = cells + 1;
    mesh->SetVertexBuffer(
        D3DMesh::ePositions, MakeBuffer(K3VertexBuffer::ePositions, 3, side * side, [side](int v, int axis) {
            return axis == 0 ? static_cast<float>(v % side) : axis == 2 ? static_cast<float>(v / side) : 0.0f;
        }));
    std::vector<int> indices;
    for (int y = 0; y < cells; ++y) {
        for (int x = 0; x < cells; ++x) {
            const int corner = y * side + x;
            indices.insert(indices.end(),
                           {corner, corner + side, corner + 1, corner + 1, corner + side, corner + side + 1});
        }
    }
    SetTriangles(*mesh, indices);
    return mesh;
}

Font MakeFont(int glyphWidth, int glyphHeight, float height) {
    constexpr int kPerRow = 16;
    Font font;
    font.mName = "test.font";
    font.mHeight = height;
    const int width = glyphWidth * kPerRow, pageHeight = glyphHeight * 256 / kPerRow;
    font.mTexturePages.Append(MakeTexture(width, pageHeight, [](int, int) {
        return Texel{255, 255, 255, 255};
    }));
    for (int code = 0; code < 256; ++code) {
        Font::GlyphInfo& glyph = font.mGlyphInfo.Append();
        const float left = static_cast<float>(code % kPerRow * glyphWidth) / static_cast<float>(width);
        const float top = static_cast<float>(code / kPerRow * glyphHeight) / static_cast<float>(pageHeight);
        glyph.mGlyph = {left, left + static_cast<float>(glyphWidth) / static_cast<float>(width), top,
                        top + static_cast<float>(glyphHeight) / static_cast<float>(pageHeight)};
    }
    return font;
}

}  // namespace kestrune
