// The group "LuaText": an agent's text through its keys, and its pages, lines and measures through its text
// object. Keys are set in the agent's own set and read with its parents'. The text object takes a change of
// the keys between the steps of the frame, so the pages, lines and measures of a text just set are those of
// the text before it until then. Without an agent, getters answer nil and measures 0.

#include <cmath>
#include <type_traits>

#include "anim/playback_controller.h"
#include "api/scene_arguments.h"
#include "api/script_groups.h"
#include "render/text/text_render_object.h"
#include "scene/agent.h"
#include "script/conversion.h"
#include "script/lua.h"
#include "script/script_manager.h"

namespace kestrune {
namespace {

Agent* AgentArgument(ScriptCall& call) {
    return LuaToAgent(call.GetState(), 1);
}

RenderObject_Text* TextOf(const Agent* agent) {
    return agent && agent->GetNode() ? agent->GetNode()->GetObject<RenderObject_Text>() : nullptr;
}

// The agent's text object once its font has loaded, which `held` then keeps, for a layout or a measure: the
// load may run the loading call, whose script may remove the agent with its text object, so the object is
// found again after.
RenderObject_Text* LoadedTextArgument(ScriptCall& call, HandleLock<Font>& held) {
    const RenderObject_Text* loading = TextOf(AgentArgument(call));
    held = loading ? loading->mhFont : Handle<Font>();
    (void)held.GetObject();
    return TextOf(AgentArgument(call));
}

template <class T, const Symbol& kKey>
int GetKey(ScriptCall& call) {
    const Agent* agent = AgentArgument(call);
    const PropertySet* props = agent ? agent->GetProps() : nullptr;
    const std::optional<T> value = props ? props->GetKeyValue<T>(kKey) : std::nullopt;
    return value ? call.Return(*value) : call.Return(Nil{});
}

// Argument 2 as the key's type: a text, a flag, a number, or a colour table, which is black when the
// argument is none.
template <class T>
T ValueArgument(ScriptCall& call) {
    if constexpr (std::is_same_v<T, String>) {
        return call.Text(2);
    } else if constexpr (std::is_same_v<T, bool>) {
        return call.Bool(2);
    } else if constexpr (std::is_same_v<T, float>) {
        return call.Number(2);
    } else {
        Color color{0, 0, 0, 1};
        LuaToColor(call.GetState(), 2, color);
        return color;
    }
}

template <class T>
void SetKey(ScriptCall& call, Symbol key, const T& value) {
    const Agent* agent = AgentArgument(call);
    if (PropertySet* props = agent ? agent->GetProps() : nullptr) props->Set(key, value);
}

template <class T, const Symbol& kKey>
int SetValue(ScriptCall& call) {
    const T value = ValueArgument<T>(call);
    SetKey(call, kKey, value);
    return call.Return();
}

// TextRenderEmptyChars(on): characters of no width take part in layout and drawing
int TextRenderEmptyChars(ScriptCall& call) {
    RenderObject_Text::SetRenderEmptyChars(call.Bool(1));
    return call.Return();
}

// TextSetFont(agent, font): only a font that loads
int TextSetFont(ScriptCall& call) {
    const Handle<Font> font = LuaToHandle<Font>(call.GetState(), 2, kDefaultExtensionMarker);
    if (font.GetObject()) SetKey(call, kTextFontKey, font);
    return call.Return();
}

// TextGetNumPages(agent) -> the page count, laid out first when needed
int TextGetNumPages(ScriptCall& call) {
    HandleLock<Font> held;
    RenderObject_Text* text = LoadedTextArgument(call, held);
    return text ? call.Return(text->GetNumPages()) : call.Return(Nil{});
}

// TextGetCurPage(agent) -> the page shown, from 0
int TextGetCurPage(ScriptCall& call) {
    const RenderObject_Text* text = TextOf(AgentArgument(call));
    return text ? call.Return(text->GetCurrentPage()) : call.Return(Nil{});
}

// TextSetCurPage(agent, page): a page of the last layout, until the next one
int TextSetCurPage(ScriptCall& call) {
    RenderObject_Text* text = TextOf(AgentArgument(call));
    const int page = call.Int(2);
    if (text) text->SetCurrentPage(page);
    return call.Return();
}

// TextAdvancePage(agent) -> whether the text's controller moved on to the next page
int TextAdvancePage(ScriptCall& call) {
    HandleLock<Font> held;
    RenderObject_Text* text = LoadedTextArgument(call, held);
    if (!text) return call.Return(false);
    text->SetCurrentPage(text->GetPageAtPlayback());
    return call.Return(text->AdvancePage());
}

// TextGetHeight(agent, text = its own) -> the height of the text; the measure behind it is (lines - 2)
// lines, which scripts see without its sign
int TextGetHeight(ScriptCall& call) {
    // Read first: a text given as a number becomes one, which may run a finalizer of the script's that
    // removes the agent.
    const String other = call.Text(2);
    HandleLock<Font> held;
    RenderObject_Text* text = LoadedTextArgument(call, held);
    if (!text) return call.Return(0.0f);
    return call.Return(std::abs(other.empty() ? text->GetTextHeight() : text->MeasureHeight(other)));
}

// TextGetWidth(agent, text = its own) -> the width of the first line
int TextGetWidth(ScriptCall& call) {
    // Read first: a text given as a number becomes one, which may run a finalizer of the script's that
    // removes the agent.
    const String other = call.Text(2);
    HandleLock<Font> held;
    RenderObject_Text* text = LoadedTextArgument(call, held);
    if (!text) return call.Return(0.0f);
    return call.Return(std::abs(other.empty() ? text->GetTextWidth() : text->MeasureWidth(other)));
}

// TextGetNumLines(agent) -> the lines of the whole text, at least 1
int TextGetNumLines(ScriptCall& call) {
    HandleLock<Font> held;
    const RenderObject_Text* text = LoadedTextArgument(call, held);
    return call.Return(text ? text->GetNumLines() : 0);
}

// TextGetLineHeight(agent) -> the font's line height times the leading
int TextGetLineHeight(ScriptCall& call) {
    HandleLock<Font> held;
    const RenderObject_Text* text = LoadedTextArgument(call, held);
    return call.Return(text ? text->GetLineHeight() : 0.0f);
}

// TextCreatePlaybackController(agent) -> a controller of no length that paces the text, named after the
// agent
int TextCreatePlaybackController(ScriptCall& call) {
    const Agent* agent = AgentArgument(call);
    RenderObject_Text* text = TextOf(agent);
    if (!text) return call.Return(Nil{});
    const Ptr<PlaybackController> controller(new PlaybackController());
    controller->SetLength(0.0f);
    controller->SetName("ScriptTextPBC_" + agent->GetName());
    text->SetPlaybackController(controller.Get());
    return call.Return(ScriptManager::GetScriptObject(controller.Get(), FindType<PlaybackController>()));
}

ScriptFunctionEntry gFunctions[] = {
    {"TextRenderEmptyChars", Bind<TextRenderEmptyChars>},
    // TextGet(agent) -> the text it shows, or nil
    {"TextGet", Bind<GetKey<String, kTextStringKey>>},
    // TextSet(agent, text)
    {"TextSet", Bind<SetValue<String, kTextStringKey>>},
    // TextEnableBackground(agent, on): a box of the background colour behind the text
    {"TextEnableBackground", Bind<SetValue<bool, kTextBackgroundKey>>},
    // TextGetBackgroundColor(agent) -> the colour behind the text, or nil
    {"TextGetBackgroundColor", Bind<GetKey<Color, kTextBackgroundColorKey>>},
    // TextSetBackgroundColor(agent, colour)
    {"TextSetBackgroundColor", Bind<SetValue<Color, kTextBackgroundColorKey>>},
    // TextSetColor(agent, colour)
    {"TextSetColor", Bind<SetValue<Color, kTextColorKey>>},
    // TextSetKerning(agent, spacing): the room added between letters
    {"TextSetKerning", Bind<SetValue<float, kTextKerningKey>>},
    // TextGetMinWidth(agent) -> the narrowest that the text's box may be, in the units of TextSetWidth, or
    // nil
    {"TextGetMinWidth", Bind<GetKey<float, kTextMinWidthKey>>},
    // TextSetMinWidth(agent, width), in the units of TextSetWidth
    {"TextSetMinWidth", Bind<SetValue<float, kTextMinWidthKey>>},
    // TextSetScale(agent, scale)
    {"TextSetScale", Bind<SetValue<float, kTextScaleKey>>},
    // TextSetWidth(agent, width): the width at which lines wrap, in hundreds of the units that TextGetWidth
    // answers; 0.1 or less wraps nothing
    {"TextSetWidth", Bind<SetValue<float, kTextWidthKey>>},
    {"TextSetFont", Bind<TextSetFont>},
    {"TextGetNumPages", Bind<TextGetNumPages>},
    {"TextGetCurPage", Bind<TextGetCurPage>},
    {"TextSetCurPage", Bind<TextSetCurPage>},
    {"TextAdvancePage", Bind<TextAdvancePage>},
    {"TextGetHeight", Bind<TextGetHeight>},
    {"TextGetWidth", Bind<TextGetWidth>},
    {"TextGetNumLines", Bind<TextGetNumLines>},
    {"TextGetLineHeight", Bind<TextGetLineHeight>},
    {"TextCreatePlaybackController", Bind<TextCreatePlaybackController>},
};

}  // namespace

ScriptFunctionGroup gLuaText{"LuaText", gFunctions};

}  // namespace kestrune
