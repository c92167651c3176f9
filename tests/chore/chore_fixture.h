// The chore layer over a scene with three plain agents, "A", "B" and "C", whose class has the float key
// "Mood".

#pragma once

#include "anim/keyframed_value.h"
#include "audio/sound_data.h"
#include "chore/chore.h"
#include "chore/chore_inst.h"
#include "language/language_database.h"
#include "render/render_property_types.h"
#include "scene/animation_manager.h"
#include "support/scene_fixture.h"

namespace kestrune {

class ChoreFixture : public SceneFixture {
protected:
    ChoreFixture() {
        RegisterRenderTypes();
        RegisterLanguageTypes();
        RegisterAudioTypes();
        RegisterChoreTypes();
        mhClass = CacheNew<PropertySet>("actor.prop");
        mhClass.GetObject()->Set(kMoodKey, 0.0f);
        mScene = &MakeScene("room.scene");
        mScene->Activate();
        for (const char* name : {"A", "B", "C"}) mScene->CreateAgent(name, mhClass, {}, {}, true);
    }

    ~ChoreFixture() override {
        PlaybackController::CompleteAll();
        PlaybackController::DeleteUnreferenced();
    }

    static Agent& AgentNamed(std::string_view name) { return *Agent::FindAgent(name); }
    static float MoodOf(std::string_view name) { return AgentNamed(name).GetProps()->Get<float>(kMoodKey); }

    Chore& MakeChore(std::string_view name, float length) {
        mhChore = CacheNew<Chore>(name);
        Chore& chore = *mhChore.GetObject();
        chore.mName = String(name);
        chore.mLength = length;
        return chore;
    }

    // Keys the agent's "Mood" in its agent resource: `from` at 0 and `to` at `at`.
    static KeyframedValue<float>& KeyMood(Chore& chore, const String& agentName, float from, float to,
                                          float at) {
        ChoreAgent& agent = *chore.GetAgent(chore.AddAgent(agentName));
        ChoreResource& own = *agent.GetAgentResource(true);
        auto track = std::make_unique<KeyframedValue<float>>();
        track->mName = kMoodKey;
        track->SetKind(AnimationValueInterfaceBase::kProperty);
        track->AddFlags(AnimationValueInterfaceBase::kPropertyValue);
        track->SetValue(0.0f, from, eTangentKnot);
        track->SetValue(at, to, eTangentKnot);
        return static_cast<KeyframedValue<float>&>(own.mControlAnimation.AddValue(std::move(track)));
    }

    // A new controller that plays the chore at once.
    Ptr<PlaybackController> Play(Chore& chore, const Map<String, String>* names = nullptr,
                                 int priority = 100) {
        Ptr<PlaybackController> controller = new PlaybackController;
        chore.CreateInstance(priority, names, *controller);
        controller->Play();
        return controller;
    }

    // One engine frame of the steps that chores take part in.
    static void Frame(float dt) {
        PlaybackController::UpdateAll(dt, dt);
        ChoreInst::UpdateAll();
        AnimationManager::UpdateAll(AnimationManager::kFrameMask);
    }

    static constexpr Symbol kMoodKey{"Mood"};
    Handle<PropertySet> mhClass;
    Handle<Chore> mhChore;
    Scene* mScene = nullptr;
};

}  // namespace kestrune
