#include <chrono>
#include <cstdio>
#include <thread>

#include "api/script_groups.h"
#include "script/conversion.h"
#include "script/dialect.h"
#include "script/lua.h"
#include "script/lua_function.h"
#include "script/push_value.h"
#include "script/script_function.h"
#include "script/script_manager.h"
#include "script/script_object.h"
#include "support/comma_locale.h"
#include "support/needs.h"
#include "support/script_fixture.h"

namespace kestrune {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

// ProbeArgument(x) reads its argument as an object, and answers nil.
int ProbeArgument(ScriptCall& call) {
    (void)call.Object(1);
    return call.Return(Nil{});
}

// Twice(vector) -> the vector doubled, after a callback has run on the main state.
int Twice(ScriptCall& call) {
    const Vector3 v = call.Vector(1);
    ScriptManager::ExecuteCommand("callbackRan = (callbackRan or 0) + 1");
    return call.Return(Vector3{v.x * 2, v.y * 2, v.z * 2});
}

// SymbolOf(text) -> the symbol of the text, pushed as the engine pushes a symbol.
int SymbolOf(ScriptCall& call) {
    const Symbol symbol(call.Text(1));
    call.BeginResults();
    PushValue(call.GetState(), ObjectRef{const_cast<Symbol*>(&symbol), FindType<Symbol>()});
    return call.GetResultCount();
}

// CallBack(function) calls the function as the engine calls a script's callback.
int CallBack(ScriptCall& call) {
    lua_pushvalue(call.GetState(), 1);
    int reference = ScriptManager::MakeReference(call.GetState());
    ScriptManager::CallFunctionRef(reference);
    ScriptManager::ReleaseReference(reference);
    return call.Return();
}

// PropsOf(name) -> the table of the property set of that name
int PropsOf(ScriptCall& call) {
    const Handle<PropertySet> handle(call.Text(1));
    call.BeginResults();
    ScriptManager::PushObject(call.GetState(), handle);
    return call.GetResultCount();
}

// Keep(function): the engine keeps the function, as a callback of its own
std::unique_ptr<LUAFunction> gpKept;
int Keep(ScriptCall& call) {
    gpKept = std::make_unique<LUAFunction>(call.GetState(), 1);
    return call.Return();
}

// Rename(text): the engine's name of a function to call is the text from now on
String gCalledName;
int Rename(ScriptCall& call) {
    gCalledName = call.Text(1);
    return call.Return();
}

// Where(): notes the stack and the running thread's place, as the engine's diagnostics read them
String gStackTrace, gThreadLocation;
int Where(ScriptCall& call) {
    gStackTrace = ScriptManager::GetStackTrace(call.GetState());
    gThreadLocation = ScriptManager::GetCurrentScriptLocation();
    return call.Return();
}

int KeepsArguments(ScriptCall& call) {
    call.KeepArguments();
    return call.Return(7);
}

ScriptFunctionEntry gTestFunctions[] = {
    {"ProbeArgument", Bind<ProbeArgument>},
    {"Twice", Bind<Twice>},
    {"CallBack", Bind<CallBack>},
    {"KeepsArguments", Bind<KeepsArguments>},
    {"SymbolOf", Bind<SymbolOf>},
    {"PropsOf", Bind<PropsOf>},
    {"Keep", Bind<Keep>},
    {"Rename", Bind<Rename>},
    {"Where", Bind<Where>},
};
ScriptFunctionGroup gTestGroup{"LuaTest", gTestFunctions};
const ScriptFunctionGroup* const gTestGroups[] = {&gTestGroup, &gLuaThread};

class ScriptHost : public ScriptFixture {
protected:
    ScriptHost() : ScriptFixture(gTestGroups) {}
};

TEST(ScriptDialect, KeepsEveryLineWhereItWas) {
    const std::string source = "for k, v in t do\n  x = [[a\n[[b]]\n]] y = 0.1\nend\n";
    const std::string translated = ScriptDialect::Translate(source);
    EXPECT_EQ(std::count(translated.begin(), translated.end(), '\n'), 5);
    EXPECT_THAT(translated, HasSubstr("in __ksforin( t ) do"));
    EXPECT_THAT(translated, HasSubstr("0.10000000149011612"));
    EXPECT_EQ(ScriptDialect::Translate("a = \"0.1 [[\" -- 0.1"), "a = \"0.1 [[\" -- 0.1");
    EXPECT_EQ(ScriptDialect::Translate("for i = 1, 2 do end"), "for i = 1, 2 do end");
    // A bracket with "=" that never closes keeps the rest of the text as it is, for the compiler to refuse.
    EXPECT_EQ(ScriptDialect::Translate("x = [==[a 0.1 ]] y = 0.1"), "x = [==[a 0.1 ]] y = 0.1");
    EXPECT_EQ(ScriptDialect::Translate("x = 1 --[==[ 0.1"), "x = 1 --[==[ 0.1");
}

// A game's script may give the process a locale whose decimal mark is a comma. The literals of the scripts
// that load after it, the texts that the engine reads as numbers and the texts that it makes of numbers
// still have a point.
TEST_F(ScriptHost, NumbersReadAsUnderCAfterAScriptSetsACommaLocale) {
    const ClassicLocaleAfterwards restore;
    const char* const cases[] = {
        "3e-1 == 0.3",       "Twice({x = 0.1, y = 0, z = 0}).x == 0.2", "Twice(\"0.5,1.5,2.25\").z == 4.5",
        "Twice(0.5).y == 1", "SymbolOf(0.5) == SymbolOf('0.5')",
    };
    for (const char* command : cases) EXPECT_THAT(Run(command), ElementsAre("true")) << command;
    KESTRUNE_NEEDS(Run(fmt::format("os.setlocale('{}')", kCommaLocale)) == std::vector<String>{kCommaLocale},
                   kCommaLocale);
    for (const char* command : cases) EXPECT_THAT(Run(command), ElementsAre("true")) << command;
}

// The largest index of a table is an index like the others. (Its number is worked out, since the dialect
// reads a number written in the text at single precision.)
TEST_F(ScriptHost, TheTableFunctionsReachTheLargestIndexAndNoFurther) {
    EXPECT_THAT(Run("local last = 2^31 - 1 local t = {[last - 1] = 'a', [last] = 'b'}"
                    " return table.concat(t, '-', last - 1, last), table.concat(t, '', last, last)"),
                ElementsAre("a-b", "b"));
    EXPECT_THAT(Run("local t = {n = 2^31 - 1} local inserted = pcall(table.insert, t, 'x')"
                    " return inserted, t.n == 2^31 - 1"),
                ElementsAre("false", "true"));
    EXPECT_THAT(
        Run("local t = {'a', 'c'} table.insert(t, 2, 'b') table.insert(t, 1, '<') return table.concat(t)"),
        ElementsAre("<abc"));
    // A comparison orders a sort; an insert past the end makes its place the size.
    EXPECT_THAT(
        Run("local t = {'b', 'c', 'a'} table.sort(t, function(x, y) return x > y end)"
            " local u = {'a'} table.insert(u, 4, 'd') return table.concat(t), table.getn(u), u[4], u[2]"),
        ElementsAre("cba", "4", "d", "nil"));
}

// A size that a script sets, or a position that is no number, may lie some 2^31 indices from the fields that
// the table holds: the fields move as they would, and the call takes no longer than the table is large.
TEST_F(ScriptHost, InsertAndRemoveOverAFarSizeMoveOnlyTheFieldsThatAreThere) {
    const std::pair<const char*, std::vector<String>> cases[] = {
        {"local t = {'a', 'b'} table.setn(t, 2^31 - 2) table.insert(t, 1, 'x')"
         " return t[1], t[2], t[3], table.getn(t)",
         {"x", "a", "b", "2147483647"}},
        {"local t = {[5] = 'e', [6] = 'f', [10] = 'j'} table.setn(t, 2^31 - 2) table.insert(t, 6, 'x')"
         " return t[5], t[6], t[7], t[10], t[11]",
         {"e", "x", "f", "nil", "j"}},
        {"local t = {'a', 'b', 'c'} table.setn(t, 2^31 - 1)"
         " return table.remove(t, 1), t[1], t[2], t[3], table.getn(t)",
         {"a", "b", "c", "nil", "2147483646"}},
        {"local t = {[5] = 'e', [6] = 'f', [10] = 'j'} table.setn(t, 2^31 - 1) table.remove(t, 5)"
         " return t[4], t[5], t[6], t[9], t[10]",
         {"nil", "f", "nil", "j", "nil"}},
        // A position that is no number, or far below the fields, is the lowest int.
        {"local t = {'a', 'b'} table.insert(t, 0/0, 'x') return t[1], t[2], t[3], t[-2^31], table.getn(t)",
         {"nil", "a", "b", "x", "3"}},
        {"local t = {'a', 'b', 'c'} return table.remove(t, -2^40), t[0], t[1], t[2], t[3], table.getn(t)",
         {"nil", "a", "b", "c", "nil", "2"}},
    };
    for (const auto& [command, results] : cases)
        EXPECT_THAT(Run(command), ElementsAreArray(results)) << command;
}

// What the engine's diagnostics read of the scripts: the stack of calls level by level, the running thread's
// place, which is none between the scripts' steps, and the trace mark of a function; and a callback given
// objects gets their tables.
TEST_F(ScriptHost, TheDiagnosticsReadTheStackTheThreadAndTheTraceMarks) {
    Run("function outer()\n Where()\n end\n outer()");
    EXPECT_THAT(gStackTrace, testing::MatchesRegex("\t0  Where\\(\\) \\[C\\]:-1\n"
                                                   "\t1  outer\\(\\) \\[string .*\\]:2\n"
                                                   "\t2  \\?\\(\\) \\[string .*\\]:4\n"));
    EXPECT_THAT(gThreadLocation, testing::EndsWith(":2"));
    EXPECT_EQ(ScriptManager::GetCurrentScriptLocation(), "");
    Run("ThreadStart(function()\n\n Where()\n end)");
    EXPECT_THAT(gThreadLocation, testing::EndsWith(":3"));

    EXPECT_FALSE(ScriptManager::GetFunctionTrace("Where"));
    ScriptManager::SetFunctionTrace("Where", true);
    EXPECT_TRUE(ScriptManager::GetFunctionTrace("Where"));
    ScriptManager::SetFunctionTrace("Where", false);
    EXPECT_FALSE(ScriptManager::GetFunctionTrace("Where"));
    EXPECT_FALSE(ScriptManager::GetFunctionTrace("NoSuchFunction"));

    Run("function heard(...) count = select('#', ...) first = ... end");
    const int heard = ScriptManager::GetFunctionRef("heard");
    ScriptObject* symbol = ScriptManager::CreateScriptObject(nullptr, nullptr);
    symbol->SetSymbol(Symbol("name"));
    for (const auto& [first, second, count] :
         {std::tuple{symbol, static_cast<ScriptObject*>(nullptr), "1"}, std::tuple{symbol, symbol, "2"},
          std::tuple{static_cast<ScriptObject*>(nullptr), static_cast<ScriptObject*>(nullptr), "0"}}) {
        ScriptManager::CallFunctionRefWithObjects(heard, first, second);
        EXPECT_THAT(Run("count"), ElementsAre(count));
    }
    EXPECT_THAT(Run("type(first)"), ElementsAre("nil"));
    ScriptManager::CallFunctionRefWithObjects(heard, nullptr, symbol);
    EXPECT_THAT(Run("count, type(first)"), ElementsAre("1", "table"));
    ScriptManager::ReleaseFunctionRef(heard);
    ScriptManager::ReleaseScriptObject(symbol);
}

// The library that scripts of the dialect know: foreachi walks the indices up to the size and stops at the
// first answer, setn keeps a size in the field "n" of a table that has one, and assert and random refuse as
// they say.
TEST_F(ScriptHost, TheDialectsLibraryAnswersAsItsScriptsExpect) {
    const std::pair<const char*, std::vector<String>> cases[] = {
        {"local seen = '' local r = table.foreachi({'a', 'b', 'c'}, function(i, v) seen = seen .. i .. v"
         " if v == 'b' then return 'stop' end end) return seen, r",
         {"1a2b", "stop"}},
        {"return table.foreachi({'a'}, function() end)", {}},
        {"local t = {n = 1, 'a', 'b', 'c'} table.setn(t, 3) return t.n, table.getn(t)", {"3", "3"}},
        {"local t = {'a', 'b', 'c'} table.setn(t, 2) return t.n, table.getn(t)", {"nil", "2"}},
        {"return pcall(assert, false, 'why')", {"false", "why"}},
        {"return pcall(assert, nil)", {"false", "assertion failed!"}},
        {"return assert(1, 'unused')", {"1"}},
        {"return pcall(math.random, 1, 2, 3)", {"false", "wrong number of arguments"}},
        {"local r = math.random(3) return r >= 1 and r <= 3 and r == math.floor(r)", {"true"}},
        // What a function gives a substitution is put in when it is a text or a number, and nothing
        // otherwise.
        {"return (string.gsub('ab1', '%w', function(c) return string.upper(c) end))", {"AB1"}},
        {"return (string.gsub('abc', '%w', function(c) if c == 'a' then return 2 elseif c == 'b' then return "
         "true"
         " end end))",
         {"2"}},
    };
    for (const auto& [command, results] : cases)
        EXPECT_THAT(Run(command), ElementsAreArray(results)) << command;
}

// The host's own globals: print joins its arguments into one line, a symbol as its (always empty) text and
// another engine object as nothing; error and _ALERT report and go on; ksMergeTables copies one table into
// another.
TEST_F(ScriptHost, TheHostsGlobalsPrintReportAndMerge) {
    Run("print('a', 1, nil, true, SymbolOf('name'), PropsOf('missing.prop'), 'b')");
    Run("error('first') _ALERT('second', 3) reached = true");
    ASSERT_EQ(mConsole.GetLines().size(), 3u) << mConsole.GetText();
    EXPECT_EQ(mConsole.GetLines()[0].mText, "a1niltruesymbol: \"\"b");
    EXPECT_EQ(mConsole.GetLines()[0].mChannel.mName, Channel::kScriptOutput.mName);
    EXPECT_EQ(mConsole.GetLines()[1].mText, "first");
    EXPECT_EQ(mConsole.GetLines()[2].mText, "second");
    EXPECT_EQ(mConsole.GetLines()[2].mChannel.mName, Channel::kScriptError.mName);
    EXPECT_THAT(Run("reached"), ElementsAre("true"));

    EXPECT_THAT(Run("local into = {a = 1, b = 2} local from, back = ksMergeTables(into, {b = 3, c = 4})"
                    " return into.a, into.b, into.c, from == into, back.c"),
                ElementsAre("1", "3", "4", "true", "4"));
    EXPECT_THAT(Run("local into = {a = 1} ksMergeTables(into, nil) ksMergeTables(nil, into) return into.a"),
                ElementsAre("1"));
}

// A script's own debug hook is called from the guard, which it can neither replace nor remove.
TEST_F(ScriptHost, AScriptsDebugHookRunsBesideTheGuard) {
    EXPECT_THAT(
        Run("lines = {} debug.sethook(function(event, line) lines[#lines + 1] = event .. line end, 'l')"
            " local a = 1\n local b = 2\n debug.sethook() return #lines >= 2, lines[1], debug.gethook()"),
        ElementsAre("true", "line2", "nil"));
    EXPECT_THAT(
        Run("calls = 0 debug.sethook(function(event) if event == 'call' then calls = calls + 1 end end, 'c')"
            " local function f() end f() f() debug.sethook(nil) return calls, type(debug.gethook())"),
        ElementsAre("3", "nil"));
    // A count hook is called as often as it asks, also more often than the guard looks, which it leaves
    // to stop a loop as before.
    EXPECT_THAT(Run("counts = 0 debug.sethook(function(event) counts = counts + 1 end, '', 100)"
                    " local i = 0 while i < 5000 do i = i + 1 end debug.sethook() return counts >= 100"),
                ElementsAre("true"));
    EXPECT_THAT(Run("counts = 0 debug.sethook(function(event) counts = counts + 1 end, '', 100)"
                    " while true do end"),
                ElementsAre(HasSubstr("LUA infinite loop detected!")));
    EXPECT_THAT(Run("debug.sethook() return counts >= 900 and counts <= 1100"), ElementsAre("true"));
    // Returns are heard with the tail returns among them.
    EXPECT_THAT(Run("events = {} local function g() return 1 end local function f() return g() end"
                    " debug.sethook(function(event) events[event] = (events[event] or 0) + 1 end, 'r') f()"
                    " debug.sethook() return events['tail return'], events['return'] >= 2"),
                ElementsAre("1", "true"));
    // The hook that a script finds comes back with its mask and count, so that it can be put back as it was.
    EXPECT_THAT(
        Run("local function hook() end debug.sethook(hook, 'cl', 5000) local f, mask, count = debug.gethook()"
            " debug.sethook() debug.sethook(f, mask, count) local g, again, times = debug.gethook()"
            " debug.sethook() return f == hook, mask, count, g == hook, again, times"),
        ElementsAre("true", "cl", "5000", "true", "cl", "5000"));
    // A coroutine given first is the one whose lines are heard.
    EXPECT_THAT(Run("heard = {} local co = coroutine.create(function()\n local a = 1\n end)"
                    " debug.sethook(co, function(event, line) heard[#heard + 1] = line end, 'l')"
                    " local here = 1\n coroutine.resume(co)\n debug.sethook(co) return #heard, heard[1]"),
                ElementsAre("2", "2"));
    for (const char* removal : {"debug.sethook()", "debug.sethook(nil, 'l')"})
        EXPECT_THAT(Run(std::string("pcall(debug.sethook, print, 'l') ") + removal + " while true do end"),
                    ElementsAre(HasSubstr("LUA infinite loop detected!")))
            << removal;
}

TEST_F(ScriptHost, ResultsAreExactlyThoseListed) {
    EXPECT_THAT(Run("KeepsArguments(1, 2)"), ElementsAre("1", "2", "7"));
    // A callback inside the call leaves nothing of its own behind.
    EXPECT_THAT(Run("Twice({x = 1, y = 2, z = 3}).z"), ElementsAre("6"));
    EXPECT_THAT(Run("callbackRan"), ElementsAre("1"));
    EXPECT_THAT(Run("Twice(\"1,2,3\").y"), ElementsAre("4"));
}

TEST_F(ScriptHost, ABadArgumentWritesItsLineAndTheScriptGoesOn) {
    EXPECT_THAT(Run("ProbeArgument()"), ElementsAre("nil"));
    EXPECT_THAT(mConsole.GetText(),
                HasSubstr(": Parameter at index 1 is not a valid K3 object! (no table)\n"));
    mConsole.Clear();
    EXPECT_THAT(Run("ProbeArgument(nil)"), ElementsAre("nil"));
    EXPECT_EQ(mConsole.GetText(), "");
    EXPECT_THAT(Run("ProbeArgument({})"), ElementsAre("nil"));
    EXPECT_THAT(mConsole.GetText(),
                HasSubstr(": Parameter at index 1 is not a valid K3 object! (no script object)\n"));
    mConsole.Clear();
    // A userdata of another kind is no script object.
    EXPECT_THAT(Run("ProbeArgument({__ScriptObject = io.stdout})"), ElementsAre("nil"));
}

TEST_F(ScriptHost, EngineCallsLeaveTheStackAsTheyFoundIt) {
    lua_State* state = State();
    lua_pushinteger(state, 42);
    EXPECT_THAT(Run("1 + 1"), ElementsAre("2"));
    EXPECT_THAT(Run(")"), ElementsAre("FAILED"));
    ASSERT_EQ(lua_gettop(state), 1);
    EXPECT_EQ(lua_tointeger(state, 1), 42);
}

TEST_F(ScriptHost, SleepsCountDownInFloats) {
    for (const auto& [frame, steps] : {std::pair{0.125f, 4}, std::pair{0.1f, 6}}) {
        Run("woke = nil ThreadStart(function() Sleep(0.5) woke = true end)");
        int step = 0;
        while (Run("woke") != std::vector<String>{"true"} && step < 10) {
            ScriptManager::Update(frame);
            ++step;
        }
        EXPECT_EQ(step, steps) << frame;
    }
}

// A sleep shorter than the frame wakes once a frame, however often the thread sleeps again.
TEST_F(ScriptHost, AThreadTakesOneTurnAFrame) {
    Run("naps = 0 ThreadStart(function() while true do Sleep(0.1) naps = naps + 1 end end)");
    for (int frame = 1; frame <= 3; ++frame) {
        ScriptManager::Update(0.2f);
        EXPECT_THAT(Run("naps"), ElementsAre(String(std::to_string(frame)))) << frame;
    }
}

// Sleeping or waking every thread takes each thread once, though a change of state moves it to the back of
// the list: a running thread slept by all needs one wake of all, and a thread that such a wake runs into a
// sleep of its own sleeps on.
TEST_F(ScriptHost, SleepingOrWakingAllTakesEachThreadOnce) {
    Run("steps = 0 ThreadStart(function() while true do steps = steps + 1 Yield() end end)");
    Run("ThreadSleepAll()");
    ScriptManager::Update(0.1f);
    EXPECT_THAT(Run("steps"), ElementsAre("1"));
    Run("ThreadWakeAll()");
    EXPECT_THAT(Run("steps"), ElementsAre("2"));
    ScriptManager::Update(0.1f);
    EXPECT_THAT(Run("steps"), ElementsAre("3"));

    Run("ThreadStart(function() ThreadSleep(GetCurrentThread()) Yield() woke = true Sleep(5) slept = true "
        "end)");
    Run("ThreadWakeAll()");
    EXPECT_THAT(Run("woke, slept"), ElementsAre("true", "nil"));
}

// A thread that ends asleep, having put itself to sleep or been put to sleep once it ended, would never be
// woken to find out: the next step releases it.
TEST_F(ScriptHost, AThreadThatEndsAsleepIsReleased) {
    Run("ThreadStart(function() ThreadSleep(GetCurrentThread()) end) ThreadSleep(ThreadStart(function() "
        "end))");
    ScriptManager::Update(0.1f);
    EXPECT_TRUE(ScriptManager::GetThreads().IsEmpty());
}

// A sleep whose yield the interpreter refuses, across a pcall, leaves the thread awake and counting no wait,
// so that its next sleep ends as it should.
TEST_F(ScriptHost, ASleepThatCannotYieldLeavesTheThreadAwake) {
    Run("ThreadStart(function() refused = pcall(Sleep, 1) sleeping = ThreadIsSleeping(GetCurrentThread())"
        " Sleep(0.3) woke = true end)");
    for (int i = 0; i < 5; ++i) ScriptManager::Update(0.1f);
    EXPECT_THAT(Run("refused, sleeping, woke"), ElementsAre("false", "false", "true"));
}

TEST_F(ScriptHost, AFailedThreadReportsOnceAndAWakerGoesOn) {
    Run("failing = ThreadStart(function() ThreadSleep(GetCurrentThread()) Yield() error2() end)");
    Run("ThreadStart(function() ThreadWake(failing) Sleep(1) after = true end)");
    EXPECT_THAT(Run("after"), ElementsAre("nil"));
    for (int i = 0; i < 12; ++i) ScriptManager::Update(0.1f);
    EXPECT_THAT(Run("after"), ElementsAre("true"));
    const std::string text = mConsole.GetText();
    EXPECT_THAT(text, HasSubstr("attempt to call global 'error2'"));
    EXPECT_EQ(text.find("error2"), text.rfind("error2"));
}

// Each step that a thread takes inside another's counts the calls of those outside it, so that a chain of
// starts fails at the interpreter's depth of calls instead of running out of stack, and a chain of wakes goes
// on at the next frame.
TEST_F(ScriptHost, ThreadsThatStartOrWakeEachOtherInsideTheirStepsStopAtTheDepthOfCalls) {
    EXPECT_THAT(
        Run("function deeper(n) depth = n ThreadStart(deeper, n + 1) end deeper(0) return depth < 200"),
        ElementsAre("true"));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("C stack overflow"));

