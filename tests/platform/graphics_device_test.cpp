#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/graphics_device.h"
#include "support/needs.h"

namespace kestrune::platform {
namespace {

template <class T>
std::span<const std::uint8_t> BytesOf(const std::vector<T>& values) {
    return {reinterpret_cast<const std::uint8_t*>(values.data()), values.size() * sizeof(T)};
}

// A side of the sample's crate, the plane x = -0.3, from a camera 0.02 units off that plane, as the
// cutscene once passed it: on the screen a sliver a few pixels wide, whose texture lookups have long, thin
// footprints. Drawn with an anisotropic sampler, it finishes and shows. Answers the process's
// exit code: 0 when the face shows, 1 when it does not, 2 without a device.
int DrawFaceSeenAlmostEdgeOn() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::unique_ptr<GraphicsDevice> device = GraphicsDevice::Create(nullptr, 800, 450, 0);
    if (!device) return 2;
    std::string log;
    const ProgramId program = device->CreateProgram(
        "in vec3 aPosition;\n"
        "in vec2 aTexCoord0;\n"
        "uniform mat4 uView;\n"
        "uniform mat4 uProjection;\n"
        "out vec2 vTexCoord0;\n"
        "void main() {\n"
        "    vTexCoord0 = aTexCoord0;\n"
        "    gl_Position = uProjection * (uView * vec4(aPosition, 1.0));\n"
        "    KESTRUNE_FINISH_POSITION;\n"
        "}\n",
        "in vec2 vTexCoord0;\n"
        "out vec4 fragColor;\n"
        "uniform sampler2D uTexture0;\n"
        "void main() { fragColor = texture(uTexture0, vTexCoord0); }\n",
        {}, log);
    if (!program) return 2;
    device->UseProgram(program);
    // The camera's matrices in that frame, bit for bit: the sliver's width hangs on them.
    constexpr float kView[16] = {-0x1.fc7c66p-1f, 0x1.02a71ap-5f,  -0x1.cd4948p-4f, 0.0f,
                                 0x1.989d9cp-9f,  0x1.f0799ep-1f,  0x1.f476dcp-3f,  0.0f,
                                 0x1.dee6f4p-4f,  0x1.f04f74p-3f,  -0x1.ed1e2cp-1f, 0.0f,
                                 -0x1.e3e78ep-3f, -0x1.d721f8p+0f, -0x1.dc0798p-1f, 1.0f};
    constexpr float kProjection[16] = {
        0x1.5ba59p+0f, 0, 0, 0, 0, 0x1.3504f2p+1f, 0, 0, 0, 0, -0x1.00419ap+0f, -1, 0, 0, -0x1.9a029p-4f, 0};
    device->SetUniformMatrix(device->GetUniformLocation(program, "uView"), kView);
    device->SetUniformMatrix(device->GetUniformLocation(program, "uProjection"), kProjection);

    const std::vector<float> positions = {-0.3f, 0.0f, 4.7f, -0.3f, 0.8f, 3.3f, -0.3f, 0.8f, 4.7f};
    const std::vector<float> texCoords = {0, 1, 1, 0, 0, 0};
    const std::vector<std::uint16_t> indices = {0, 1, 2};
    const BufferId positionBuffer = device->CreateBuffer(BytesOf(positions));
    const BufferId texCoordBuffer = device->CreateBuffer(BytesOf(texCoords));
    device->SetAttribute(kAttrPosition, {.mBuffer = positionBuffer, .mStride = 12, .mComponents = 3});
    device->SetAttribute(kAttrTexCoord0, {.mBuffer = texCoordBuffer, .mStride = 8, .mComponents = 2});
    device->SetIndexBuffer(device->CreateBuffer(BytesOf(indices)), false);

    // A grey texture with all its levels.
    const TextureId texture = device->CreateTexture(128, 128, 8);
    for (int level = 0; level < 8; ++level) {
        const int size = 128 >> level;
        device->UploadTextureLevel(texture, level, size, size,
                                   std::vector<std::uint8_t>(std::size_t(size) * size * 4, 0xc0));
    }
    device->BindTexture(0, texture, {.mFilter = Sampler::eAnisotropic});

