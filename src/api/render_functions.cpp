// The group "LuaRender": switching the frame off, holding it back or drawing it at once, full-screen
// textures, the lighting debug modes, anti-aliasing and shader quality, screen sizes, screenshots, the
// dimming of a selection and 16:9.

#include "api/scene_arguments.h"
#include "api/script_groups.h"
#include "engine/engine_state.h"
#include "engine/game_window.h"
#include "engine/preference_keys.h"
#include "props/property_set.h"
#include "render/after_effects.h"
#include "render/assets/texture.h"
#include "render/dim_selection.h"
#include "render/effects.h"
#include "render/render_device.h"
#include "scene/agent.h"
#include "scene/node.h"
#include "script/lua.h"

namespace kestrune {
namespace {

// Raised while a full-screen texture draws, so that a nested call does nothing.
int gFullscreenDepth = 0;

// Null, too, before the texture type is registered.
K3Texture* TextureArgument(ScriptCall& call, int index) {
    const MetaClassDescription* type = FindType<K3Texture>();
    if (!type) return nullptr;
    return Handle<K3Texture>(call.Resource(index, *type, "d3dtx")).GetObject();
}

// The quality index of a level and sub-level: 3 x (level - 1) + (3 - sub-level).
int QualityIndex(int level, int subLevel) {
    const int tier = level == 2 || level == 3 ? level : 1;
    const int step = subLevel == 0 ? 3 : subLevel == 1 ? 2 : 1;
    return 3 * (tier - 1) + step;
}

// Render(): draws a frame now, in the middle of the script
int Render(ScriptCall& call) {
    call.KeepArguments();
    (void)RenderDevice::RenderFrameNow();
    return call.Return();
}

// RenderReset(): the device forgets the state that it has bound
int RenderReset(ScriptCall& call) {
    call.KeepArguments();
    RenderDevice::EvictManagedResources();
    return call.Return();
}

// RenderSetRebootTexture(texture): the texture is loaded; a restart here shows no picture
int RenderSetRebootTexture(ScriptCall& call) {
    (void)TextureArgument(call, 1);
    return call.Return();
}

// RenderFullscreenTexture(texture, letterbox): the flag counts only as the second of exactly two arguments
int RenderFullscreenTexture(ScriptCall& call) {
    K3Texture* texture = TextureArgument(call, 1);
    const bool letterbox = call.GetArgumentCount() == 2 && call.Bool(2);
    if (gFullscreenDepth != 0) return call.Return();
    gFullscreenDepth = 1;
    if (texture && RenderDevice::BeginScene()) {
        RenderDevice::ClearFrame();
        RenderDevice::DrawFullscreenTexture(texture, letterbox);
        RenderDevice::EndScene();
        RenderDevice::Present();
    }
    gFullscreenDepth = 0;
    return call.Return();
}

// RenderEnable(on): whether frames are drawn
int RenderEnable(ScriptCall& call) {
    RenderDevice::SetRenderingEnabled(call.Bool(1));
    return call.Return();
}

// RenderDelay(frames): at least that many frames go by undrawn
int RenderDelay(ScriptCall& call) {
    RenderDevice::DelayFrames(call.Int(1));
    return call.Return();
}

// RenderIsRendering() -> whether this frame is drawn
int RenderIsRendering(ScriptCall& call) {
    call.KeepArguments();
    return call.Return(RenderDevice::IsRenderingEnabled() && RenderDevice::GetDelayFrames() <= 0);
}

// RenderLightmaps(on): off, meshes draw their base textures only
int RenderLightmaps(ScriptCall& call) {
    const bool on = call.Bool(1);
    if (PropertySet* preferences = GameEngine::GetPreferenceSet()) {
        preferences->Set(kBaseTextureOnly, !on);
        preferences->Set(kLightmapsOnly, false);
    }
    return call.Return();
}

// RenderGetQualityLevel() -> the anti-aliasing level in effect: 2^level samples of each pixel, 0 for none
int RenderGetQualityLevel(ScriptCall& call) {
    call.KeepArguments();
    return call.Return(RenderDevice::GetAntiAliasingLevel());
}

// RenderSetQualityLevel(level): the anti-aliasing that the device takes at the next present
int RenderSetQualityLevel(ScriptCall& call) {
    RenderDevice::SetAntiAliasingQuality(call.Int(1));
    return call.Return();
}

// ScreenShot(name): the next frame is written to that picture file instead of shown, a relative name in the
// game data's folder; the extension "bmp" (put on without one), "png", "jpg", "tga" or "dds" says the
// form. No name cancels the request
int ScreenShot(ScriptCall& call) {
    RenderDevice::SetScreenshotName(call.Has(1) ? call.Text(1) : String());
    return call.Return();
}

// RenderSetScreenSize(width, height): the size of the window and of the full screen, each side a pixel at
// least; anything else leaves them, and the preferences that keep them, as they are
int RenderSetScreenSize(ScriptCall& call) {
    const bool sized = call.IsNumber(1) && call.IsNumber(2);
    const Vector2 size{float(sized ? call.Int(1) : 0), float(sized ? call.Int(2) : 0)};
    if (GameWindow::GetCurrent() && size.x >= 1.0f && size.y >= 1.0f) {
        RenderDevice::SetWindowSize(size);
        RenderDevice::SetFullscreenSize(size);
    }
    return call.Return();
}

// TestResolution(width, height) -> whether the display has that mode
int TestResolution(ScriptCall& call) {
    const int width = call.Int(1), height = call.Int(2);
    return call.Return(GameWindow::GetCurrent() != nullptr && RenderDevice::HasDisplayMode(width, height));
}

// RenderGetDisplayResolutions() -> a table of {x, y} sizes, each once; nothing when there are none
int RenderGetDisplayResolutions(ScriptCall& call) {
    call.KeepArguments();
    DCArray<Vector2> modes;
    RenderDevice::GetDisplayModes(modes);
    call.BeginResults();
    if (modes.IsEmpty()) return call.GetResultCount();
    lua_State* state = call.GetState();
    lua_newtable(state);
    for (int i = 0; i < modes.GetSize(); ++i) {
        call.Push(modes[i]);
        lua_rawseti(state, -2, i + 1);
    }
    return call.GetResultCount();
}

// RenderGetQualityLevels() -> the quality indexes that the device offers, t[k] = k
int RenderGetQualityLevels(ScriptCall& call) {
    call.KeepArguments();
    call.BeginResults();
    lua_State* state = call.GetState();
    lua_newtable(state);
    constexpr int kTiers = 3;
    for (int k = 1; k <= 3 * kTiers; ++k) {
        lua_pushnumber(state, k);
        lua_rawseti(state, -2, k);
    }
    return call.GetResultCount();
}

// RenderGetCurQualityLevel() -> the quality, from 1 to 9
int RenderGetCurQualityLevel(ScriptCall& call) {
    call.KeepArguments();
    int level = 0, subLevel = 0;
    GetCurQualityLevel(level, subLevel);
    return call.Return(QualityIndex(level, subLevel));
}

// RenderSetCurQualityLevel(quality): a quality from 1 to 9 that the machine can give
int RenderSetCurQualityLevel(ScriptCall& call) {
    const int index = call.Int(1);
    if (index >= 1 && index <= 9) {
        const int level = (index - 1) / 3 + 1, subLevel = 3 - ((index - 1) % 3 + 1);
        if (IsQualityLevelAvailable(level, subLevel)) (void)SetCurQualityLevel(level, subLevel);
    }
    return call.Return();
}

// RenderSetAgentSelectableAE(agent, selectable): only an agent that already has an after-effect object
int RenderSetAgentSelectableAE(ScriptCall& call) {
    Agent* agent = LuaToAgent(call.GetState(), 1);
    const bool selectable = call.Bool(2);
    if (AfterEffect* marker =
            agent && agent->GetNode() ? agent->GetNode()->GetObject<AfterEffect>() : nullptr)
        marker->mSelectable = selectable;
    return call.Return();
}

// RenderSetSelectDimAmountAE(amount): how far the after effect dims what is not selected
int RenderSetSelectDimAmountAE(ScriptCall& call) {
    AfterEffects::SetDimAmount(call.Number(1));
    return call.Return();
}

int RenderForce_16_by_9_AspectRatio(ScriptCall& call) {
    RenderDevice::SetLetterbox(call.Bool(1));
    return call.Return();
}

ScriptFunctionEntry gFunctions[] = {
    {"Render", Bind<Render>},
    {"RenderReset", Bind<RenderReset>},
    {"RenderSetRebootTexture", Bind<RenderSetRebootTexture>},
    {"RenderFullscreenTexture", Bind<RenderFullscreenTexture>},
    {"RenderEnable", Bind<RenderEnable>},
    {"RenderDelay", Bind<RenderDelay>},
    {"RenderIsRendering", Bind<RenderIsRendering>},
    {"RenderLightmaps", Bind<RenderLightmaps>},
    {"RenderGetQualityLevel", Bind<RenderGetQualityLevel>},
    {"RenderSetQualityLevel", Bind<RenderSetQualityLevel>},
    {"ScreenShot", Bind<ScreenShot>},
    {"RenderSetScreenSize", Bind<RenderSetScreenSize>},
    {"TestResolution", Bind<TestResolution>},
    {"RenderGetDisplayResolutions", Bind<RenderGetDisplayResolutions>},
    {"RenderGetQualityLevels", Bind<RenderGetQualityLevels>},
    {"RenderGetCurQualityLevel", Bind<RenderGetCurQualityLevel>},
    {"RenderSetCurQualityLevel", Bind<RenderSetCurQualityLevel>},
    {"RenderSetAgentSelectableAE", Bind<RenderSetAgentSelectableAE>},
    {"RenderSetSelectDimAmountAE", Bind<RenderSetSelectDimAmountAE>},
    {"RenderForce_16_by_9_AspectRatio", Bind<RenderForce_16_by_9_AspectRatio>},
};

}  // namespace

ScriptFunctionGroup gLuaRender{"LuaRender", gFunctions};

}  // namespace kestrune