    Run("chain = {} for i = 1, 1000 do chain[i] = ThreadStart(function()"
        " ThreadSleep(GetCurrentThread()) Yield() reached = i"
        " if chain[i + 1] then ThreadWake(chain[i + 1]) end end) end"
        " ThreadWake(chain[1])");
    for (int frame = 0; frame < 10; ++frame) ScriptManager::Update(0.1f);
    EXPECT_THAT(Run("reached"), ElementsAre("1000"));
}

// An engine call into the scripts counts the calls of the coroutine that runs as it is made, as a thread's
// step does: a chain of callbacks, each of which goes as deep into calls as it can before it calls the engine
// again, stops at the interpreter's depth of calls, where the next call is refused with a line, instead of
// counting afresh at each callback and running out of the program's stack. The count is given back, so that
// later calls have the whole depth.
TEST_F(ScriptHost, EngineCallsFromDeepInsideTheScriptsCallsStopAtTheDepthOfCalls) {
    Run("function deep(f) if not pcall(deep, f) then f() end end"
        " function chain() reached = (reached or 0) + 1 deep(function() CallBack(chain) end) end"
        " ThreadStart(chain)");
    EXPECT_THAT(Run("reached"), ElementsAre("1"));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("C stack overflow"));

    Run("function mark() marks = (marks or 0) + 1 end CallBack(function() pcall(pcall, pcall, mark) end)");
    ScriptManager::CallFunctionWithString("mark", "");
    EXPECT_THAT(Run("marks"), ElementsAre("2"));
}