    device->Clear(std::array<std::uint8_t, 4>{0, 0, 0, 255}, 1.0f);
    device->DrawIndexed(Primitive::eTriangles, 0, 3);
    const Image picture = device->ReadBackBuffer();
    int shown = 0;
    for (int y = 0; y < picture.GetHeight(); ++y) {
        const std::uint8_t* row = picture.GetLevel(0).GetRow(y);
        for (int x = 0; x < picture.GetWidth(); ++x) shown += row[x * 4] > 0x40 ? 1 : 0;
    }
    return shown > 0 ? 0 : 1;
}

TEST(GraphicsDevice, AnAnisotropicLookupOnAFaceSeenAlmostEdgeOnFinishes) {
    // In a process of its own, which the alarm ends if the draw never finishes. The program is started again
    // for it, since a copy of a process that has made a device before cannot make one.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(30);
            std::_Exit(DrawFaceSeenAlmostEdgeOn());
        },
        testing::ExitedWithCode(0), "")
        << "exit code 1: the face does not show; 2: no device; signal 14: the draw never finished";
    GTEST_FLAG_SET(death_test_style, style);
}

// A back buffer of no size or past the largest texture is refused and the one there stays; more samples than
// the device has give its most; a render target that goes while bound leaves the back buffer bound.
TEST(GraphicsDevice, TheBackBufferKeepsToWhatTheDeviceCanHold) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::unique_ptr<GraphicsDevice> device = GraphicsDevice::Create(nullptr, 8, 6, 0);
    KESTRUNE_NEEDS(device != nullptr, "a graphics device");
    EXPECT_FALSE(device->ResizeBackBuffer(0, 6, 0));
    EXPECT_FALSE(device->ResizeBackBuffer(8, 0, 0));
    EXPECT_FALSE(device->ResizeBackBuffer(8, device->GetCaps().mMaxTextureSize + 1, 0));
    EXPECT_EQ(std::pair(device->GetWidth(), device->GetHeight()), std::pair(8, 6));
    ASSERT_TRUE(device->ResizeBackBuffer(16, 8, 1000));
    EXPECT_EQ(device->GetSamples(), device->GetCaps().mMaxSamples);

    const TextureId target = device->CreateRenderTarget(4, 4);
    device->BindRenderTarget(target, false);
    ASSERT_EQ(device->GetBoundRenderTarget(), target);
    device->DestroyTexture(target);
    EXPECT_EQ(device->GetBoundRenderTarget(), 0u);
}

// Each program keeps its own uniforms, so a value goes to a program unless that program holds it already, and
// a program made again starts with nothing known.
TEST(GraphicsDevice, AUniformValueReachesEveryProgramThatDoesNotHoldItYet) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::unique_ptr<GraphicsDevice> device = GraphicsDevice::Create(nullptr, 8, 8, 0);
    KESTRUNE_NEEDS(device != nullptr, "a graphics device");
    std::string log;
    const auto makeProgram = [&] {
        const ProgramId program = device->CreateProgram(
            "in vec3 aPosition;\n"
            "void main() {\n"
            "    gl_Position = vec4(aPosition, 1.0);\n"
            "    KESTRUNE_FINISH_POSITION;\n"
            "}\n",
            "uniform vec4 uColor;\n"
            "out vec4 fragColor;\n"
            "void main() { fragColor = uColor; }\n",
            {}, log);
        EXPECT_NE(program, 0u) << log;
        return program;
    };
    const std::vector<float> corners = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
    const ClientAttribute position{.mIndex = kAttrPosition, .mComponents = 3};
    // The middle texel of the view drawn over with the program in use: blue, green, red, alpha.
    const auto drawn = [&] {
        device->Clear(std::array<std::uint8_t, 4>{0, 0, 0, 0}, 1.0f);
        device->DrawClient(Primitive::eTriangles, BytesOf(corners), 12, std::span(&position, 1));
        const Image picture = device->ReadBackBuffer();
        const std::uint8_t* texel = picture.GetLevel(0).GetRow(4) + 4 * 4;
        return std::array<std::uint8_t, 4>{texel[0], texel[1], texel[2], texel[3]};
    };
    constexpr std::array<float, 4> kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1};
    constexpr std::array<std::uint8_t, 4> kRedTexel{0, 0, 255, 255}, kGreenTexel{0, 255, 0, 255};
    const auto set = [&](ProgramId program, const std::array<float, 4>& color) {
        device->UseProgram(program);
        device->SetUniform(device->GetUniformLocation(program, "uColor"), color);
    };

    const ProgramId first = makeProgram(), second = makeProgram();
    set(first, kRed);
    set(second, kRed);
    EXPECT_EQ(drawn(), kRedTexel);
    set(first, kGreen);
    EXPECT_EQ(drawn(), kGreenTexel);
    set(second, kRed);
    EXPECT_EQ(drawn(), kRedTexel);
    set(first, kGreen);
    EXPECT_EQ(drawn(), kGreenTexel);

    device->DestroyProgram(second);
    const ProgramId again = makeProgram();
    set(again, kRed);
    EXPECT_EQ(drawn(), kRedTexel);
}

