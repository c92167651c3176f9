#include "chore/acting_command.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "acting/actor_agent_mapper.h"
#include "acting/style_guide.h"
#include "acting/style_guide_mapper.h"
#include "anim/keyframed_value.h"
#include "core/dfa.h"
#include "language/language_database.h"
#include "scene/agent.h"

namespace kestrune {
namespace {

using Context = Chore::ActingCommandSequence::Context;

String Upper(const String& text) {
    String upper = text;
    upper.ToUpper();
    return upper;
}

Context& ContextOf(void* userData) {
    return *static_cast<Context*>(userData);
}

Handle<StyleGuide> ActorGuide(const Context& context) {
    return Handle<StyleGuide>(String(context.mActor).append(".style"));
}

// The mapper is asked only when the actor's own guide loads.
void OnPaletteClass(const String& token, void* userData) {
    Context& context = ContextOf(userData);
    context.mCommandTarget = Context::eActing;
    String name = token;
    const Handle<StyleGuide> own = ActorGuide(context);
    if (own.GetObject()) {
        const Handle<StyleGuide> replacement = StyleGuideMapper::MapStyleGuide(own);
        // Found again after the loads of the map and the replacement, whose loading call may read the guide
        // again.
        const StyleGuide* used = replacement.GetObject() ? replacement.GetObject() : own.GetObject();
        if (const ActingPaletteClass* found = used ? used->FindPaletteClassByName(token) : nullptr)
            name = found->mName;
    }
    context.mArguments["palclass"] = name;
}

void OnLookTarget(const String& token, void* userData) {
    ContextOf(userData).mArguments["looktarget"] = ActorAgentMapper::IsActor(token) ? Upper(token) : token;
}

// The mapper is asked at once, whether or not the actor's own guide loads.
bool IsPaletteClass(const String& token, const Context& context) {
    if (context.mActor.empty()) return false;
    const Handle<StyleGuide> own = ActorGuide(context);
    const Handle<StyleGuide> replacement = StyleGuideMapper::MapStyleGuide(own);
    const StyleGuide* used = replacement.GetObject() ? replacement.GetObject() : own.GetObject();
    return used && used->FindPaletteClassByName(token);
}

bool IsNumber(const String& token) {
    float value = 0.0f;
    if (!ReadDecimalPrefix(token, value)) return false;
    return std::fabs(value) > 1e-6f || token == "0" || token == ".0" || token == "0.0";
}

void Classify(const String& token, String& tokenClass, void* userData) {
    const Context& context = ContextOf(userData);
    const auto is = [&](std::initializer_list<std::string_view> words) {
        return std::ranges::any_of(words, [&](std::string_view word) { return token.IsEqualNoCase(word); });
    };
    if (ActorAgentMapper::IsActor(token)) {
        tokenClass = "actor";
    } else if (Agent::FindAgent(token)) {
        tokenClass = "agent";
    } else if (is({"look", "looking"})) {
        tokenClass = "look";
    } else if (is({"act", "acting"})) {
        tokenClass = "act";
    } else if (is({"stop"})) {
        tokenClass = "stop";
    } else if (is({"s"})) {
        tokenClass = "silent";
    } else if (is({"slightly", "very"})) {
        tokenClass = "natlangmod";
    } else if (is({"at", "towards", "in", "on"})) {
        tokenClass = "preposition";
    } else if (IsNumber(token)) {
        tokenClass = "float";
    } else if (IsPaletteClass(token, context)) {
        tokenClass = "palclass";
    } else {
        tokenClass = token;
    }
}

template <auto kField, int kValue>
void SetField(const String&, void* userData) {
    ContextOf(userData).*kField = kValue;
}

template <const char* kKey>
void SetArgument(const String& token, void* userData) {
    ContextOf(userData).mArguments[kKey] = token;
}

constexpr char kPauseTime[] = "pausetime";
constexpr char kLineLength[] = "linelength";

DFA<String>& GetActingCommandDFA() {
    static DFA<String>* dfa = [] {
        auto* built = new DFA<String>;
        using C = Context;
        built->AddState("START", false, nullptr);
        built->AddState("ACTOR", false,
                        [](const String& token, void* data) { ContextOf(data).mActor = Upper(token); });
        built->AddState("LOOK", false, SetField<&C::mCommandTarget, C::eLooking>);
        built->AddState("ACT", false, SetField<&C::mCommandTarget, C::eActing>);
        built->AddState("STOP", true, SetField<&C::mCommandType, C::eStop>);
        built->AddState("PAUSE", true, SetField<&C::mCommandType, C::ePause>);
        built->AddState("SILENT", true, SetField<&C::mCommandType, C::eSilentLine>);
        built->AddState("STOPLOOK", true, SetField<&C::mCommandTarget, C::eLooking>);
        built->AddState("STOPACT", true, SetField<&C::mCommandTarget, C::eActing>);
        built->AddState("LOOKPREPOSITION", false, nullptr);
        built->AddState("NATLANGMOD", false, [](const String& token, void* data) {
            ContextOf(data).mArguments["natlangmod"] = token.LowerCopy();
        });
        built->AddState("PALCLASS", true, OnPaletteClass);
        built->AddState("LOOKTARGET", true, OnLookTarget);
        built->AddState("MODPALCLASS", true, OnPaletteClass);
        built->AddState("PAUSETIME", true, SetArgument<kPauseTime>);
        built->AddState("IMMEDIATELY", true, [](const String&, void* data) {
            ContextOf(data).mCommandType = C::ePause;
            ContextOf(data).mArguments["pausetime"] = "0";
        });
        built->AddState("LINELENGTH", true, SetArgument<kLineLength>);

        const struct {
            const char* mFrom;
            std::initializer_list<std::pair<const char*, const char*>> mTo;
        } kTransitions[] = {
            {"START",
             {{"actor", "ACTOR"},
              {"look", "LOOK"},
              {"act", "ACT"},
              {"palclass", "PALCLASS"},
              {"stop", "STOP"},
              {"natlangmod", "NATLANGMOD"},
              {"pause", "PAUSE"},
              {"immediately", "IMMEDIATELY"},
              {"silent", "SILENT"}}},
            {"PAUSE", {{"float", "PAUSETIME"}}},
            {"SILENT", {{"float", "LINELENGTH"}}},
            {"ACTOR",
             {{"look", "LOOK"},
              {"act", "ACT"},
              {"palclass", "PALCLASS"},
              {"stop", "STOP"},
              {"natlangmod", "NATLANGMOD"}}},
            {"LOOK",
             {{"preposition", "LOOKPREPOSITION"},
              {"agent", "LOOKTARGET"},
              {"actor", "LOOKTARGET"},
              {"cam", "LOOKTARGET"}}},
            {"ACT", {{"natlangmod", "NATLANGMOD"}, {"palclass", "PALCLASS"}}},
            {"STOP",
             {{"look", "STOPLOOK"},
              {"act", "STOPACT"},
              {"palclass", "PALCLASS"},
              {"natlangmod", "NATLANGMOD"}}},
            {"STOPLOOK",
             {{"preposition", "LOOKPREPOSITION"},
              {"agent", "LOOKTARGET"},
              {"actor", "LOOKTARGET"},
              {"cam", "LOOKTARGET"}}},
            {"STOPACT", {{"natlangmod", "NATLANGMOD"}, {"palclass", "PALCLASS"}}},
            {"LOOKPREPOSITION", {{"agent", "LOOKTARGET"}, {"actor", "LOOKTARGET"}, {"cam", "LOOKTARGET"}}},
            {"NATLANGMOD", {{"palclass", "MODPALCLASS"}}},
        };
        for (const auto& [from, targets] : kTransitions) {
            for (const auto& [tokenClass, to] : targets) built->AddTransition(from, tokenClass, to);
        }
        built->SetStartState("START");
        built->SetClassifier(Classify);
        return built;
    }();
    return *dfa;
}

// A decimal number as strtol reads it into a long of an int's size, as ids and arguments are read: one past
// what an int holds stops at its bound, where the cut to an int named another number.
int ReadInt(const String& text) {
    const long number = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<int>(
        std::clamp<long>(number, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

bool ReadDecimalPrefix(std::string_view text, float& out) {
    std::size_t at = 0;
    const bool negative = !text.empty() && (text[0] == '-' || text[0] == '+');
    if (negative) ++at;
    if (at >= text.size() || (!std::isdigit(static_cast<unsigned char>(text[at])) && text[at] != '.'))
        return false;
    float value = 0.0f;
    const auto [end, error] =
        std::from_chars(text.data() + at, text.data() + text.size(), value, std::chars_format::general);
    if (error != std::errc() || end == text.data() + at) return false;
    out = text[0] == '-' ? -value : value;
    return true;
}

bool Context::Parse(const String& text, const String& actor) {
    mActor = actor;
    DFA<String>& dfa = GetActingCommandDFA();
    dfa.SetUserData(this);
    dfa.Reset();
    const std::string_view command = std::string_view(text).substr(0, kMaxCommandLength);
    std::vector<String> pending;
    std::size_t at = 0;
    while ((at = command.find_first_not_of(", ", at)) != std::string_view::npos) {
        const std::size_t end = std::min(command.find_first_of(", ", at), command.size());
        const String word(command.substr(at, end - at));
        at = end;
        if (dfa.ProcessToken(word)) {
            pending.clear();
            continue;
        }
        bool taken = false;
        for (String& entry : pending) {
            entry.append(" ").append(word);
            if (dfa.ProcessToken(entry)) {
                taken = true;
                break;
            }
        }
        if (taken) {
            pending.clear();
        } else {
            pending.push_back(word);
        }
    }
    dfa.SetUserData(nullptr);
    mbValid = dfa.IsAccepting();
    return mbValid;
}

bool Context::GetStringArgument(const String& key, String& out) const {
    const auto found = mArguments.find(key);
    if (found == mArguments.end()) return false;
    out = found->second;
    return true;
}

bool Context::GetFloatArgument(const String& key, float& out) const {
    String text;
    if (!GetStringArgument(key, text)) return false;
    float value = 0.0f;
    out = ReadDecimalPrefix(text, value) ? value : 0.0f;
    return true;
}

bool Context::GetIntArgument(const String& key, int& out) const {
    String text;
    if (!GetStringArgument(key, text)) return false;
    out = ReadInt(text);
    return true;
}

bool Context::ArgumentsContainedIn(const Context& other) const {
    return std::ranges::all_of(mArguments, [&](const auto& argument) {
        const auto found = other.mArguments.find(argument.first);
        return found != other.mArguments.end() && found->second == argument.second;
    });
}

bool Context::Matches(const Context& other) const {
    if (!mActor.IsEqualNoCase(other.mActor)) return false;
    if (mCommandType == ePause || mCommandType == eSilentLine) return true;
    if (mCommandType == eStop) {
        return other.mCommandType == eStart &&
               (mCommandTarget == eBoth || mCommandTarget == other.mCommandTarget) &&
               ArgumentsContainedIn(other);
    }
    return mCommandType == eStart && other.mCommandType == eStop &&
           (other.mCommandTarget == eBoth || other.mCommandTarget == mCommandTarget) &&
           other.ArgumentsContainedIn(*this);
}

}  // namespace kestrune

namespace kestrune {
namespace {

constexpr std::string_view kWhitespace = " \t\r\n";

String Trimmed(const String& text) {
    const std::size_t first = text.find_first_not_of(kWhitespace);
    if (first == String::npos) return {};
    return String(text.substr(first, text.find_last_not_of(kWhitespace) - first + 1));
}

}  // namespace

Chore::ActingCommandSequence::Context& Chore::ActingCommandSequence::InsertByTime(const Context& context) {
    const auto later =
        std::ranges::find_if(mContexts, [&](const Context& each) { return each.mTime > context.mTime; });
    return *mContexts.insert(later, context);
}

void Chore::ActingCommandSequence::FindContexts(ActingCommandSequence& out, const int* target,
                                                const int* type, const String* actor) const {
    out.mContexts.clear();
    for (const Context& context : mContexts) {
        if ((!target || context.mCommandTarget == *target) && (!type || context.mCommandType == *type) &&
            (!actor || context.mActor.IsEqualNoCase(*actor)))
            out.mContexts.push_back(context);
    }
}

void Chore::ActingCommandSequence::ResolveStopScopes() {
    for (std::size_t i = 0; i < mContexts.size(); ++i) {
        Context& stop = mContexts[i];
        if (stop.mCommandType != Context::eStop || stop.mCommandTarget != Context::eBoth) continue;
        for (std::size_t j = i; j-- > 0;) {
            if (stop.Matches(mContexts[j])) {
                stop.mCommandTarget = mContexts[j].mCommandTarget;
                break;
            }
        }
    }
}

void Chore::CollectAgentBlocks(std::vector<AgentBlock>& out, const String& agentName,
                               const String& extension) const {
    for (const auto& agent : mAgents) {
        if (!agentName.empty() && !agent->mAgentName.IsEqualNoCase(agentName)) continue;
        for (const int index : agent->mResources) {
            const ChoreResource* resource = GetResource(index);
            if (!resource || !resource->mbEnabled) continue;
            if (!extension.empty() && !resource->mResName.Extension().IsEqualNoCase(extension)) continue;
            for (const ChoreResource::Block& block : resource->mBlocks)
                out.push_back({agent->mAgentName, const_cast<ChoreResource*>(resource), block});
        }
    }
    std::ranges::stable_sort(out, {}, [](const AgentBlock& record) { return record.mBlock.mStartTime; });
}

void Chore::MergeAgentBlocks(const std::vector<AgentBlock>& in, std::vector<AgentBlock>& out, float maxGap) {
    out.clear();
    for (const AgentBlock& record : in) {
        AgentBlock* previous = out.empty() ? nullptr : &out.back();
        if (previous && previous->mAgentName == record.mAgentName &&
            record.mBlock.mStartTime - previous->mBlock.mEndTime <= maxGap) {
            previous->mBlock.mEndTime = std::max(previous->mBlock.mEndTime, record.mBlock.mEndTime);
        } else {
            out.push_back(record);
        }
    }
}

// A command's place is its offset in the spoken text, without the commands, over that text's length; a line
// that is nothing but commands puts them all at its start.
void Chore::ExtractActingCommands(const std::vector<AgentBlock>& in, ActingCommandSequence& out) {
    out.mContexts.clear();
    // Held loaded: parsing a command loads the actor's style, and the loading display that a load runs may
    // flush the cache under the lines being read. It may also read the lines again, so the database is found
    // again for each block.
    const HandleLock<LanguageDatabase> handle(LanguageDatabase::GetGameDatabase());
    for (std::size_t i = 0; i < in.size(); ++i) {
        LanguageDatabase* database = handle.GetObject();
        if (!database) return;
        const AgentBlock& record = in[i];
        const int id = ReadInt(record.mpResource->mResName);
        const LanguageResource* line = database->GetResource(id);
        if (!line) {
            Log("Warning, unable to locate language resource with id: {}\n", id);
            continue;
        }
        String text = line->GetText();
        text.RemoveBetween(kOpenBracket, kCloseBracket);
        text = Trimmed(text);
        const String actor = line->GetPrefix();
        const std::vector<String::Section> sections = text.ExtractBetween(kOpenBrace, kCloseBrace);
        int hidden = 0;
        for (const String::Section& section : sections) hidden += section.mRange.max - section.mRange.min + 1;
        const int visible = static_cast<int>(text.size()) - hidden;
        int before = 0;
        for (const String::Section& section : sections) {
            const int offset = section.mRange.min - before;
            before += section.mRange.max - section.mRange.min + 1;
            const String command = Trimmed(section.mText);
            if (command.empty()) continue;
            Context& context = out.mContexts.emplace_back();
            context.Parse(command, actor);
            context.mRecordIndex = static_cast<int>(i);
            context.mpResource = record.mpResource;
            context.mLinePosition =
                visible > 0 ? static_cast<float>(offset) / static_cast<float>(visible) : 0.0f;
            const ChoreResource::Block& block = record.mBlock;
            context.mTime = block.mStartTime + context.mLinePosition * (block.mEndTime - block.mStartTime);
        }
    }
}

float SilentLineLength(const String& text, const String& actor) {
    String spoken = text;
    spoken.RemoveBetween(kOpenBracket, kCloseBracket);
    for (const String::Section& section : spoken.ExtractBetween(kOpenBrace, kCloseBrace)) {
        const String command = Trimmed(section.mText);
        if (command.empty()) continue;
        const Chore::ActingCommandSequence::Context context(command, actor);
        float length = 0.0f;
        if (context.mbValid && context.mCommandType == Chore::ActingCommandSequence::Context::eSilentLine &&
            context.GetFloatArgument(kLineLength, length) && length > 0.0f)
            return length;
    }
    return 0.0f;
}

// Symbols keep no text, so the actor's name is empty.
void Chore::GetStyleIdleContexts(ActingCommandSequence& out) {
    out.mContexts.clear();
    for (const auto& agent : mAgents) {
        const ChoreResource* resource = agent->GetAgentResource(false);
        auto* idle = resource ? dynamic_cast<KeyframedValue<String>*>(
                                    resource->mControlAnimation.FindAnimatedValue(Symbol("Style Idle")))
                              : nullptr;
        if (!idle || agent->mAABinding.mActorName.IsEmpty()) continue;
        for (int key = 0; key < idle->GetNumSamples(); ++key) {
            Context context;
            String name = *static_cast<const String*>(idle->GetSampleValuePtr(key));
            name.RemoveBetween("(", ")");
            context.mArguments["palclass"] = name;
            context.mTime = idle->GetSampleTime(key);
            out.InsertByTime(context);
        }
    }
}

}  // namespace kestrune