// A callback that the engine calls as a plain call, as it calls the agent set-up callbacks or any callback
// while threaded calls are off, counts its instructions afresh, as a thread's step does: it is not stopped as
// an endless loop for those that the script around it ran before it.
TEST_F(ScriptHost, ACallbackIsNotStoppedForTheInstructionsOfTheScriptAroundIt) {
    ScriptManager::SetThreadedCalls(false);
    Run("local x = 0 for i = 1, 45000 do x = x + 1 end"
        " CallBack(function() for i = 1, 20000 do x = x + 1 end ran = true end)");
    ScriptManager::SetThreadedCalls(true);
    EXPECT_THAT(Run("ran"), ElementsAre("true"));
    EXPECT_THAT(mConsole.GetText(), testing::Not(HasSubstr("LUA infinite loop detected!")));
}

// A wake from inside a coroutine of the script's own counts the calls of that coroutine, which counts those
// of the thread that resumed it: threads that wake each other from deep inside such coroutines stop at the
// interpreter's depth of calls, and the chain goes on at the next frame, where it ran out of stack.
TEST_F(ScriptHost, AWakeFromInsideAScriptsCoroutineCountsItsCalls) {
    Run("function deep(n, f) if n == 0 or not pcall(deep, n - 1, f) then f() end end"
        " chain = {} for i = 1, 300 do chain[i] = ThreadStart(function()"
        " ThreadSleep(GetCurrentThread()) Yield() reached = i"
        " local function wake() if chain[i + 1] then ThreadWake(chain[i + 1]) end end"
        " if not coroutine.resume(coroutine.create(deep), 300, wake) then wake() end end) end"
        " ThreadWake(chain[1])");
    for (int frame = 0; frame < 400 && Run("reached") != std::vector<String>{"300"}; ++frame)
        ScriptManager::Update(0.1f);
    EXPECT_THAT(Run("reached"), ElementsAre("300"));
}

