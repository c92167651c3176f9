// A small deterministic automaton over tokens. A classifier sorts each token into a class, which the current
// state's transitions follow; entering a state runs its action with the raw token. Unknown classes leave the
// state as it is.

#pragma once

#include <map>

#include "core/string.h"

namespace kestrune {

template <class Token>
class DFA {
public:
    using Action = void (*)(const Token& token, void* userData);
    using Classifier = void (*)(const Token& token, String& tokenClass, void* userData);

    struct State {
        std::map<String, String> mTransitions;
        String mName;
        bool mbAccepting = false;
        Action mpAction = nullptr;
    };

    // A state of that name stays as it is.
    State& AddState(const String& name, bool accepting, Action action) {
        const auto [found, added] = mStates.try_emplace(name);
        if (added) found->second = State{{}, name, accepting, action};
        return found->second;
    }
    // An existing transition for the class is replaced. False when the state is missing.
    bool AddTransition(const String& from, const String& tokenClass, const String& to) {
        State* state = FindState(from);
        if (!state) return false;
        state->mTransitions[tokenClass] = to;
        return true;
    }
    [[nodiscard]] State* FindState(const String& name) {
        const auto found = mStates.find(name);
        return found == mStates.end() ? nullptr : &found->second;
    }
    void SetStartState(const String& name) { mStartState = name; }
    void SetClassifier(Classifier classifier) { mpClassifier = classifier; }
    void SetUserData(void* userData) { mpUserData = userData; }

    void Reset() {
        mCurrentState = mStartState;
        const State* start = FindState(mStartState);
        mbAccepting = start && start->mbAccepting;
    }

    // False when the token's class leads nowhere from the current state.
    bool ProcessToken(const Token& token) {
        const State* current = FindState(mCurrentState);
        if (!current) return false;
        String tokenClass = token;
        if (mpClassifier) mpClassifier(token, tokenClass, mpUserData);
        const auto transition = current->mTransitions.find(tokenClass);
        if (transition == current->mTransitions.end()) return false;
        State* next = FindState(transition->second);
        if (!next) return false;
        mCurrentState = next->mName;
        mbAccepting = next->mbAccepting;
        if (next->mpAction) next->mpAction(token, mpUserData);
        return true;
    }

    [[nodiscard]] bool IsAccepting() const { return mbAccepting; }
    [[nodiscard]] const String& GetCurrentState() const { return mCurrentState; }

private:
    std::map<String, State> mStates;
    String mCurrentState;
    String mStartState;
    bool mbAccepting = false;
    void* mpUserData = nullptr;
    Classifier mpClassifier = nullptr;
};

}  // namespace kestrune
