// The acting commands that authors write into lines and chores: a look at someone, a switch to a mood (a
// palette class of the actor's style guide), a stop, a pause or a silent line. Parsing one gives a context:
// the actor, what kind of command it is, what it is about, and its arguments ("natlangmod", "palclass",
// "looktarget", "pausetime", "linelength").

#pragma once

#include "chore/chore.h"
#include "core/dfa.h"
#include "meta/containers/map.h"

namespace kestrune {

struct Chore::ActingCommandSequence {
    struct Context {
        enum Target : int { eActing = 0, eLooking = 1, eBoth = 3 };
        enum Type : int { eStart = 0, eStop = 1, ePause = 2, eSilentLine = 3 };

        // Only this many characters of a command are read.
        static constexpr std::size_t kMaxCommandLength = 511;

        Context() = default;
        Context(const String& text, const String& actor) { Parse(text, actor); }

        // Words that fit nowhere wait for the next word, which may complete a name of two words; otherwise
        // they are ignored. The answer is whether the command is complete.
        bool Parse(const String& text, const String& actor);

        // False, and the output untouched, for a missing key.
        bool GetStringArgument(const String& key, String& out) const;
        // Decimal numbers only, whatever the locale: the longest numeric beginning of the text.
        bool GetFloatArgument(const String& key, float& out) const;
        bool GetIntArgument(const String& key, int& out) const;
        // Whether a stop ends this start, or this stop ends the other start.
        [[nodiscard]] bool Matches(const Context& other) const;
        // Every argument of this one is in the other, with the same text.
        [[nodiscard]] bool ArgumentsContainedIn(const Context& other) const;

        Map<String, String> mArguments;
        String mActor;
        int mCommandTarget = eBoth;
        int mCommandType = eStart;
        bool mbValid = false;
        // Where the command came from: the line's resource, the block record, its place in the spoken text
        // (0 to 1) and its chore time.
        ChoreResource* mpResource = nullptr;
        int mRecordIndex = 0;
        float mLinePosition = 0.0f;
        float mTime = 0.0f;
    };

    // After every context of the same time.
    Context& InsertByTime(const Context& context);
    // The contexts that match each given condition; the actor ignoring case.
    void FindContexts(ActingCommandSequence& out, const int* target, const int* type,
                      const String* actor) const;
    // A bare stop takes the target of the nearest earlier command that it ends.
    void ResolveStopScopes();

    std::vector<Context> mContexts;
};

// Never written: a context lives while a chore is generated.
KESTRUNE_REFLECT_OPAQUE(struct, Chore::ActingCommandSequence::Context);
KESTRUNE_REFLECT_OPAQUE(class, Chore::ActingCommandSequence);

// A state of the automaton that parses acting commands, under the name that descriptions give it.
[[maybe_unused]] inline void Describe(TypeBuilder<DFA<String>::State>&) {}
constexpr std::string_view TypeName(TypeTag<DFA<String>::State>) {
    return "class DFA<class String>::State<class String>";
}

// The length in seconds that the first valid silent-line command of a line's text gives ("{s 2}"), or 0.
float SilentLineLength(const String& text, const String& actor);

// The longest decimal number at the text's beginning; false when there is none.
bool ReadDecimalPrefix(std::string_view text, float& out);

}  // namespace kestrune