// The coroutine functions that tell the host which coroutine runs answer as the interpreter's own: what is
// yielded and returned, the errors of each state, and a wrapped coroutine's error where it is called.
TEST_F(ScriptHost, CoroutinesOfTheScriptsOwnResumeAsEver) {
    const struct {
        const char* mScript;
        std::vector<String> mResults;
    } cases[] = {
        {"local co = coroutine.create(function(a, b) local c = coroutine.yield(a + b) return c * 2 end)"
         " local _, x = coroutine.resume(co, 1, 2) local ok, y = coroutine.resume(co, 5)"
         " return x, ok, y, coroutine.status(co), coroutine.resume(co)",
         {"3", "true", "10", "dead", "false", "cannot resume dead coroutine"}},
        {"local co co = coroutine.create(function() return coroutine.resume(co) end) return "
         "coroutine.resume(co)",
         {"true", "false", "cannot resume running coroutine"}},
        {"local outer outer = coroutine.create(function()"
         " return coroutine.resume(coroutine.create(function() return coroutine.resume(outer) end)) end)"
         " return coroutine.resume(outer)",
         {"true", "true", "false", "cannot resume normal coroutine"}},
        {"local _, e = coroutine.resume(coroutine.create(function() return nil + 1 end))"
         " return (e:gsub('%[.-%]', 'chunk'))",
         {"chunk:1: attempt to perform arithmetic on a nil value"}},
        {"return pcall(coroutine.resume, 1)", {"false", "bad argument #1 to '?' (coroutine expected)"}},
        {"local f = coroutine.wrap(function(a) local b = coroutine.yield(a) return b end) return f(1), f(2)",
         {"1", "2"}},
        {"local f = coroutine.wrap(function() return nil + 1 end) local function g() return f() end"
         " local _, e = pcall(g) return (e:gsub('%[.-%]', 'chunk'))",
         {"chunk:1: chunk:1: attempt to perform arithmetic on a nil value"}},
        {"return pcall(coroutine.wrap, print)", {"false", "bad argument #1 to '?' (Lua function expected)"}},
    };
    for (const auto& [script, results] : cases) EXPECT_THAT(Run(script), ElementsAreArray(results)) << script;
}

