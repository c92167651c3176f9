#include "acting/style.h"

#include "acting/idle_player.h"
#include "acting/palette_class_status.h"
#include "acting/style_guide.h"
#include "anim/animated_value.h"
#include "core/console.h"
#include "engine/engine_state.h"
#include "scene/agent.h"
#include "scene/node.h"

namespace kestrune {
namespace {

constexpr Symbol kBaseIdleTransitionTime{"Style Base Idle Transition Time"};
constexpr std::string_view kWhitespace = " \t\r\n";

bool gPersistent = false;
Style::OwnerKeySource gOwnerKeySource = nullptr;

float BaseIdleFadeTime(float fallback) {
    const PropertySet* preferences = GameEngine::GetPreferenceSet();
    return preferences ? preferences->Get<float>(kBaseIdleTransitionTime, fallback) : fallback;
}

}  // namespace

StyleIdleName StyleIdleName::Parse(const String& value) {
    const std::size_t open = value.find('(');
    const std::size_t close = value.find(')');
    if (open == String::npos || close == String::npos) return {value, {}};
    StyleIdleName name;
    if (close > open) name.mGroup = value.substr(open + 1, close - open - 1);
    // Each "(" and the first ")" after it go with what lies between; from a "(" that none follows on, the
    // rest stays.
    String text;
    for (std::size_t at = 0; at < value.size();) {
        const std::size_t from = value.find('(', at);
        const std::size_t to = from == String::npos ? String::npos : value.find(')', from);
        if (to == String::npos) {
            text.append(value, at);
            break;
        }
        text.append(value, at, from - at);
        at = to + 1;
    }
    const std::size_t first = text.find_first_not_of(kWhitespace);
    const std::size_t last = text.find_last_not_of(kWhitespace);
    name.mClass = first == String::npos ? String() : String(text.substr(first, last - first + 1));
    return name;
}

Style::Style(Agent& agent) : mpAgent(&agent) {
    if (PropertySet* props = agent.GetProps()) mpProps = *props;
}

Style::Style(const Style& other)
    : mpAgent(other.mpAgent),
      mpProps(other.mpProps),
      mpStyleIdleController(other.mpStyleIdleController),
      mpStyleGuideController(other.mpStyleGuideController),
      mpBaseIdleController(other.mpBaseIdleController),
      mStyleGuideName(other.mStyleGuideName),
      mbCopy(true) {}

Style::~Style() {
    if (mbCopy) return;
    if (mpStyleIdleController) RemoveAnimatedValue(*mpStyleIdleController);
    if (mpStyleGuideController) RemoveAnimatedValue(*mpStyleGuideController);
    if (PropertySet* props = GetProps()) props->RemoveAllCallbacks(this);
    mpBaseIdleController = nullptr;
}

void Style::SetupAgent(Agent& agent, const Handle<PropertySet>& module) {
    PropertySet* props = agent.GetProps();
    if (!props || !module.GetObject() || !props->IsMyParent(module) || !agent.GetNode()) return;
    auto style = std::make_unique<Style>(agent);
    props->AddKeyCallback(kStyleIdlesOnKey, MakeCallback(style.get(), &Style::OnStyleIdlesOnChanged));
    if (gPersistent) {
        style->AttachIdleCallback();
        style->AttachGuideCallback();
        for (const Symbol key : kUserIdleKeys)
            props->AddKeyCallback(key, MakeCallback(style.get(), &Style::OnUserIdleChanged));
    }
    agent.GetNode()->AddObject(std::move(style));
}

void Style::FillDefaults(PropertySet& module) {
    module.Set(kStyleIdlesOnKey, false);
    module.Set(kStyleIdleKey, String());
    module.Set(kStyleGuideKey, String());
    module.Set(kStyleBaseIdleKey, AnimOrChore());
    for (const Symbol key : kUserIdleKeys) module.Set(key, String());
}

void Style::UsePersistentBehavior() {
    gPersistent = true;
}

bool Style::IsPersistent() {
    return gPersistent;
}

void Style::Shutdown() {
    gPersistent = false;
}

PropertySet* Style::GetProps() const {
    return mpProps;
}

void Style::SetOwnerKeySource(OwnerKeySource source) {
    gOwnerKeySource = source;
}

int Style::GetOwnerKey() const {
    return gOwnerKeySource ? gOwnerKeySource() : -1;
}

void Style::AttachIdleCallback() {
    if (PropertySet* props = GetProps())
        props->AddKeyCallback(kStyleIdleKey, MakeCallback(this, &Style::OnStyleIdleChanged));
}

void Style::DetachIdleCallback() {
    if (PropertySet* props = GetProps())
        props->RemoveKeyCallback(kStyleIdleKey,
                                 Method1<Style, const String&>(this, &Style::OnStyleIdleChanged));
}

void Style::AttachGuideCallback() {
    if (PropertySet* props = GetProps())
        props->AddKeyCallback(kStyleGuideKey, MakeCallback(this, &Style::OnStyleGuideChanged));
}

void Style::DetachGuideCallback() {
    if (PropertySet* props = GetProps())
        props->RemoveKeyCallback(kStyleGuideKey,
                                 Method1<Style, const String&>(this, &Style::OnStyleGuideChanged));
}

void Style::OnStyleIdlesOnChanged(bool on) {
    if (on) {
        // The guide's load may run the loading call, whose script may remove the agent and this style with
        // it.
        const WeakPtr<Agent> alive = mpAgent;
        if (gPersistent) ReprocessIdle();
        if (alive.Get()) StartBaseIdle();
    } else {
        if (gPersistent) ResetPaletteClassStatus();
        StopBaseIdle();
    }
}

void Style::OnStyleGuideChanged(const String& value) {
    mStyleGuideName = value;
    if (gPersistent) ReprocessIdle();
}

void Style::ReprocessIdle() {
    if (const PropertySet* props = GetProps()) ProcessIdleVal(props->Get<String>(kStyleIdleKey));
}

String Style::ResolveIdleName(const String& value) const {
    const PropertySet* props = GetProps();
    const String* named = props && !value.empty() ? props->GetKeyValuePtr<String>(Symbol(value)) : nullptr;
    return named ? *named : value;
}

void Style::ProcessIdleVal(const String& value) {
    const PropertySet* props = GetProps();
    // The set outlasts the agent, whose objects may hear of its changes while they end.
    const Agent* agent = mpAgent.Get();
    if (!agent || !props || !props->Get<bool>(kStyleIdlesOnKey, false) || mStyleGuideName.empty()) return;
    const String agentName = agent->GetName();
    const String resolved = ResolveIdleName(value);
    const String extension = resolved.Extension();
    if (extension.IsEqualNoCase("chore") || extension.IsEqualNoCase("anm")) {
        AnimOrChore idle;
        idle.SetByName(resolved);
        ActingPaletteClass::PlayIdle(agentName, std::move(idle), GetOwnerKey());
        return;
    }
    const String guideFile = String(mStyleGuideName).append(".style");
    const HandleLock<StyleGuide> guide{Handle<StyleGuide>(guideFile)};
    // The load may run the loading call, whose script may remove the agent and this style with it.
    const WeakPtr<Agent> alive = mpAgent;
    const StyleGuide* loaded = guide.GetObject();
    if (!alive.Get()) return;
    if (!loaded) {
        Log("Style::ProcessIdleVal Error, unable to open style guide: {}\n", guideFile);
        return;
    }
    const StyleIdleName name = StyleIdleName::Parse(resolved);
    ActingPaletteClass* paletteClass = loaded->FindPaletteClassByName(name.mClass);
    int groupID = UID::InvalidID;
    if (paletteClass && !name.mGroup.empty()) {
        if (const ActingPaletteGroup* group = paletteClass->FindGroupByName(name.mGroup)) {
            groupID = group->miUniqueID;
        } else {
            Log("Warning, unable to find group: {} during mood transition\n", name.mGroup);
        }
    }
    ActingPaletteClass::PlayPaletteClassIdle(agentName, guide, paletteClass, groupID, GetOwnerKey());
}

void Style::StartBaseIdle() {
    const PropertySet* props = GetProps();
    const Agent* agent = mpAgent.Get();
    if (mpBaseIdleController || !props || !agent) return;
    const AnimOrChore* idle = props->GetKeyValuePtr<AnimOrChore>(kStyleBaseIdleKey);
    if (!idle) return;
    // The idle's load may run the loading call, whose script may remove the agent and this style with it.
    const WeakPtr<Agent> alive = mpAgent;
    Ptr<PlaybackController> controller = IdlePlayer::Play(*idle, kBaseIdlePriority, agent->GetName(), {},
                                                          BaseIdleFadeTime(0.5f), "Style::StartBaseIdle");
    if (alive.Get()) mpBaseIdleController = std::move(controller);
}

void Style::StopBaseIdle() {
    if (!mpBaseIdleController) return;
    mpBaseIdleController->FadeOut(BaseIdleFadeTime(1.5f));
    mpBaseIdleController = nullptr;
}

void Style::ResetPaletteClassStatus() {
    if (const Agent* agent = mpAgent.Get())
        ActingPaletteClass::PlayPaletteClassIdle(agent->GetName(), {}, nullptr, -1, -1);
}

bool Style::AddAnimatedValue(PlaybackController& controller, const AnimationValueInterfaceBase& value) {
    PropertySet* props = GetProps();
    if (!props) return true;
    const bool idle = value.mName == kStyleIdleKey;
    if (!idle && value.mName != kStyleGuideKey) return true;
    Ptr<PlaybackController>& held = idle ? mpStyleIdleController : mpStyleGuideController;
    if (held) {
        Log("Style::AddAnimatedValue Warning, > 1 chore with style {} animation attempted to play on agent: "
            "{}\n",
            idle ? "idle" : "guide", mpAgent.Get() ? mpAgent->GetName() : String());
        return false;
    }
    held = &controller;
    const Symbol key = idle ? kStyleIdleKey : kStyleGuideKey;
    if (!props->ExistKey(key)) props->Set(key, String());
    if (idle) props->Set(kStyleIdlesOnKey, true);
    if (!gPersistent) idle ? AttachIdleCallback() : AttachGuideCallback();
    return true;
}

void Style::RemoveAnimatedValue(PlaybackController& controller) {
    PropertySet* props = GetProps();
    if (mpStyleIdleController == &controller) {
        if (!gPersistent) DetachIdleCallback();
        ActingPaletteClass::PaletteClassStatus* status = nullptr;
        const bool current =
            mpAgent.Get() && ActingPaletteClass::GetCurrentStatus(mpAgent->GetName(), status);
        if (props && (!current || status->mOwnerKey == -1)) {
            props->Set(kStyleIdlesOnKey, false);
            if (!gPersistent) props->Set(kStyleIdleKey, String());
            if (current && !gPersistent) ResetPaletteClassStatus();
        }
        mpStyleIdleController = nullptr;
    }
    if (mpStyleGuideController == &controller) {
        if (!gPersistent) {
            DetachGuideCallback();
            if (props) props->Set(kStyleGuideKey, String());
        }
        mpStyleGuideController = nullptr;
    }
}

}  // namespace kestrune
