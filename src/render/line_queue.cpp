// The queue of coloured lines, drawn as screen-facing quads of a width or as plain lines, and the debug
// shapes that draw at once in the current world space.

#include <cmath>

#include "render/render_device_state.h"

namespace kestrune {
namespace {

std::vector<RenderDevice::QueuedLine>& Lines() {
    static std::vector<RenderDevice::QueuedLine> lines;
    return lines;
}

struct ColorVertex {
    float x, y, z;
    std::uint32_t color;
};

constexpr platform::ClientAttribute kColorVertexLayout[] = {
    {platform::kAttrPosition, 3, platform::AttributeSource::eFloat, 0},
    {platform::kAttrColor, 4, platform::AttributeSource::eColorBytes, 12},
};

// 0xAARRGGBB, each channel times 255 and truncated.
std::uint32_t Pack(const Color& color) {
    const std::array<std::uint8_t, 4> bytes = ToColorBytes(color, true);
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

struct Homogeneous {
    float x, y, z, w;
};

Homogeneous Apply(const Matrix4& m, const Vector3& p) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2],
            p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3]};
}

void DrawColorVertices(platform::Primitive primitive, int primitives, std::span<const ColorVertex> vertices) {
    RenderDevice::DrawPrimitiveUP(
        primitive, primitives,
        std::span(reinterpret_cast<const std::uint8_t*>(vertices.data()), vertices.size_bytes()),
        sizeof(ColorVertex), kColorVertexLayout, false);
}

void SetLineState() {
    RenderDevice::SetBlendMode(RenderDevice::kBlendAlpha);
    RenderDevice::SetCullMode(RenderDevice::kCullNone);
    RenderDevice::SetZEnable(true);
    RenderDevice::SetZWrite(true);
    RenderDevice::SetZTestFunction(3);
    RenderDevice::SetVertexShader(nullptr);
    RenderDevice::UnbindAllTextures();
    RenderDevice::SetDefaultPixelShader();
}

ColorVertex Vertex(const Vector3& p, std::uint32_t color) {
    return {p.x, p.y, p.z, color};
}

// The corners of the box that a and b span: the four at a's depth first, each four in turn around.
std::array<Vector3, 8> BoxCorners(const Vector3& a, const Vector3& b) {
    return {{{a.x, a.y, a.z},
             {b.x, a.y, a.z},
             {b.x, b.y, a.z},
             {a.x, b.y, a.z},
             {a.x, a.y, b.z},
             {b.x, a.y, b.z},
             {b.x, b.y, b.z},
             {a.x, b.y, b.z}}};
}

}  // namespace

void RenderDevice::QueueLine(const QueuedLine& line) {
    Lines().push_back(line);
}

std::size_t RenderDevice::GetQueuedLineCount() {
    return Lines().size();
}

void RenderDevice::DrawQueuedLines() {
    std::vector<QueuedLine>& lines = Lines();
    if (lines.empty()) return;
    if (!GetRenderer()) {
        lines.clear();
        return;
    }
    const Matrix4 world = GetWorldMatrix(), view = GetViewMatrix(), projection = GetProjectionMatrix();
    const Matrix4 worldView = world * view, worldViewProjection = worldView * projection;
    std::vector<ColorVertex> vertices;
    vertices.reserve(lines.size() * 6);
    const float k = 0.008f / 1.2f;
    for (const QueuedLine& line : lines) {
        const Homogeneous a = Apply(worldViewProjection, line.mFrom),
                          b = Apply(worldViewProjection, line.mTo);
        const float za = Apply(worldView, line.mFrom).z, zb = Apply(worldView, line.mTo).z;
        Vector2 s{a.x / a.w, a.y / a.w}, e{b.x / b.w, b.y / b.w};
        Vector2 d = e - s;
        const float length = std::sqrt(d.x * d.x + d.y * d.y);
        if (length >= 1e-6f) d = d * (1.0f / length);
        d = d * (line.mWidth * k);
        e = e + d * 0.5f;
        s = s - d;
        const Vector2 n{-d.y, d.x};
        const std::uint32_t from = Pack(line.mColorFrom), to = Pack(line.mColorTo);
        const auto at = [](const Vector2& p, float w, float depth, std::uint32_t color) {
            return ColorVertex{p.x * w, p.y * w, depth, color};
        };
        vertices.push_back(at(s + n, a.w, za, from));
        vertices.push_back(at(s - n, a.w, za, from));
        vertices.push_back(at(e + n, b.w, zb, from));
        vertices.push_back(at(s - n, a.w, za, to));
        vertices.push_back(at(e - n, b.w, zb, to));
        vertices.push_back(at(e + n, b.w, zb, to));
    }
    const int count = int(lines.size());
    lines.clear();
    SetLineState();
    // x and y are in clip space already; z and w follow the projection from the view depth.
    Matrix4 passThrough;
    for (int row = 0; row < 4; ++row) {
        passThrough.m[row][2] = projection.m[row][2];
        passThrough.m[row][3] = projection.m[row][3];
    }
    SetWorldMatrix(Matrix4());
    SetViewMatrix(Matrix4());
    SetProjectionMatrix(passThrough);
    DrawColorVertices(platform::Primitive::eTriangles, 2 * count, vertices);
    SetWorldMatrix(world);
    SetViewMatrix(view);
    SetProjectionMatrix(projection);
}