// The guard against endless loops counts the instructions of whichever coroutine runs, and only the calls of
// one that it has armed end the count: a coroutine resumed, or resumed into, while the count runs, goes on
// calling functions for as long as it likes, and one that loops without them is still stopped.
TEST_F(ScriptHost, ACoroutineThatCallsFunctionsIsNoEndlessLoopAcrossAResume) {
    Run("function calls() local n = 0 local function f() n = n + 1 end for i = 1, 200000 do f() end return n "
        "end");
    const char* const cases[] = {
        "local co = coroutine.create(calls) for i = 1, 30000 do end return select(2, coroutine.resume(co))",
        ("local co = coroutine.create(function() for i = 1, 30000 do end coroutine.yield() end)"
         " coroutine.resume(co) return calls()"),
        "local f = coroutine.wrap(calls) for i = 1, 30000 do end return f()",
    };
    for (const char* script : cases) EXPECT_THAT(Run(script), ElementsAre("200000")) << script;
    EXPECT_THAT(Run("return coroutine.resume(coroutine.create(function() while true do end end))"),
                ElementsAre("false", HasSubstr("LUA infinite loop detected!")));
}

// What the interpreter says as it refuses a step at the depth of calls, or as it ends a step whose error came
// while it handled another, needs no room: a chain of wakes in a full heap stops at that depth and goes on at
// the next frame, and so does a chain whose deepest thread fills the heap and then errs in that way.
TEST_F(ScriptHost, AChainOfWakesInAFullHeapStopsAtTheDepthOfCallsAndGoesOnAtTheNextFrame) {
    // Tables fill the heap, and short texts the room between them. The call in each turn of the loop that
    // sizes their list keeps the guard against endless loops from ending it. At the depth of calls, a field
    // whose index function reads it again ends in an error raised while the interpreter handles one; a deeper
    // call first gives the thread the room for calls that a full heap could not give it later.
    const std::string setUp =
        "texts, count = {}, 0 local function turn() return 0 end for i = 1, 100000 do texts[i] = turn() end"
        " function fill() while true do hog = {hog} end end"
        " function fillBetween() while true do count = count + 1 texts[count] = tostring(count) end end"
        " function fillAll() for i = 1, 20 do pcall(fill) end for i = 1, 20 do pcall(fillBetween) end end"
        " endless = setmetatable({}, {__index = function(t, k) return t[k] end})"
        " function deep(n, last) if n > 0 then return deep(n - 1, last) + 1 end return last() end"
        " chain = {} for i = 1, 300 do chain[i] = ThreadStart(function()"
        "   ThreadSleep(GetCurrentThread()) Yield() reached = i"
        "   if chain[i + 1] then ThreadWake(chain[i + 1]) end"
        "   if reached == i and not deepest then deepest = i DEEPEST end end) end";
    const std::pair<std::string, std::string> cases[] = {
        {"fillAll()", ""},
        {"", "deep(150, turn) deep(40, function() fillAll() return endless.x end)"},
    };
    for (const auto& [before, deepest] : cases) {
        ScriptManager::Init();
        mConsole.Clear();
        std::string text = setUp;
        text.replace(text.find("DEEPEST"), 7, deepest);
        Run(text);
        Run(before + " ThreadWake(chain[1])");
        for (int frame = 0; frame < 3; ++frame) ScriptManager::Update(0.1f);
        EXPECT_THAT(Run("reached"), ElementsAre("300")) << deepest;
        if (!deepest.empty()) {
            EXPECT_THAT(mConsole.GetText(), HasSubstr("error in error handling"));
        }
    }
}

// A call of the engine into the scripts that fails on the way, at a finalizer of the script's as the
// collector runs or on a full heap, is reported and ends that call alone.
TEST_F(ScriptHost, AnErrorBetweenTheScriptsStepsEndsTheEnginesCallAndNotTheProgram) {
    Run("finalized = newproxy(true) getmetatable(finalized).__gc = function() error2() end finalized = nil");
    ScriptManager::CollectGarbage(true);
    EXPECT_THAT(mConsole.GetText(), HasSubstr("attempt to call global 'error2'"));

    Run("function heard(text) last = text end"
        " local function add(i) kept[i] = string.rep('x', 1000) .. i end"
        " ThreadStart(function() kept = {} local i = 0 while true do i = i + 1 add(i) end end)");
    ASSERT_GT(ScriptManager::GetScriptHeapUsed(), ScriptManager::kScriptHeapSize - (1u << 20));
    int heard = ScriptManager::GetFunctionRef("heard");
    ScriptManager::CallFunctionRefWithString(heard, std::string(100000, 'x'));
    ScriptManager::ReleaseReference(heard);
    WriteScript("next.lua", "started = true");
    ScriptManager::SetPendingScript("next.lua");
    ScriptManager::Update(0.1f);
    EXPECT_THAT(Run("started"), ElementsAre("true"));
}

// A function of the engine's, called by name from the engine as a command does, runs even while calls start
// script threads, which only a script function can be.
TEST_F(ScriptHost, TheEngineCallsAnEngineFunctionByName) {
    ASSERT_TRUE(ScriptManager::IsThreadedCalls());
    ScriptManager::CallFunctionWithString("print", "printed by name");
    EXPECT_THAT(mConsole.GetText(), HasSubstr("printed by name"));
    EXPECT_THAT(mConsole.GetText(), testing::Not(HasSubstr("Lua function expected")));
}

// The engine may call a function by a name that a script can change, as the cursor's rolled-on function is,
// and the lookup of the name may run a finalizer of the script's that changes it: the function of the name at
// the call runs.
TEST_F(ScriptHost, AFinalizerThatChangesTheNameOfAnEngineCallCallsTheFunctionFirstNamed) {
    const std::function<void(std::string_view)> calls[] = {
        [](std::string_view name) { ScriptManager::CallFunctionWithObjects(name, nullptr, nullptr); },
        [](std::string_view name) { ScriptManager::CallFunctionWithString(name, "text"); },
    };
    for (const auto& call : calls) {
        Run("called = nil function FunctionOfAFirstLongName() called = 'first' end");
        gCalledName = "FunctionOfAFirstLongName";
        ArmFinalizer("Rename(string.rep('x', 100))");
        ArmFinalizerForTheNextCycle();
        call(gCalledName);
        EXPECT_THAT(Run("return armed, called"), ElementsAre("false", "first"));
    }
}

