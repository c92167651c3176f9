// An agent's render object across loads. A load may run the loading call, whose script may remove the agent
// together with its objects; the object is then only compared, never read.

#pragma once

#include <cstdint>

#include "core/weak_ptr.h"
#include "scene/agent.h"
#include "scene/node.h"
#include "script/loading_call.h"

namespace kestrune {

template <class T>
class LoadWatch {
public:
    explicit LoadWatch(const T& object)
        : mpObject(&object), mAgent(object.GetAgent()), mCalls(LoadingCall::GetRunCount()) {}

    [[nodiscard]] bool HasCallRun() const { return LoadingCall::GetRunCount() != mCalls; }
    // Whether the object is still there: no call ran, or its agent's node still holds it.
    [[nodiscard]] bool IsObjectLeft() const {
        if (!HasCallRun()) return true;
        const Agent* agent = mAgent.Get();
        const Node* node = agent ? agent->GetNode() : nullptr;
        return node && node->GetObject<T>() == mpObject;
    }

private:
    const T* mpObject;
    WeakPtr<Agent> mAgent;
    std::uint64_t mCalls;
};

}  // namespace kestrune
