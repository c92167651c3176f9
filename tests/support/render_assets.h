// Textures, meshes and fonts made in memory, for tests and for the sample.

#pragma once

#include <array>
#include <functional>
#include <memory>

#include "render/assets/font.h"
#include "render/assets/mesh.h"

namespace kestrune {

// Blue, green, red, alpha.
using Texel = std::array<std::uint8_t, 4>;
using TexelFunction = std::function<Texel(int x, int y)>;

// In A8R8G8B8, then converted to the format.
[[nodiscard]] K3Texture MakeTexture(int width, int height, const TexelFunction& texel,
                                    platform::PixelFormat format = platform::PixelFormat::eA8R8G8B8,
                                    bool mipMapped = false);

// The texel of level 0 in A8R8G8B8.
[[nodiscard]] Texel TexelAt(const K3Texture& texture, int x, int y, int level = 0);

// A cube from -1 to 1: 8 corners with normals and texture coordinates, and 12 outward-facing triangles in one
// set that names "cube.d3dtx". A skinned cube adds weights and blend indices for two bones: the upper corners
// follow the second.
[[nodiscard]] std::unique_ptr<D3DMesh> MakeCubeMesh(bool skinned = false);

// A flat grid of cells x cells squares, two triangles each, in one set.
[[nodiscard]] std::unique_ptr<D3DMesh> MakeGridMesh(int cells);

// Sets a mesh's index buffer and one triangle set over all of it.
void SetTriangles(D3DMesh& mesh, std::span<const int> indices);

// 256 glyphs of the size on one page, 16 to a row, all with a glyph rectangle; a line height of `height`.
[[nodiscard]] Font MakeFont(int glyphWidth = 8, int glyphHeight = 16, float height = 16.0f);

}  // namespace kestrune
