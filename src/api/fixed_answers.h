// Script functions of services that this platform does not have: they read their arguments, which cannot
// fail for numbers, texts and booleans, and give the same answer every time.

#pragma once

#include "script/script_call.h"

namespace kestrune::FixedAnswer {

template <auto Answer>
int Returns(ScriptCall& call) {
    return call.Return(Answer);
}

inline int Nothing(ScriptCall& call) {
    return call.Return();
}

inline int NilValue(ScriptCall& call) {
    return call.Return(Nil{});
}

inline int EmptyText(ScriptCall& call) {
    return call.Return("");
}

// The arguments come back as the results.
inline int KeepsArguments(ScriptCall& call) {
    call.KeepArguments();
    return call.Return();
}

}  // namespace kestrune::FixedAnswer