// A stage that does not compile, or stages that do not link, make no program: the compiler's or linker's
// words are in the log, and the device goes on making and drawing with good programs.
TEST(GraphicsDevice, AProgramThatDoesNotBuildIsNoneAndSaysWhy) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::unique_ptr<GraphicsDevice> device = GraphicsDevice::Create(nullptr, 8, 8, 0);
    KESTRUNE_NEEDS(device != nullptr, "a graphics device");
    const std::string goodVertex =
        "in vec3 aPosition;\n"
        "void main() { gl_Position = vec4(aPosition, 1.0); KESTRUNE_FINISH_POSITION; }\n";
    const std::string goodFragment = "out vec4 fragColor;\nvoid main() { fragColor = vec4(1.0); }\n";
    struct Case {
        const char* what;
        std::string vertex;
        std::string fragment;
    };
    const Case cases[] = {
        {"vertex", "void main() { gl_Position = undeclared; }\n", goodFragment},
        {"fragment", goodVertex, "out vec4 fragColor;\nvoid main() { fragColor = 1.0 +; }\n"},
        {"both", "void main( {\n", "void main( {\n"},
        {"link", goodVertex, "out vec4 fragColor;\nvoid NotMain() { fragColor = vec4(1.0); }\n"},
    };
    for (const Case& test : cases) {
        std::string log;
        EXPECT_EQ(device->CreateProgram(test.vertex, test.fragment, {}, log), 0u) << test.what;
        EXPECT_FALSE(log.empty()) << test.what;
    }
    std::string log;
    const ProgramId program = device->CreateProgram(goodVertex, goodFragment, {}, log);
    ASSERT_NE(program, 0u) << log;
    device->UseProgram(program);
    const std::vector<float> corners = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
    const ClientAttribute position{.mIndex = kAttrPosition, .mComponents = 3};
    device->Clear(std::array<std::uint8_t, 4>{0, 0, 0, 0}, 1.0f);
    device->DrawClient(Primitive::eTriangles, BytesOf(corners), 12, std::span(&position, 1));
    EXPECT_EQ(device->ReadBackBuffer().GetLevel(0).GetRow(4)[16], 255);
}

