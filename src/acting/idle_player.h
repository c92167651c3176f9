// Starts an idle on an agent: an animation or a chore, looping under a controller of its own that fades in.
// Chores live above this layer, which plays them through the starter that the engine's start-up installs.

#pragma once

#include "anim/anim_or_chore.h"
#include "anim/playback_controller.h"
#include "meta/containers/map.h"

namespace kestrune::IdlePlayer {

using ChoreStarter = void (*)(Chore& chore, int priority, const Map<String, String>& agentNames,
                              PlaybackController& controller);
void SetChoreStarter(ChoreStarter starter);

// Null when neither the animation nor the chore can be had, or when an animation's agent is missing, which
// the console hears of under the caller's name. A chore's actors "default", in three spellings, play the
// agent. The controller keeps the resource locked while it lives.
Ptr<PlaybackController> Play(const AnimOrChore& idle, int priority, const String& agentName,
                             const HandleBase& resource, float fadeInTime, std::string_view caller);

}  // namespace kestrune::IdlePlayer