// An engine object's first table, asked for by a script whose heap is full, fails the script's own call and
// not the whole program.
TEST_F(ScriptHost, AFullScriptHeapFailsTheCallThatAsksForMore) {
    Run("local hog local function fill() while true do hog = {hog} end end"
        " for i = 1, 20 do pcall(fill) end GetCurrentThread()");
    EXPECT_THAT(mConsole.GetText(), HasSubstr("not enough memory"));
    ScriptManager::Update(0.1f);
    EXPECT_THAT(Run("1 + 1"), ElementsAre("2"));
}

// The pieces that a reader gives `load` take room in the script heap, so that a reader that never ends fails.
TEST_F(ScriptHost, AReaderThatNeverEndsFillsTheScriptHeap) {
    EXPECT_THAT(Run("select(2, pcall(load, function() return string.rep('x = 1 ', 1000) end))"),
                ElementsAre("not enough memory"));
    EXPECT_THAT(Run("load(function() if not given then given = true return 'return 5' end end)()"),
                ElementsAre("5"));
}

// A thread whose arguments find no room on its new coroutine, in a heap that is nearly full, fails to start,
// and the program goes on.
TEST_F(ScriptHost, AThreadWhoseArgumentsFindNoRoomFailsToStart) {
    constexpr int kArguments = 2000;
    ScriptObject* thread = nullptr;
    bool started = false;
    ScriptManager::RunProtected(ScriptManager::GetLuaState(), [&](lua_State* state) {
        // The caller's own stack has room for the call, and keeps it while the heap fills.
        ASSERT_TRUE(lua_checkstack(state, 2 * kArguments + 16));
        const int top = lua_gettop(state);
        ASSERT_EQ(luaL_dostring(state, "function body() end"), 0);
        lua_getglobal(state, "body");
        for (int i = 0; i < kArguments; ++i) lua_pushinteger(state, i);
        ASSERT_EQ(luaL_dostring(state,
                                "reserve = string.rep('x', 16000) .. 'y' hog = false"
                                " local function fill() while true do hog = {hog} end end"
                                " for i = 1, 20 do pcall(fill) end reserve = nil collectgarbage()"),
                  0);
        thread = ScriptManager::StartThread(state, top + 1);
        started = true;
        lua_settop(state, top);
    });
    EXPECT_TRUE(started);
    EXPECT_EQ(thread, nullptr);
    EXPECT_THAT(mConsole.GetText(), HasSubstr("not enough memory"));
    EXPECT_THAT(Run("hog = nil collectgarbage() return 1 + 1"), ElementsAre("2"));
}

// A thread whose copies of its arguments find no room on its caller's own stack fails to start, and takes the
// function and its arguments off that stack all the same.
TEST_F(ScriptHost, AThreadWithoutRoomOnItsCallersStackLeavesNothingThere) {
    // Less than the stack of a call holds, but not twice as many.
    constexpr int kArguments = 4000;
    ScriptManager::RunProtected(ScriptManager::GetLuaState(), [&](lua_State* state) {
        const int top = lua_gettop(state);
        ASSERT_TRUE(lua_checkstack(state, kArguments + 1));
        ASSERT_EQ(luaL_dostring(state, "function body() end"), 0);
        lua_getglobal(state, "body");
        for (int i = 0; i < kArguments; ++i) lua_pushinteger(state, i);
        EXPECT_EQ(ScriptManager::StartThread(state, top + 1), nullptr);
        EXPECT_EQ(lua_gettop(state), top);
        lua_settop(state, top);
    });
}

// A symbol that a thread is given in a full heap, in the frame's step where nothing else is protected, fails
// that thread's call and leaves no record behind; given once there is room, it is a symbol, equal to another
// of its name.
TEST_F(ScriptHost, ASymbolGivenToAThreadInAFullHeapFailsTheThreadAlone) {
    const int records = ScriptManager::GetPlainObjects().GetSize();
    Run("ThreadStart(function() Yield()"
        "   local hog local function fill() while true do hog = {hog} end end"
        "   for i = 1, 20 do pcall(fill) end"
        "   for i = 1, 100 do pcall(SymbolOf, 'wave') end"
        "   SymbolOf('wave')"
        " end)");
    ScriptManager::Update(0.1f);
    EXPECT_THAT(mConsole.GetText(), HasSubstr("not enough memory"));
    EXPECT_EQ(ScriptManager::GetPlainObjects().GetSize(), records);
    EXPECT_THAT(
        Run("collectgarbage() return SymbolOf('wave') == SymbolOf('wave'), SymbolOf('wave') == 'wave'"),
        ElementsAre("true", "false"));
}

// The release of the threads that have ended, the first that puts a reference back, with the heap full,
// leaves them taken rather than end the program.
TEST_F(ScriptHost, ReferencesReleasedWhenTheHeapIsFullStayTakenAndTheProgramGoesOn) {
    Run("local function go(...)"
        "   ThreadStart(function() end, ...)"
        "   local hog local function fill() while true do hog = {hog} end end"
        "   for i = 1, 20 do pcall(fill) end"
        "   ThreadStart(function() end, ...)"
        " end"
        " local arguments = {} for i = 1, 2000 do arguments[i] = i end go(unpack(arguments))");
    ScriptManager::Update(0.1f);
    EXPECT_THAT(Run("collectgarbage() return 1 + 1"), ElementsAre("2"));
}

// The engine's references to tables, threads and functions are none of the globals that a script may list,
// fill or clear.
TEST_F(ScriptHost, AScriptThatClearsItsGlobalsLeavesTheEnginesReferencesAlone) {
    Run("waiting = ThreadStart(function() Yield() done = true end)"
        " for key in pairs(_G) do if type(key) == 'number' then _G[key] = 0 end end"
        " table.insert(_G, 'mine')");
    ScriptManager::Update(0.1f);
    ScriptManager::Update(0.1f);
    EXPECT_THAT(Run("done, _G[1], #_G"), ElementsAre("true", "mine", "1"));
}

// A script reaches the registry through the debug library. What it puts there in place of the engine's
// metatables and of the tables of its objects is given no metatable and takes none.
TEST_F(ScriptHost, AScriptThatOverwritesTheRegistryLeavesTheEngineItsValues) {
    Run("collected = ThreadStart(function() Yield() end)");
    Run("local registry = debug.getregistry()"
        " for key, value in pairs(registry) do if type(value) == 'table' then registry[key] = 5 end end");
    lua_State* state = State();
    ScriptObject* symbol = ScriptManager::CreateScriptObject(nullptr, nullptr);
    symbol->SetSymbol(Symbol("kept"));
    symbol->PushTable(state);
    symbol->GiveToCollector(state, true);
    ScriptManager::PushObject(state, CacheNew<PropertySet>("a.prop"));
    lua_settop(state, 0);
    for (int frame = 0; frame < 2; ++frame) ScriptManager::Update(0.1f);
    EXPECT_THAT(Run("1 + 1"), ElementsAre("2"));
}

