// The classes that files and scripts hold handles to. They are only declared here, so that a handle to any of
// them can be stored and described below the layer that defines it.

#pragma once

#include "meta/declare.h"

#define KESTRUNE_RESOURCE_CLASSES(X) \
    X(ActorAgentMapper)              \
    X(Animation)                     \
    X(AnimOrChore)                   \
    X(AudioData)                     \
    X(Chore)                         \
    X(D3DMesh)                       \
    X(DialogResource)                \
    X(Font)                          \
    X(InputMapper)                   \
    X(K3Texture)                     \
    X(LanguageDatabase)              \
    X(LanguageResource)              \
    X(PhonemeTable)                  \
    X(PropertySet)                   \
    X(Rule)                          \
    X(Rules)                         \
    X(SaveGame)                      \
    X(Scene)                         \
    X(Skeleton)                      \
    X(SoundData)                     \
    X(StyleGuide)                    \
    X(StyleGuideRef)                 \
    X(VoiceData)                     \
    X(WalkBoxes)

namespace kestrune {

// Apart from TypeName, so that each class's own header says KESTRUNE_REFLECT like any other.
template <class T>
inline constexpr std::string_view kResourceClassName;

#define KESTRUNE_DECLARE(name) \
    class name;                \
    template <>                \
    inline constexpr std::string_view kResourceClassName<name> = "class " #name;
KESTRUNE_RESOURCE_CLASSES(KESTRUNE_DECLARE)
#undef KESTRUNE_DECLARE

//     ForEachResourceClass([]<class T>(TypeTag<T>) { RegisterTypes<Handle<T>>(); });
template <class Visitor>
void ForEachResourceClass(Visitor visit) {
#define KESTRUNE_VISIT(name) visit(TypeTag<name>{});
    KESTRUNE_RESOURCE_CLASSES(KESTRUNE_VISIT)
#undef KESTRUNE_VISIT
}

}  // namespace kestrune