// Every set of attributes and index buffer drawn keeps a vertex array of its own; a draw reads what was set
// for it, whichever arrays were drawn before, and nothing of a buffer that is gone.
TEST(GraphicsDevice, ADrawReadsTheArraysConstantsAndIndicesSetForIt) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::unique_ptr<GraphicsDevice> device = GraphicsDevice::Create(nullptr, 8, 8, 0);
    KESTRUNE_NEEDS(device != nullptr, "a graphics device");
    std::string log;
    const ProgramId program = device->CreateProgram(
        "in vec3 aPosition;\n"
        "in vec4 aColor;\n"
        "out vec4 vColor;\n"
        "void main() {\n"
        "    vColor = aColor;\n"
        "    gl_Position = vec4(aPosition, 1.0);\n"
        "    KESTRUNE_FINISH_POSITION;\n"
        "}\n",
        "in vec4 vColor;\n"
        "out vec4 fragColor;\n"
        "void main() { fragColor = vColor; }\n",
        {}, log);
    ASSERT_NE(program, 0u) << log;
    device->UseProgram(program);

    // A triangle over the whole view, and one that misses its middle.
    const std::vector<float> corners = {-1, -1, 0, 3, -1, 0, -1, 3, 0, -1, -1, 0, -0.9f, -1, 0, -1, -0.9f, 0};
    const BufferId positions = device->CreateBuffer(BytesOf(corners));
    const BufferId covering = device->CreateBuffer(BytesOf(std::vector<std::uint16_t>{0, 1, 2}));
    const BufferId corner = device->CreateBuffer(BytesOf(std::vector<std::uint16_t>{3, 4, 5}));
    const auto colors = [&](float r, float g, float b) {
        return device->CreateBuffer(BytesOf(
            std::vector<float>{r, g, b, 1, r, g, b, 1, r, g, b, 1, r, g, b, 1, r, g, b, 1, r, g, b, 1}));
    };
    const BufferId red = colors(1, 0, 0), green = colors(0, 1, 0);
    const AttributeSource blue{.mConstant = {0, 0, 1, 1}};
    device->SetAttribute(kAttrPosition, {.mBuffer = positions, .mStride = 12, .mComponents = 3});
    const auto array = [](BufferId buffer) {
        return AttributeSource{.mBuffer = buffer, .mStride = 16, .mComponents = 4};
    };
    // The middle texel: blue, green, red, alpha.
    const auto drawn = [&](const AttributeSource& color, BufferId indices) {
        device->SetAttribute(kAttrColor, color);
        device->SetIndexBuffer(indices, false);
        device->Clear(std::array<std::uint8_t, 4>{0, 0, 0, 0}, 1.0f);
        device->DrawIndexed(Primitive::eTriangles, 0, 3);
        const Image picture = device->ReadBackBuffer();
        const std::uint8_t* texel = picture.GetLevel(0).GetRow(4) + 4 * 4;
        return std::array<std::uint8_t, 4>{texel[0], texel[1], texel[2], texel[3]};
    };
    constexpr std::array<std::uint8_t, 4> kRed{0, 0, 255, 255}, kGreen{0, 255, 0, 255}, kBlue{255, 0, 0, 255},
        kYellow{0, 255, 255, 255}, kNothing{0, 0, 0, 0};

    EXPECT_EQ(drawn(array(red), covering), kRed);
    EXPECT_EQ(drawn(array(green), covering), kGreen);
    EXPECT_EQ(drawn(array(red), covering), kRed);
    EXPECT_EQ(drawn(array(red), corner), kNothing);
    EXPECT_EQ(drawn(array(red), covering), kRed);
    EXPECT_EQ(drawn(blue, covering), kBlue);
    EXPECT_EQ(drawn(array(green), covering), kGreen);
    EXPECT_EQ(drawn(blue, covering), kBlue);

    EXPECT_EQ(device->GetVertexArrayCount(), 4u);

    // The arrays that read a buffer go with it, since a new buffer may take its name.
    device->DestroyBuffer(red);
    EXPECT_EQ(device->GetVertexArrayCount(), 2u);
    const BufferId yellow = colors(1, 1, 0);
    EXPECT_EQ(drawn(array(yellow), covering), kYellow);
    device->DestroyBuffer(covering);
    EXPECT_EQ(device->GetVertexArrayCount(), 0u);
    EXPECT_EQ(drawn(array(yellow), device->CreateBuffer(BytesOf(std::vector<std::uint16_t>{0, 1, 2}))),
              kYellow);
    EXPECT_EQ(device->GetVertexArrayCount(), 1u);
}

}  // namespace
}  // namespace kestrune::platform