TEST_F(ScriptHost, OneResourceHasOneTableAndItsLocksGoWithIt) {
    const Handle<PropertySet> handle = CacheNew<PropertySet>("a.prop");
    lua_State* state = State();
    const int handles = handle.GetRecord()->GetHandleCount();
    ScriptManager::PushObject(state, handle);
    ScriptManager::PushObject(state, handle);
    EXPECT_TRUE(lua_rawequal(state, -1, -2));
    EXPECT_EQ(handle.GetRecord()->GetScriptLockCount(), 1);
    EXPECT_EQ(handle.GetRecord()->GetHandleCount(), handles + 1);
    lua_setglobal(state, "kept");
    lua_settop(state, 0);

    ScriptManager::Shutdown();
    EXPECT_EQ(handle.GetRecord()->GetScriptLockCount(), 0);
    EXPECT_EQ(handle.GetRecord()->GetHandleCount(), handles);
    EXPECT_TRUE(ScriptManager::GetPlainObjects().IsEmpty());
    EXPECT_TRUE(ScriptManager::GetThreads().IsEmpty());
    EXPECT_TRUE(ScriptManager::GetCollectedObjects().IsEmpty());
}

// A finalizer that runs as the state closes may still be given objects: their records go with the state, and
// leave no lock behind, nor a reference into the registry of the state that the next start opens.
TEST_F(ScriptHost, WhatAFinalizerIsGivenAsTheStateClosesGoesWithIt) {
    const Handle<PropertySet> handle = CacheNew<PropertySet>("a.prop");
    const int handles = handle.GetRecord()->GetHandleCount();
    Run("closing = newproxy(true) getmetatable(closing).__gc = function() kept = PropsOf('a.prop') end");

    ScriptManager::Shutdown();
    EXPECT_EQ(handle.GetRecord()->GetScriptLockCount(), 0);
    EXPECT_EQ(handle.GetRecord()->GetHandleCount(), handles);
    EXPECT_TRUE(ScriptManager::GetPlainObjects().IsEmpty());
    EXPECT_FALSE(ScriptManager::FindScriptObject(handle.GetRecord()));
}

// Nor does a function that the engine keeps of such a finalizer call into the next state, or release there
// a reference that the next state has given to another.
TEST_F(ScriptHost, AFunctionKeptAsTheStateClosesIsNone) {
    Run("closing = newproxy(true) getmetatable(closing).__gc = function() Keep(function() end) end");
    ScriptManager::Shutdown();
    ASSERT_TRUE(gpKept);
    EXPECT_EQ(gpKept->GetReference(), 0);
    gpKept.reset();
}

// A symbol that went to the collector and is pushed again has a table that only the engine holds; when the
// state closes, Lua frees it with all the rest, and the record goes without touching what was its userdata.
TEST_F(ScriptHost, ARecordPushedAgainAfterTheCollectorTookItOutlivesTheState) {
    lua_State* state = State();
    ScriptObject* symbol = ScriptManager::CreateScriptObject(nullptr, nullptr);
    symbol->SetSymbol(Symbol("kept"));
    symbol->PushTable(state);
    symbol->GiveToCollector(state, true);
    symbol->PushTable(state);
    lua_settop(state, 0);
    ASSERT_FALSE(ScriptManager::GetCollectedObjects().IsEmpty());

    ScriptManager::Shutdown();
    EXPECT_TRUE(ScriptManager::GetCollectedObjects().IsEmpty());
}