void RenderDevice::DrawQueuedLinesThin() {
    std::vector<QueuedLine>& lines = Lines();
    if (lines.empty()) return;
    std::vector<ColorVertex> vertices;
    vertices.reserve(lines.size() * 2);
    for (const QueuedLine& line : lines) {
        vertices.push_back(Vertex(line.mFrom, Pack(line.mColorFrom)));
        vertices.push_back(Vertex(line.mTo, Pack(line.mColorTo)));
    }
    const int count = int(lines.size());
    lines.clear();
    if (!GetRenderer()) return;
    SetWorldMatrix(Matrix4());
    SetLineState();
    DrawColorVertices(platform::Primitive::eLines, count, vertices);
}

void RenderDevice::DrawDebugBox(const Color& color, const Vector3& a, const Vector3& b) {
    const std::uint32_t c = Pack(color);
    const std::array<Vector3, 8> corners = BoxCorners(a, b);
    constexpr int faces[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 3, 7},
                                 {1, 5, 6, 2}, {3, 2, 6, 7}, {4, 5, 1, 0}};
    std::vector<ColorVertex> vertices;
    for (const auto& face : faces) {
        for (int index : {face[0], face[1], face[2], face[0], face[2], face[3]}) {
            vertices.push_back(Vertex(corners[index], c));
        }
    }
    DrawColorVertices(platform::Primitive::eTriangles, 12, vertices);
}

std::array<std::array<Vector3, 4>, 4> RenderDevice::GetBoxOutlineStrips(const Vector3& a, const Vector3& b) {
    const std::array<Vector3, 8> corners = BoxCorners(a, b);
    // Each corner ends one strip and lies inside another, so four strips of three edges cover the twelve.
    constexpr int strips[4][4] = {{0, 1, 2, 6}, {1, 5, 6, 7}, {2, 3, 7, 4}, {3, 0, 4, 5}};
    std::array<std::array<Vector3, 4>, 4> points;
    for (int strip = 0; strip < 4; ++strip) {
        for (int i = 0; i < 4; ++i) points[strip][i] = corners[strips[strip][i]];
    }
    return points;
}

void RenderDevice::DrawDebugBoxOutline(const Color& color, const Vector3& a, const Vector3& b) {
    const std::uint32_t c = Pack(color);
    for (const auto& strip : GetBoxOutlineStrips(a, b)) {
        std::vector<ColorVertex> vertices;
        for (const Vector3& point : strip) vertices.push_back(Vertex(point, c));
        DrawColorVertices(platform::Primitive::eLineStrip, 3, vertices);
    }
}

std::vector<Vector3> RenderDevice::GetSectorArc(float radius, float a, float b) {
    if (b < a) std::swap(a, b);
    const float step = (b - a) / 32.0f;
    const auto point = [radius](float degrees) {
        const Quaternion rotation =
            Quaternion::FromAxisAngle({0, -1, 0}, degrees * 0.017453292f).Normalized();
        return rotation * Vector3{0, 0, radius};
    };
    std::vector<Vector3> arc;
    float angle = a;
    // At most 32 steps, then the end itself.
    for (int steps = 0; steps < 32; ++steps) {
        arc.push_back(point(angle));
        angle += step;
        if (angle >= b - 0.001f) break;
    }
    arc.push_back(point(b));
    return arc;
}

void RenderDevice::DrawDebugSector(const Color& color, float radius, float a, float b) {
    const std::uint32_t c = Pack(color);
    std::vector<ColorVertex> vertices{Vertex({0, 0, 0}, c)};
    for (const Vector3& point : GetSectorArc(radius, a, b)) vertices.push_back(Vertex(point, c));
    DrawColorVertices(platform::Primitive::eTriangleFan, int(vertices.size()) - 2, vertices);
}

}  // namespace kestrune
