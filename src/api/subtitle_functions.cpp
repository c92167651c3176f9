// The group "LuaSubtitle": the callbacks through which scripts hear of subtitles, the line, timing and
// display agent of a subtitle by its id, and the advance of the subtitle nearest to its end. An id that names
// no subtitle answers the empty text, 0 or nil, and changes nothing. A callback is the function that the
// global of its name holds as it is set: one defined later is never called.

#include "acting/actor_agent_mapper.h"
#include "anim/playback_controller.h"
#include "api/scene_arguments.h"
#include "api/script_groups.h"
#include "engine/preferences.h"
#include "language/subtitle.h"
#include "render/text/text_render_object.h"
#include "scene/agent.h"
#include "script/lua_function.h"
#include "script/script_call.h"

namespace kestrune {
namespace {

Subtitle* SubtitleArgument(ScriptCall& call) {
    return Subtitle::FindByID(call.Int(1));
}

// The line of the subtitle of argument 1, loaded on demand; null without one.
const LanguageResource* LineArgument(ScriptCall& call) {
    const Subtitle* subtitle = SubtitleArgument(call);
    return subtitle ? subtitle->GetLanguageResource().GetObject() : nullptr;
}

// Keeps only the script function of that name in the list; an empty name or one that names no function
// gives a callback that does nothing.
template <CallbackList& (*kList)()>
int SetCallback(ScriptCall& call) {
    const String name = call.Text(1);
    call.Return();
    CallbackList& list = kList();
    list.Clear();
    list.Add(std::make_unique<LUAFunction>(name));
    return 0;
}

// SubtitleGetDlgInstanceID(id) -> the dialog instance that spoke it, or nil outside a dialog
int SubtitleGetDlgInstanceID(ScriptCall& call) {
    const Subtitle* subtitle = SubtitleArgument(call);
    if (!subtitle || subtitle->GetDialogInstanceID() == Subtitle::kNoDialogInstance)
        return call.Return(Nil{});
    return call.Return(subtitle->GetDialogInstanceID());
}

// SubtitleGetPrefix(id) -> the speaker's name of the line
int SubtitleGetPrefix(ScriptCall& call) {
    const LanguageResource* line = LineArgument(call);
    return call.Return(line ? line->GetPrefix() : String());
}

// SubtitleGetText(id) -> the line's text, without director's comments unless the preference keeps them
int SubtitleGetText(ScriptCall& call) {
    const LanguageResource* line = LineArgument(call);
    String text = line ? line->GetText() : String();
    if (GameEngine::GetStripDirectorsComments()) text.StripBracketedText();
    return call.Return(text);
}

// SubtitleGetTextComments(id) -> the line's bracketed comments, joined with ", "
int SubtitleGetTextComments(ScriptCall& call) {
    const LanguageResource* line = LineArgument(call);
    String comments;
    if (line) {
        for (const String::Section& section : line->mText.ExtractBetween(kOpenBracket, kCloseBracket)) {
            if (!comments.empty()) comments += ", ";
            comments += section.mText;
        }
    }
    return call.Return(comments);
}

// SubtitleGetAgentName(id) -> the agent that plays the line's speaker, through the game's actor map
int SubtitleGetAgentName(ScriptCall& call) {
    const LanguageResource* line = LineArgument(call);
    return call.Return(line ? ActorAgentMapper::ActorToAgent(line->GetPrefix()) : String());
}

// SubtitleGetLength(id) -> seconds
int SubtitleGetLength(ScriptCall& call) {
    const Subtitle* subtitle = SubtitleArgument(call);
    const PlaybackController* controller = subtitle ? subtitle->GetController().Get() : nullptr;
    return call.Return(controller ? controller->mLength : 0.0f);
}

// SubtitleGetContribution(id) -> the effective contribution of its controller
int SubtitleGetContribution(ScriptCall& call) {
    const Subtitle* subtitle = SubtitleArgument(call);
    const PlaybackController* controller = subtitle ? subtitle->GetController().Get() : nullptr;
    return call.Return(controller ? controller->GetContribution() : 0.0f);
}

// SubtitleAdvanceToEnd(id): it finishes at its next update
int SubtitleAdvanceToEnd(ScriptCall& call) {
    Subtitle* subtitle = SubtitleArgument(call);
    call.Return();
    if (subtitle) subtitle->AdvanceToEnd();
    return 0;
}

// AdvanceActiveSubtitles(): of the subtitles on show, the one nearest to its end finishes at its next update;
// what it is given is dropped
int AdvanceActiveSubtitles(ScriptCall& call) {
    call.Return();
    Subtitle::AdvanceActive();
    return 0;
}

// SubtitleBindDisplayAgent(id, agent): the agent's text shows the subtitle from now on
int SubtitleBindDisplayAgent(ScriptCall& call) {
    Subtitle* subtitle = SubtitleArgument(call);
    Agent* agent = LuaToAgent(call.GetState(), 2);
    call.Return();
    if (subtitle && agent) subtitle->BindDisplayAgent(*agent);
    return 0;
}

// SubtitleUnbindDisplayAgent(id, agent): the agent's text lets go of whatever controller paces it; the
// subtitle keeps the agent as its display agent
int SubtitleUnbindDisplayAgent(ScriptCall& call) {
    const Subtitle* subtitle = SubtitleArgument(call);
    const Agent* agent = LuaToAgent(call.GetState(), 2);
    call.Return();
    if (!subtitle || !agent || !agent->GetNode()) return 0;
    if (RenderObject_Text* text = agent->GetNode()->GetObject<RenderObject_Text>())
        text->SetPlaybackController(nullptr);
    return 0;
}

ScriptFunctionEntry gFunctions[] = {
    // SubtitleSetBeginSequenceCallback(function): the function of that name, alone, is called as a run of
    // subtitles begins
    {"SubtitleSetBeginSequenceCallback", Bind<SetCallback<Subtitle::GetBeginSequenceCallbacks>>},
    // SubtitleSetEndSequenceCallback(function): the function of that name, alone, is called as a run of
    // subtitles ends
    {"SubtitleSetEndSequenceCallback", Bind<SetCallback<Subtitle::GetEndSequenceCallbacks>>},
    // SubtitleSetCreateCallback(function): the function of that name, alone, is called as a subtitle is made
    {"SubtitleSetCreateCallback", Bind<SetCallback<Subtitle::GetCreateCallbacks>>},
    // SubtitleSetDestroyCallback(function): the function of that name, alone, is called as a subtitle goes
    {"SubtitleSetDestroyCallback", Bind<SetCallback<Subtitle::GetDestroyCallbacks>>},
    {"SubtitleGetPrefix", Bind<SubtitleGetPrefix>},
    {"SubtitleGetTextComments", Bind<SubtitleGetTextComments>},
    {"SubtitleGetText", Bind<SubtitleGetText>},
    {"SubtitleBindDisplayAgent", Bind<SubtitleBindDisplayAgent>},
    {"SubtitleUnbindDisplayAgent", Bind<SubtitleUnbindDisplayAgent>},
    {"SubtitleGetDlgInstanceID", Bind<SubtitleGetDlgInstanceID>},
    {"SubtitleAdvanceToEnd", Bind<SubtitleAdvanceToEnd>},
    {"AdvanceActiveSubtitles", Bind<AdvanceActiveSubtitles>},
    {"SubtitleGetContribution", Bind<SubtitleGetContribution>},
    {"SubtitleGetLength", Bind<SubtitleGetLength>},
    {"SubtitleGetAgentName", Bind<SubtitleGetAgentName>},
};

}  // namespace

ScriptFunctionGroup gLuaSubtitle{"LuaSubtitle", gFunctions};

}  // namespace kestrune