// The collector's report: the script objects that it freed since the last report and the time since it,
// each beside its mean over the reports since the means were last reset.
TEST_F(ScriptHost, TheCollectorsReportCountsWhatItFreedAndWhen) {
    struct Report {
        int mFreed = -1, mMeanFreed = -1;
        double mSeconds = -1.0, mMeanSeconds = -1.0;
    };
    const auto report = [&](int collected) {
        lua_State* state = State();
        for (int i = 0; i < collected; ++i) {
            ScriptObject* symbol = ScriptManager::CreateScriptObject(nullptr, nullptr);
            symbol->SetSymbol(Symbol("gone"));
            symbol->PushTable(state);
            symbol->GiveToCollector(state, true);
            lua_settop(state, 0);
        }
        ScriptManager::CollectGarbage(true);
        ScriptManager::ReportScriptGCStats();
        Report read;
        const String& line = mConsole.GetLines().back().mText;
        EXPECT_EQ(std::sscanf(line.c_str(),
                              "Script GC: num objs freed: %d (avg: %d), time since last: %lf (avg: %lf)",
                              &read.mFreed, &read.mMeanFreed, &read.mSeconds, &read.mMeanSeconds),
                  4)
            << line;
        return read;
    };
    (void)report(0);
    ScriptManager::ResetScriptGCStats();
    const Report first = report(3);
    EXPECT_EQ(first.mFreed, 3);
    EXPECT_EQ(first.mMeanFreed, 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const Report second = report(1);
    EXPECT_EQ(second.mFreed, 1);
    EXPECT_EQ(second.mMeanFreed, 2);
    EXPECT_GE(second.mSeconds, 0.02);
    EXPECT_NEAR(second.mMeanSeconds, (first.mSeconds + second.mSeconds) / 2, 0.001);

    ScriptManager::ResetScriptGCStats();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const Report afresh = report(0);
    EXPECT_EQ(afresh.mFreed, 0);
    EXPECT_EQ(afresh.mMeanFreed, 0);
    EXPECT_NEAR(afresh.mMeanSeconds, afresh.mSeconds, 0.001);
}

TEST_F(ScriptHost, PropertySetTablesReadAndWriteKeys) {
    const Handle<PropertySet> parent = CacheNew<PropertySet>("parent.prop");
    const Handle<PropertySet> child = CacheNew<PropertySet>("child.prop");
    parent.GetObject()->Set("Position", Vector3{});
    parent.GetObject()->Set("Count", 1);
    child.GetObject()->AddParent(parent);
    ScriptManager::PushObject(State(), child);
    lua_setglobal(State(), "props");

    Run("props['Position'] = {x = 1, y = 2}");
    EXPECT_EQ(child.GetObject()->Get<Vector3>("Position"), (Vector3{1, 2, 0}));
    Run("props['Position'] = '1,2,3'");
    EXPECT_EQ(child.GetObject()->Get<Vector3>("Position"), (Vector3{1, 2, 3}));
    EXPECT_EQ(parent.GetObject()->Get<Vector3>("Position"), (Vector3{}));
    // A text for a key that only the parent holds makes it the child's own.
    parent.GetObject()->Set("Aim", Vector3{});
    Run("props['Aim'] = '4,5,6'");
    EXPECT_EQ(child.GetObject()->Get<Vector3>("Aim"), (Vector3{4, 5, 6}));
    EXPECT_EQ(parent.GetObject()->Get<Vector3>("Aim"), (Vector3{}));
    Run("props['Count'] = 2.9");
    EXPECT_EQ(child.GetObject()->Get<int>("Count"), 2);
    EXPECT_THAT(Run("props['Missing']"), ElementsAre("nil"));
    Run("props['Missing'] = 1");
    EXPECT_THAT(mConsole.GetText(), HasSubstr("Key \"UNKNOWN\" not found in property set\n"));

    // A container that a script has read may change in place, so it is never dropped as redundant.
    using List = DCArray<int>;
    parent.GetObject()->Set("List", List{1, 2});
    child.GetObject()->Set("List", List{1, 2});
    Run("list = props['List']");
    child.GetObject()->RemoveRedundantKeys();
    EXPECT_FALSE(child.GetObject()->GetKeyInfo("List", KeyScope::eLocal)->IsRemoved());
}

// In text mode, as a launcher page's command runs, numbers, flags and small math values come as their texts,
// each as one value: a pair of numbers without a text form of its own is written as a vector is.
TEST_F(ScriptHost, InTextModeValuesComeAsTheirTexts) {
    PropertySet& set = *CacheNew<PropertySet>("text.prop").GetObject();
    set.Set("Count", 7);
    set.Set("Scale", 2.5f);
    set.Set("Shown", true);
    set.Set("Size", Vector2{1.0f, 2.0f});
    set.Set("Range", TRange<float>{-1.0f, 0.5f});
    set.Set("Place", Vector3{1.0f, 2.0f, 3.0f});
    ScriptManager::PushObject(State(), set.GetHandle());
    lua_setglobal(State(), "props");
    ScriptManager::SetTextMode(true);
    const std::vector<String> texts =
        Run("return type(props['Count']), props['Count'], props['Scale'], props['Shown'], props['Size'], "
            "props['Range'], props['Place']");
    ScriptManager::SetTextMode(false);
    EXPECT_THAT(texts, ElementsAre("string", "7", "2.500000", "true", "1.000000,2.000000",
                                   "-1.000000,0.500000", "1.000000,2.000000,3.000000"));
    EXPECT_THAT(Run("return type(props['Count']), props['Size'].y"), ElementsAre("number", "2"));
}

TEST_F(ScriptHost, APendingScriptStartsAFreshState) {
    WriteScript("first.lua", "firstGlobal = 1 ThreadStart(function() while true do Yield() end end)");
    WriteScript("second.lua", "secondGlobal = firstGlobal or 2");
    ScriptManager::SetPendingScript("first.lua");
    ScriptManager::SetPendingScript("second.lua");
    ScriptManager::Update(0.1f);
    EXPECT_EQ(ScriptManager::GetThreads().GetSize(), 0);
    EXPECT_THAT(Run("secondGlobal"), ElementsAre("2"));
    EXPECT_THAT(Run("type(Twice)"), ElementsAre("function"));
    EXPECT_EQ(ScriptManager::GetCurrentScript(), "second.lua");
}

// A module knows its name while it runs, and the name of the module that required it comes back after it,
// also when it fails; the failure still reaches the caller.
TEST_F(ScriptHost, AModuleThatFailsGivesBackTheNameOfTheOneThatRequiredIt) {
    WriteScript("broken.lua", "brokenSaw = _REQUIREDNAME undefinedFunction()");
    WriteScript("outer.lua", "innerLoaded = pcall(require, 'broken') outerSaw = _REQUIREDNAME");
    Run("require('outer') loaded, message = pcall(require, 'broken')");
    EXPECT_THAT(Run("brokenSaw, innerLoaded, outerSaw"), ElementsAre("broken", "false", "outer"));
    EXPECT_THAT(Run("loaded, _REQUIREDNAME"), ElementsAre("false", "nil"));
    EXPECT_THAT(Run("message"), ElementsAre(HasSubstr("undefinedFunction")));
}

// A module loads once, found by the patterns of LUA_PATH, into a table of loaded modules that a script may
// take away; one that no pattern finds names the path.
TEST_F(ScriptHost, AModuleLoadsOnceAndOneThatNoPatternFindsNamesThePath) {
    WriteScript("counted.lua", "loads = (loads or 0) + 1 return 'module'");
    EXPECT_THAT(Run("return require('counted'), require('counted'), loads, _LOADED.counted"),
                ElementsAre("module", "module", "1", "module"));
    EXPECT_THAT(Run("_LOADED = 5 return require('counted'), loads, type(_LOADED)"),
                ElementsAre("module", "2", "table"));
    EXPECT_THAT(
        Run("LUA_PATH = 'x/?.lua;?.txt' return pcall(require, 'nowhere')"),
        ElementsAre("false", HasSubstr("could not load package `nowhere' from path `x/?.lua;?.txt'")));
}

// Scripts of every legal shape load as the older dialect reads them: a first line that starts with "#" is
// skipped, comments end and strings go on at line ends of every kind, a long bracket holds whatever closes
// its nested ones, a generic `for` over a table starts after the key that its third value gives, and a
// literal rounds to the largest float or beyond it as a float reading of it does. The loader's messages name
// the script as it was asked for, at the line that the file counts.
TEST_F(ScriptHost, ScriptsOfEveryShapeLoadAsWritten) {
    const struct {
        const char* text;
        const char* result;
    } cases[] = {
        {"#!/usr/bin/game\nshape = 1", "1"},
        {"# only a first line", "nil"},
        {"-- a comment\rshape = 0 for k, v in {5, 6} do shape = shape + v end", "11"},
        {"shape = 'a\\\r\n0.1' .. 'b\\\n\r0.1' .. 'c\\\r0.1'", "a\n0.1b\n0.1c\n0.1"},
        {"shape = [[ [[a]] ]=]]", " [[a]] ]="},
        {"--[[ [[a]] ]=]] shape = 2", "2"},
        {"shape = [=[1.1 [[ -- ]=] for k, v in {5} do shape = shape .. v end", "1.1 [[ -- 5"},
        {"--[==[ 0.1 [[ ]==] shape = 0 for k, v in {5, 6} do shape = shape + v end", "11"},
        {"shape = '' for k, v in {5, 6, 7}, 0, 1 do shape = shape .. v end", "67"},
        {"shape = 3.4028235e38 < 1e999 and 3.4028236e38 == 1e999", "true"},
        {"#x\nc = (", "shape.lua:2: unexpected symbol near '<eof>'"},
        {"\x1bLua", "shape.lua: precompiled chunks are not loaded"},
        {"shape = 1 for k, v in\ndo end", "shape.lua:2: unexpected symbol near 'do'"},
    };
    for (const auto& shape : cases) {
        WriteScript("shape.lua", shape.text);
        EXPECT_THAT(Run("shape = nil local chunk, message = loadfile('shape.lua')"
                        " if not chunk then return message end chunk() return shape"),
                    ElementsAre(shape.result))
            << shape.text;
    }
    EXPECT_THAT(Run("select(2, loadstring(string.dump(function() end)))"),
                ElementsAre("binary string: precompiled chunks are not loaded"));
}

// A script named with folders is found as the loader reads it, by its file name, and only the extension of
// that name becomes the enciphered one, whatever dots the folders hold.
TEST_F(ScriptHost, AScriptNamedWithFoldersIsFoundAsItIsRead) {
    WriteScript("menu.lua", "menuRuns = (menuRuns or 0) + 1");
    Run("dofile('./menu') dofile('scripts.d/menu') LUA_PATH = './?.lua' require 'menu'");
    EXPECT_THAT(Run("menuRuns"), ElementsAre("3"));
    EXPECT_TRUE(ScriptManager::HasScript("./menu.lua"));
}

TEST_F(ScriptHost, AMissingScriptIsReported) {
    EXPECT_FALSE(ScriptManager::DoLoad("absent.lua"));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("cannot read absent.lua: No such file or directory"));
    EXPECT_THAT(mConsole.GetText(), HasSubstr("ScriptManager::DoLoad:\"absent.lua\" failed to load.\n"));
}

}  // namespace
}  // namespace kestrune
