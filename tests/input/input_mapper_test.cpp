#include "input/input_mapper.h"
#include "api/script_groups.h"
#include "input/game_pad.h"
#include "input/input_codes.h"
#include "input/input_system.h"
#include "input/platform_input_mapper.h"
#include "input/window_modes.h"
#include "platform/game_pad.h"
#include "script/script_manager.h"
#include "support/console_capture.h"
#include "support/needs.h"
#include "support/resource_fixture.h"
#include "support/script_fixture.h"

namespace kestrune {
namespace {

using testing::ElementsAre;
using Kind = platform::WindowEvent::Kind;

// A callback of any callable, for the tests.
class EventCallback final : public FunctionBase {
public:
    explicit EventCallback(std::function<void(const InputMapper::RawEvent&)> function)
        : mFunction(std::move(function)) {}
    void Call(ValueRef value) override {
        if (const auto* event = value.As<InputMapper::RawEvent>()) mFunction(*event);
    }

private:
    std::function<void(const InputMapper::RawEvent&)> mFunction;
};

template <class Function>
CallbackPtr OnEvent(Function function) {
    return std::make_unique<EventCallback>(std::move(function));
}

struct Seen {
    std::string mWho;
    int mKey, mType;
    std::uint32_t mAgentId;
    float mY;
};

class Input : public ResourceFixture {
protected:
    Input() {
        RegisterInputTypes();
        PlatformInputMapper::Initialize();
        InputMapper::SetInputEnabled(true);
    }
    ~Input() override {
        InputMapper::DeactivateAll();
        InputMapper::UpdateAll();
        InputMapper::SetInputEnabled(false);
        PlatformInputMapper::Shutdown();
    }

    // A mapper in the cache whose mappings note what they see.
    Handle<InputMapper> Mapper(std::string_view name, std::initializer_list<std::pair<int, int>> events) {
        Handle<InputMapper> mapper = CacheNew<InputMapper>(name);
        for (const auto& [code, type] : events) {
            mapper.GetObject()->AddEventCallback(
                code, type, OnEvent([this, who = std::string(name)](const InputMapper::RawEvent& event) {
                    mSeen.push_back({who, event.mKey, event.mType, event.mAgentId, event.mY});
                }));
        }
        return mapper;
    }

    // The game's window, made the active one, where the pad's events name what lies under the cursor.
    static bool OpenActive(GameWindow& window) {
        if (!window.Create("Pad", Rect{.left = 0, .right = 64, .top = 0, .bottom = 48})) return false;
        window.mbActive = true;
        return true;
    }

    std::vector<std::string> SeenText() const {
        std::vector<std::string> text;
        for (const Seen& seen : mSeen)
            text.push_back(seen.mWho + " " + std::to_string(seen.mKey) + " " + std::to_string(seen.mType));
        return text;
    }

    static platform::WindowEvent Mouse(Kind kind, int clicks = 1) {
        return {.mKind = kind, .mButton = 0, .mClicks = clicks};
    }

    std::vector<Seen> mSeen;
};

TEST_F(Input, ADoubleClickReachesEveryMapperInActivationOrder) {
    const std::initializer_list<std::pair<int, int>> mouse = {{768, 0}, {768, 1}, {772, 1}};
    Handle<InputMapper> first = Mapper("first.imap", mouse);
    Handle<InputMapper> second = Mapper("second.imap", mouse);
    first.GetObject()->SetActive(true);
    second.GetObject()->SetActive(true);

    GameWindowPlayMode play;
    for (const platform::WindowEvent& event :
         {Mouse(Kind::eMouseDown), Mouse(Kind::eMouseUp), Mouse(Kind::eMouseDown, 2), Mouse(Kind::eMouseUp)})
        play.HandleEvent(event);
    // A held key gives one press.
    play.HandleEvent({.mKind = Kind::eKeyDown, .mKey = 'A'});
    play.HandleEvent({.mKind = Kind::eKeyDown, .mKey = 'A', .mbRepeat = true});
    EXPECT_EQ(InputMapper::GetQueuedEventCount(), 5u);
    InputMapper::UpdateAll();

    EXPECT_THAT(SeenText(), ElementsAre("first.imap 768 0", "second.imap 768 0", "first.imap 768 1",
                                        "second.imap 768 1", "first.imap 772 1", "second.imap 772 1",
                                        "first.imap 768 1", "second.imap 768 1"));
}

// The right and middle buttons give their presses and releases, the wheel a notch up or down as a release,
// and an extra button or a wheel event without a turn nothing.
TEST_F(Input, TheOtherButtonsAndTheWheelGiveTheirCodes) {
    using namespace InputCode;
    Handle<InputMapper> mouse = Mapper("mouse.imap", {{kMouseRightButton, 0},
                                                      {kMouseRightButton, 1},
                                                      {kMouseMiddleButton, 0},
                                                      {kMouseMiddleButton, 1},
                                                      {kMouseWheelUp, 1},
                                                      {kMouseWheelDown, 1}});
    mouse.GetObject()->SetActive(true);
    GameWindowPlayMode play;
    const struct {
        platform::WindowEvent mEvent;
        bool mHandled;
    } events[] = {
        {{.mKind = Kind::eMouseDown, .mButton = 1}, true},  {{.mKind = Kind::eMouseUp, .mButton = 1}, true},
        {{.mKind = Kind::eMouseDown, .mButton = 2}, true},  {{.mKind = Kind::eMouseUp, .mButton = 2}, true},
        {{.mKind = Kind::eMouseDown, .mButton = 3}, false}, {{.mKind = Kind::eMouseUp, .mButton = 3}, false},
        {{.mKind = Kind::eMouseWheel, .mY = 1}, true},      {{.mKind = Kind::eMouseWheel, .mY = -2}, true},
        {{.mKind = Kind::eMouseWheel, .mY = 0}, false},
    };
    for (const auto& [event, handled] : events) EXPECT_EQ(play.HandleEvent(event), handled);
    InputMapper::UpdateAll();
    EXPECT_THAT(SeenText(), ElementsAre("mouse.imap 769 0", "mouse.imap 769 1", "mouse.imap 770 0",
                                        "mouse.imap 770 1", "mouse.imap 801 1", "mouse.imap 802 1"));
}

// The game mode forwards to its current sub-mode: the system message turns input off and swallows key
// releases, and play again turns it back on; leaving the game mode leaves play.
TEST_F(Input, TheSystemMessageModeTurnsInputOffAndSwallowsKeyReleases) {
    GameWindowGameMode game;
    EXPECT_EQ(game.GetSubMode(), GameWindowGameMode::ePlay);
    game.SetSubMode(GameWindowGameMode::eSystemMessage);
    EXPECT_FALSE(InputMapper::IsInputEnabled());
    EXPECT_TRUE(game.HandleEvent({.mKind = Kind::eKeyUp, .mKey = 'A'}));
    EXPECT_FALSE(game.HandleEvent({.mKind = Kind::eKeyDown, .mKey = 'A'}));
    EXPECT_FALSE(game.HandleEvent({.mKind = Kind::eMouseDown}));
    EXPECT_EQ(InputMapper::GetQueuedEventCount(), 0u);
    game.SetSubMode(GameWindowGameMode::ePlay);
    EXPECT_TRUE(InputMapper::IsInputEnabled());
    EXPECT_TRUE(game.HandleEvent({.mKind = Kind::eKeyUp, .mKey = 'A'}));
    EXPECT_EQ(InputMapper::GetQueuedEventCount(), 1u);
    game.LeaveMode();
    EXPECT_FALSE(InputMapper::IsInputEnabled());
    game.EnterMode();
    EXPECT_TRUE(InputMapper::IsInputEnabled());
    // No sub-mode handles nothing.
    game.SetSubMode(GameWindowGameMode::eNone);
    EXPECT_FALSE(game.HandleEvent({.mKind = Kind::eKeyUp, .mKey = 'A'}));
    game.RenderOverlay();
    game.AfterPresent();
}

TEST_F(Input, AKeyHeardPressedIsHeardReleasedAlsoWithAlt) {
    Handle<InputMapper> keys = Mapper("keys.imap", {{65, 0}, {65, 1}});
    keys.GetObject()->SetActive(true);
    InputMapper::UpdateAll();
    const auto key = [](Kind kind, bool alt) {
        return platform::WindowEvent{.mKind = kind, .mKey = 'A', .mbAlt = alt};
    };
    const struct {
        platform::WindowEvent mPress, mRelease;
        std::vector<std::string> mHeard;
    } cases[] = {
        {key(Kind::eKeyDown, false), key(Kind::eKeyUp, true), {"keys.imap 65 0", "keys.imap 65 1"}},
        {key(Kind::eKeyDown, true), key(Kind::eKeyUp, true), {}},
        {key(Kind::eKeyDown, false), key(Kind::eKeyUp, false), {"keys.imap 65 0", "keys.imap 65 1"}},
    };
    GameWindowPlayMode play;
    for (const auto& each : cases) {
        mSeen.clear();
        play.HandleEvent(each.mPress);
        play.HandleEvent(each.mRelease);
        // A second release is no key held.
        play.HandleEvent(key(Kind::eKeyUp, true));
        InputMapper::UpdateAll();
        EXPECT_EQ(SeenText(), each.mHeard);
    }
}

// Alt, F10 and keys pressed with Alt are the desktop's. A move over the game's window in the background is
// not the game's; over the active window it hides the desktop's cursor, and the mouse's leaving the window
// ends the move and shows that cursor again.
TEST_F(Input, TheDesktopsKeysGiveNoEventAndTheMouseLeavingTheWindowShowsTheDesktopsCursor) {
    using namespace InputCode;
    Handle<InputMapper> mapper =
        Mapper("all.imap", {{18, 0}, {18, 1}, {121, 0}, {121, 1}, {kMouseMove, 0}, {kMouseMove, 1}});
    mapper.GetObject()->SetActive(true);
    GameWindow window;
    ASSERT_TRUE(window.Create("Modes", Rect{.left = 0, .right = 64, .top = 0, .bottom = 48}));
    GameWindowPlayMode play;
    for (const int key : {18, 121}) {
        EXPECT_FALSE(play.HandleEvent({.mKind = Kind::eKeyDown, .mKey = key})) << key;
        EXPECT_FALSE(play.HandleEvent({.mKind = Kind::eKeyUp, .mKey = key})) << key;
    }
    window.mbActive = false;
    window.mbShowSystemCursor = true;
    EXPECT_FALSE(play.HandleEvent({.mKind = Kind::eMouseMove, .mX = 16, .mY = 12}));
    EXPECT_TRUE(window.mbShowSystemCursor);
    window.mbActive = true;
    EXPECT_TRUE(play.HandleEvent({.mKind = Kind::eMouseMove, .mX = 16, .mY = 12}));
    EXPECT_FALSE(window.mbShowSystemCursor);
    EXPECT_TRUE(play.HandleEvent({.mKind = Kind::eMouseLeave}));
    EXPECT_TRUE(window.mbShowSystemCursor);
    InputMapper::UpdateAll();
    EXPECT_THAT(SeenText(), ElementsAre("all.imap 784 0", "all.imap 784 1"));
}

TEST_F(Input, WhatACallbackRemovesOrSwitchesOffStaysSilent) {
    Handle<InputMapper> clearing = Mapper("clearing.imap", {{65, 0}, {65, 0}});
    Handle<InputMapper> later = Mapper("later.imap", {{65, 0}, {66, 0}});
    InputMapper* mapper = clearing.GetObject();
    // The first mapping clears its own mapper and queues another event, which this pass still delivers.
    mapper->AddCallback(0, OnEvent([&](const InputMapper::RawEvent&) {
                            mapper->ClearEvents();
                            InputMapper::QueueEvent(66, 0, 0, 0, 0, -1, nullptr);
                        }));
    mapper->SetActive(true);
    later.GetObject()->SetActive(true);
    InputMapper::QueueEvent(65, 0, 0, 0, 0, -1, nullptr);
    InputMapper::UpdateAll();
    EXPECT_THAT(SeenText(), ElementsAre("clearing.imap 65 0", "later.imap 65 0", "later.imap 66 0"));

    // A mapper that switches itself off ends the walk: the mappers after it miss that event.
    mSeen.clear();
    InputMapper* self = later.GetObject();
    Handle<InputMapper> last = Mapper("last.imap", {{66, 0}});
    last.GetObject()->SetActive(true);
    InputMapper::UpdateAll();
    self->AddCallback(1, OnEvent([&](const InputMapper::RawEvent&) { self->SetActive(false); }));
    InputMapper::QueueEvent(66, 0, 0, 0, 0, -1, nullptr);
    InputMapper::QueueEvent(66, 0, 0, 0, 0, -1, nullptr);
    InputMapper::UpdateAll();
    EXPECT_THAT(SeenText(), ElementsAre("later.imap 66 0", "last.imap 66 0"));

    // One that switches off a mapper before it goes on to the mappers after it.
    mSeen.clear();
    Handle<InputMapper> first = Mapper("first.imap", {{67, 0}});
    Handle<InputMapper> middle = Mapper("middle.imap", {{67, 0}});
    Handle<InputMapper> after = Mapper("after.imap", {{67, 0}});
    for (Handle<InputMapper>* each : {&first, &middle, &after}) each->GetObject()->SetActive(true);
    middle.GetObject()->AddCallback(
        0, OnEvent([&](const InputMapper::RawEvent&) { first.GetObject()->SetActive(false); }));
    InputMapper::UpdateAll();
    InputMapper::QueueEvent(67, 0, 0, 0, 0, -1, nullptr);
    InputMapper::UpdateAll();
    EXPECT_THAT(SeenText(), ElementsAre("first.imap 67 0", "middle.imap 67 0", "after.imap 67 0"));
}

// A function that queues the event it answers, as a script does that wants to hear it again the next frame,
// hears it once more in this pass and then from frame to frame, rather than holding the frame for ever.
TEST_F(Input, AnEventQueuedInAnswerToOneQueuedInThePassWaitsForTheNextFrame) {
    Handle<InputMapper> again = Mapper("again.imap", {{65, 0}});
    int heard = 0;
    again.GetObject()->AddCallback(0, OnEvent([&](const InputMapper::RawEvent&) {
                                       if (++heard < 1000)
                                           InputMapper::QueueEvent(65, 0, 0, 0, 0, -1, nullptr);
                                   }));
    again.GetObject()->SetActive(true);
    InputMapper::QueueEvent(65, 0, 0, 0, 0, -1, nullptr);
    InputMapper::UpdateAll();
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(InputMapper::GetQueuedEventCount(), 1u);
    InputMapper::UpdateAll();
    EXPECT_EQ(heard, 4);
}

// A restart in the same process keeps the window and its input on, yet the next game hears nothing that the
// last one queued in its last frame: the events go with the mappers at the shutdown.
TEST_F(Input, TheNextGameHearsNoEventThatTheLastOneQueued) {
    Handle<InputMapper> mapper = Mapper("keys.imap", {{65, 0}});
    mapper.GetObject()->SetActive(true);
    InputMapper::UpdateAll();
    InputMapper::QueueEvent(65, 0, 0, 0, 0, -1, nullptr);
    InputMapper::DeactivateAll();
    mapper.GetObject()->SetActive(true);
    InputMapper::UpdateAll();
    EXPECT_TRUE(mSeen.empty());
    InputMapper::QueueEvent(65, 0, 0, 0, 0, -1, nullptr);
    InputMapper::UpdateAll();
    EXPECT_THAT(SeenText(), ElementsAre("keys.imap 65 0"));
}

TEST_F(Input, ActivationWaitsForTheNextUpdateAndFiltersNameTheirMappers) {
    Handle<InputMapper> a = Mapper("a.imap", {{65, 0}});
    Handle<InputMapper> b = Mapper("b.imap", {{65, 0}});
    a.GetObject()->SetActive(true);
    a.GetObject()->SetActive(true);
    b.GetObject()->SetActive(true);
    EXPECT_TRUE(InputMapper::GetActiveMappers().empty());
    InputMapper::QueueEvent(65, 0, 0, 0, 0, -1, b.GetObject());
    InputMapper::UpdateAll();
    EXPECT_THAT(SeenText(), ElementsAre("b.imap 65 0"));
    EXPECT_EQ(InputMapper::GetActiveMappers().size(), 2u);

    // Events queued while input is off are lost.
    mSeen.clear();
    InputMapper::SetInputEnabled(false);
    InputMapper::QueueEvent(65, 0, 0, 0, 0, -1, nullptr);
    InputMapper::SetInputEnabled(true);
    InputMapper::UpdateAll();
    EXPECT_TRUE(mSeen.empty());

    // Switched off all at once, a mapper that waits to join stays out; the scripts' switch takes only those
    // that have joined.
    InputMapper::DeactivateAllActive();
    a.GetObject()->SetActive(true);
    InputMapper::DeactivateAllActive();
    EXPECT_TRUE(a.GetObject()->IsActive());
    b.GetObject()->SetActive(true);
    InputMapper::DeactivateAll();
    EXPECT_FALSE(a.GetObject()->IsActive() || b.GetObject()->IsActive());
    InputMapper::QueueEvent(65, 0, 0, 0, 0, -1, nullptr);
    InputMapper::UpdateAll();
    EXPECT_TRUE(InputMapper::GetActiveMappers().empty());
    EXPECT_TRUE(mSeen.empty());
}

TEST_F(Input, AnImapFileIsItsNameAndItsMappings) {
    InputMapper mapper;
    mapper.mName = "keys.imap";
    mapper.AddEvent(65, 1, "OnKey");
    // An element has no block of its own; its text has.
    const ByteWriter mappings = ByteWriter().U32(1).I32(65).I32(1).Block(ByteWriter().Text("OnKey"));
    const ByteWriter body = ByteWriter().Block(ByteWriter().Text("keys.imap")).Block(mappings);
    EXPECT_EQ(WriteBody(RefTo(mapper)), body.Get());

    InputMapper read;
    ASSERT_TRUE(ReadBody(read, body));
    ASSERT_EQ(read.mMappedEvents.GetSize(), 1);
    EXPECT_EQ(read.mMappedEvents[0].mScriptFunction, "OnKey");
    EXPECT_EQ(read.mMappedEvents[0].mEvent, 1);
}

TEST_F(Input, SetEventFunctionDropsTheBracketsAndBadIndicesChangeNothing) {
    InputMapper mapper;
    mapper.AddEvent(65, 0, "OnKey()");
    mapper.SetEventFunction(0, "OnKey(x)");
    mapper.SetEventFunction(3, "Other");
    mapper.SetEventInput(-1, 9);
    mapper.DeleteEvent(1);
    ASSERT_EQ(mapper.mMappedEvents.GetSize(), 1);
    EXPECT_EQ(mapper.mMappedEvents[0].mScriptFunction, "OnKey");
    EXPECT_EQ(mapper.mMappedEvents[0].mInputCode, 65);
    mapper.SetEventFunction(0, "OnKey(a)(b)");
    EXPECT_EQ(mapper.mMappedEvents[0].mScriptFunction, "OnKey(a)");
}

TEST(InputCodes, NamesListThePadCodesThatMapToThem) {
    PlatformInputMapper::Initialize();
    EXPECT_EQ(InputCode::GetDisplayName(524), "D-Pad Up ( - UNKNOWN - , Wii Up)");
    EXPECT_EQ(InputCode::GetDisplayName(65), "A");
    EXPECT_EQ(InputCode::GetDisplayName(112), "F1");
    EXPECT_EQ(InputCode::GetDisplayName(105), "NumberPad 9");
    EXPECT_EQ(InputCode::GetDisplayName(519), "Button 7 (Xbox Start)");
    PlatformInputMapper::Shutdown();
    EXPECT_EQ(InputCode::GetDisplayName(768), "Mouse Left Button");
    // The last of each run of codes is named as the others are.
    for (const auto& [code, name] : {std::pair(int('9'), "9"), std::pair(int('Z'), "Z"),
                                     std::pair(123, "F12"), std::pair(InputCode::kButton0 + 9, "Button 9")})
        EXPECT_EQ(InputCode::GetDisplayName(code), name) << code;
}

TEST(GamePadDeadZone, ScalesWhatLiesOutsideIt) {
    const struct {
        float mValue, mDeadZone, mExpected;
    } cases[] = {{0.2f, 0.25f, 0.0f},
                 {0.625f, 0.25f, 0.5f},
                 {-1.0f, 0.25f, -1.0f},
                 {1.0f, 1.0f, 0.0f},
                 {0.5f, 0.0f, 0.5f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(GamePad::ApplyDeadZone(c.mValue, c.mDeadZone), c.mExpected);
    GamePad::SetJoystickDeadZones(1.5f, -0.2f);
    EXPECT_EQ(GamePad::GetJoystickDeadZones(), (Vector2{1.0f, 0.0f}));
    // What is no number keeps the dead zone that was.
    const ConsoleCapture console;
    GamePad::SetJoystickDeadZones(std::numeric_limits<float>::quiet_NaN(), 0.5f);
    EXPECT_EQ(GamePad::GetJoystickDeadZones(), (Vector2{1.0f, 0.5f}));
    EXPECT_EQ(console.GetText(), "Warning, a joystick dead zone that is no number is ignored\n");
    GamePad::SetJoystickDeadZones(GamePad::kDefaultDeadZone, GamePad::kDefaultDeadZone);
}

// While the joystick option is off the pad's cursor is the cursor, yet a disabled cursor stays where it was.
TEST(GameCursor, ADisabledCursorKeepsItsLastPositionAlsoFromThePad) {
    InputSystem::Initialize();
    const bool joystick = GamePad::IsJoystickEnabled();
    GamePad::SetJoystickEnabled(false);
    GamePad::SetCursorLimits(0, 0, 100, 100);
    GamePad::SetVirtualCursor(3, 4);
    EXPECT_EQ(GetCursorPosition(), std::pair(3, 4));
    SetCursorEnabled(false);
    GamePad::SetVirtualCursor(5, 6);
    EXPECT_EQ(GetCursorPosition(), std::pair(3, 4));
    SetCursorEnabled(true);
    EXPECT_EQ(GetCursorPosition(), std::pair(5, 6));
    GamePad::SetJoystickEnabled(joystick);
    InputSystem::Shutdown();
}

// A disabled cursor answers where the cursor was in client pixels, as the enabled one did, also in a window
// away from the desktop's corner.
TEST(GameCursor, ADisabledCursorAnswersInTheClientPixelsOfTheEnabledOne) {
    GameWindow window;
    ASSERT_TRUE(window.Create("Cursor", Rect{.left = 100, .right = 164, .top = 100, .bottom = 148}));
    const std::pair<int, int> enabled = GetCursorPosition();
    SetCursorEnabled(false);
    EXPECT_EQ(GetCursorPosition(), enabled);
    SetCursorPosition(10, 12);
    EXPECT_EQ(GetCursorPosition(), std::pair(10, 12));
    SetCursorEnabled(true);
}

// The cursor rolls over one agent at a time: a move straight from one onto another rolls off the first
// before it rolls onto the second, an agent that has gone is rolled off no more, and a mapper that joins
// learns what lies under the cursor.
TEST_F(Input, TheCursorRollsOverOneAgentAtATimeAndAJoiningMapperLearnsWhich) {
    GameWindow window;
    ASSERT_TRUE(OpenActive(window));
    // The hooks take no captures; a repeated run starts them afresh.
    static std::uint32_t under;
    static bool secondAlive;
    under = 0;
    secondAlive = true;
    SetPickHooks({.mpAgentAt = [](int, int, bool) { return under; }});
    InputMapper::SetAgentHooks({.mpGetName = [](std::uint32_t id) {
        return id == 7 || (id == 8 && secondAlive) ? std::optional<String>("Agent") : std::nullopt;
    }});
    Handle<InputMapper> first = Mapper("first.imap", {{800, 0}, {800, 1}});
    Handle<InputMapper> second = Mapper("second.imap", {{800, 0}, {800, 1}});
    first.GetObject()->SetActive(true);
    under = 7;
    InputMapper::UpdateAll();
    under = 8;
    InputMapper::UpdateAll();
    second.GetObject()->SetActive(true);
    InputMapper::UpdateAll();
    secondAlive = false;
    under = 0;
    InputMapper::UpdateAll();
    under = 7;
    InputMapper::UpdateAll();

    std::vector<std::string> heard;
    for (const Seen& seen : mSeen)
        heard.push_back(fmt::format("{} {} {}", seen.mWho, seen.mType, seen.mAgentId));
    EXPECT_THAT(heard, ElementsAre("first.imap 0 7", "first.imap 1 7", "first.imap 0 8", "first.imap 0 8",
                                   "second.imap 0 8", "first.imap 0 7", "second.imap 0 7"));
    SetPickHooks({});
    InputMapper::SetAgentHooks({});
}

TEST_F(Input, APadReportsChangesThroughThePlatformTable) {
    // Buttons and the hat name the agent under the cursor, as mouse clicks do. The window never has the
    // focus here, yet the pad must be heard.
    GameWindow window;
    ASSERT_TRUE(OpenActive(window));
    SetPickHooks({.mpAgentAt = [](int, int, bool) -> std::uint32_t { return 7; }});
    InputMapper::SetAgentHooks({.mpGetName = [](std::uint32_t id) {
        return id == 7 ? std::optional<String>("Hero") : std::nullopt;
    }});
    platform::VirtualGamePad pad;
    KESTRUNE_NEEDS(pad.IsAttached(), "virtual game controller");
    Handle<InputMapper> mapper = Mapper("pad.imap", {{512, 0},
                                                     {768, 0},
                                                     {772, 1},
                                                     {512, 1},
                                                     {768, 1},
                                                     {524, 0},
                                                     {526, 0},
                                                     {525, 0},
                                                     {527, 0},
                                                     {527, 1},
                                                     {1024, 0},
                                                     {1025, 0}});
    mapper.GetObject()->SetActive(true);
    GamePad::Initialize();
    // The first read only learns what is held.
    pad.SetButton(0, true);
    InputMapper::UpdateAll();
    EXPECT_TRUE(mSeen.empty());

    pad.SetButton(0, false);
    InputMapper::UpdateAll();
    pad.SetButton(0, true);
    InputMapper::UpdateAll();
    // The clock stands still here, so the next press comes within the double-click time.
    pad.SetButton(0, false);
    InputMapper::UpdateAll();
    pad.SetButton(0, true);
    InputMapper::UpdateAll();
    // A double click starts the count afresh: the press after it is a press.
    pad.SetButton(0, false);
    InputMapper::UpdateAll();
    pad.SetButton(0, true);
    InputMapper::UpdateAll();
    EXPECT_THAT(SeenText(),
                ElementsAre("pad.imap 512 1", "pad.imap 768 1", "pad.imap 512 0", "pad.imap 768 0",
                            "pad.imap 512 1", "pad.imap 768 1", "pad.imap 772 1", "pad.imap 512 1",
                            "pad.imap 768 1", "pad.imap 512 0", "pad.imap 768 0"));
    EXPECT_EQ(std::ranges::count(mSeen, 7u, &Seen::mAgentId), 11);

    // A press later than the double-click time after the last is a press again.
    mSeen.clear();
    platform::SetClockStep(100);
    pad.SetButton(0, false);
    InputMapper::UpdateAll();
    for (int frame = 0; frame < 6; ++frame) GetFrameClock().UpdateFrameTimer();
    pad.SetButton(0, true);
    InputMapper::UpdateAll();
    platform::SetClockStep(std::nullopt);
    EXPECT_THAT(SeenText(),
                ElementsAre("pad.imap 512 1", "pad.imap 768 1", "pad.imap 512 0", "pad.imap 768 0"));

    mSeen.clear();
    pad.SetDirections(true, false, false, false);
    InputMapper::UpdateAll();
    pad.SetDirections(true, false, false, true);
    InputMapper::UpdateAll();
    // The diagonals hold both of their directions; then left, right and down alone.
    for (const auto& [up, down, left, right] :
         {std::tuple(false, true, true, false), std::tuple(true, false, true, false),
          std::tuple(false, true, false, true), std::tuple(false, false, true, false),
          std::tuple(false, false, false, true), std::tuple(false, true, false, false)}) {
        pad.SetDirections(up, down, left, right);
        InputMapper::UpdateAll();
    }
    EXPECT_THAT(SeenText(),
                ElementsAre("pad.imap 524 0", "pad.imap 526 0", "pad.imap 525 0", "pad.imap 527 0",
                            "pad.imap 524 0", "pad.imap 525 0", "pad.imap 526 0", "pad.imap 527 1",
                            "pad.imap 527 0", "pad.imap 526 0", "pad.imap 527 1", "pad.imap 525 0"));
    EXPECT_EQ(std::ranges::count(mSeen, 7u, &Seen::mAgentId), 12);

    mSeen.clear();
    pad.SetAxis(platform::GamePadState::eLeftY, -32768);
    InputMapper::UpdateAll();
    pad.SetAxis(platform::GamePadState::eRightY, -32768);
    InputMapper::UpdateAll();
    EXPECT_THAT(SeenText(), ElementsAre("pad.imap 1024 0", "pad.imap 1025 0"));
    EXPECT_EQ(mSeen.front().mAgentId, 0u);
    // Sticks pushed up are heard as up, and scripts see up as positive.
    EXPECT_EQ(mSeen[0].mY, 1.0f);
    EXPECT_EQ(mSeen[1].mY, 1.0f);
    // Each stick has a dead zone of its own.
    mSeen.clear();
    const Vector2 deadZones = GamePad::GetJoystickDeadZones();
    GamePad::SetJoystickDeadZones(0.9f, 0.0f);
    pad.SetAxis(platform::GamePadState::eLeftY, -16384);
    pad.SetAxis(platform::GamePadState::eRightY, -16384);
    InputMapper::UpdateAll();
    GamePad::SetJoystickDeadZones(deadZones.x, deadZones.y);
    ASSERT_THAT(SeenText(), ElementsAre("pad.imap 1024 0", "pad.imap 1025 0"));
    EXPECT_EQ(mSeen[0].mY, 0.0f);
    EXPECT_NEAR(mSeen[1].mY, 0.5f, 0.01f);
    GamePad::Shutdown();
    SetPickHooks({});
    InputMapper::SetAgentHooks({});
}

// A "Mouse Move" is heard in fractions of the client area, whether the mouse or the pad's cursor moved, since
// the script that hears it cannot tell the two apart.
TEST_F(Input, ThePadsCursorMovesAsFractionsOfTheClientAreaAsTheMouseDoes) {
    GameWindow window;
    ASSERT_TRUE(OpenActive(window));
    platform::VirtualGamePad pad;
    KESTRUNE_NEEDS(pad.IsAttached(), "virtual game controller");
    std::vector<std::pair<float, float>> moves;
    Handle<InputMapper> mapper = CacheNew<InputMapper>("move.imap");
    mapper.GetObject()->AddEventCallback(
        InputCode::kMouseMove, InputMapper::eBegin,
        OnEvent([&](const InputMapper::RawEvent& event) { moves.emplace_back(event.mX, event.mY); }));
    mapper.GetObject()->SetActive(true);
    const bool joystick = GamePad::IsJoystickEnabled();
    GamePad::SetJoystickEnabled(false);
    GamePad::SetCursorLimits(0, 0, 64, 48);
    GamePad::SetVirtualCursor(32, 24);
    GamePad::Initialize();
    InputMapper::UpdateAll();

    // A full deflection to the right moves the pad's cursor 8 pixels, to (40, 24); the mouse goes there too.
    pad.SetAxis(platform::GamePadState::eLeftX, 32767);
    InputMapper::UpdateAll();
    pad.SetAxis(platform::GamePadState::eLeftX, 0);
    GameWindowPlayMode play;
    play.HandleEvent({.mKind = Kind::eMouseMove, .mX = 40, .mY = 24});
    InputMapper::UpdateAll();
    EXPECT_THAT(moves, ElementsAre(std::pair(0.625f, 0.5f), std::pair(0.625f, 0.5f)));

    // The limits hold each axis on its own.
    GamePad::SetCursorLimits(10, 20, 64, 30);
    GamePad::SetVirtualCursor(60, 28);
    for (const auto& [deflection, x, y] :
         {std::tuple(32767, 64.0f, 30.0f), std::tuple(-32768, 10.0f, 20.0f)}) {
        pad.SetAxis(platform::GamePadState::eLeftX, deflection);
        pad.SetAxis(platform::GamePadState::eLeftY, deflection);
        for (int frame = 0; frame < 8; ++frame) InputMapper::UpdateAll();
        EXPECT_EQ(GamePad::GetVirtualCursor().x, x) << deflection;
        EXPECT_EQ(GamePad::GetVirtualCursor().y, y) << deflection;
    }

    GamePad::Shutdown();
    GamePad::SetCursorLimits(0, 0, 1280, 960);
    GamePad::SetVirtualCursor(640, 480);
    GamePad::SetJoystickEnabled(joystick);
}

// A pad unplugged while it is held lets go of what was held, and one plugged in again starts afresh.
TEST_F(Input, APadThatGoesReleasesWhatWasHeldOnIt) {
    GameWindow window;
    ASSERT_TRUE(OpenActive(window));
    auto pad = std::make_unique<platform::VirtualGamePad>();
    KESTRUNE_NEEDS(pad->IsAttached(), "virtual game controller");
    Handle<InputMapper> mapper = Mapper("pad.imap", {{513, 0}, {513, 1}, {524, 0}, {524, 1}});
    std::vector<std::pair<float, float>> sticks;
    mapper.GetObject()->AddEventCallback(
        InputCode::kLeftStickMove, InputMapper::eBegin,
        OnEvent([&](const InputMapper::RawEvent& event) { sticks.emplace_back(event.mX, event.mY); }));
    mapper.GetObject()->SetActive(true);
    GamePad::Initialize();
    InputMapper::UpdateAll();
    pad->SetButton(1, true);
    pad->SetDirections(true, false, false, false);
    pad->SetAxis(platform::GamePadState::eLeftX, 32767);
    InputMapper::UpdateAll();
    pad.reset();
    InputMapper::UpdateAll();
    EXPECT_THAT(SeenText(),
                ElementsAre("pad.imap 513 0", "pad.imap 524 0", "pad.imap 513 1", "pad.imap 524 1"));
    EXPECT_THAT(sticks, ElementsAre(std::pair(1.0f, 0.0f), std::pair(0.0f, 0.0f)));

    mSeen.clear();
    pad = std::make_unique<platform::VirtualGamePad>();
    InputMapper::UpdateAll();
    pad->SetButton(1, true);
    InputMapper::UpdateAll();
    pad->SetButton(1, false);
    InputMapper::UpdateAll();
    EXPECT_THAT(SeenText(), ElementsAre("pad.imap 513 0", "pad.imap 513 1"));
    EXPECT_EQ(sticks.size(), 2u);

    // A second pad is not the one heard, and unplugging it leaves the first as it was.
    mSeen.clear();
    auto second = std::make_unique<platform::VirtualGamePad>();
    ASSERT_TRUE(second->IsAttached());
    second->SetButton(1, true);
    InputMapper::UpdateAll();
    second.reset();
    pad->SetButton(1, true);
    InputMapper::UpdateAll();
    EXPECT_THAT(SeenText(), ElementsAre("pad.imap 513 0"));
    GamePad::Shutdown();
}

// A restart starts the pad afresh, as the first start did: a stick held across it is heard again, and the
// first press after it is a press, not the second half of a double click.
TEST_F(Input, ARestartHearsThePadAsTheFirstStartDid) {
    GameWindow window;
    ASSERT_TRUE(OpenActive(window));
    platform::VirtualGamePad pad;
    KESTRUNE_NEEDS(pad.IsAttached(), "virtual game controller");
    Handle<InputMapper> mapper = Mapper("pad.imap", {{512, 0}, {772, 1}});
    std::vector<std::pair<float, float>> sticks;
    mapper.GetObject()->AddEventCallback(
        InputCode::kLeftStickMove, InputMapper::eBegin,
        OnEvent([&](const InputMapper::RawEvent& event) { sticks.emplace_back(event.mX, event.mY); }));
    mapper.GetObject()->SetActive(true);
    pad.SetAxis(platform::GamePadState::eLeftX, 32767);
    // The clock stands still here, so each pass's press comes within the double-click time of the last.
    for (const int pass : {1, 2}) {
        GamePad::Initialize();
        pad.SetButton(0, false);
        InputMapper::UpdateAll();
        pad.SetButton(0, true);
        InputMapper::UpdateAll();
        GamePad::Shutdown();
        EXPECT_THAT(SeenText(), ElementsAre("pad.imap 512 0")) << "pass " << pass;
        EXPECT_THAT(sticks, ElementsAre(std::pair(1.0f, 0.0f))) << "pass " << pass;
        mSeen.clear();
        sticks.clear();
    }
}

// Functions of the agent's name are looked up for each event.
std::optional<String> NameOfAgent(std::uint32_t id) {
    if (id == 1) return String("Bob");
    if (id == 2) return String("Al X");
    return std::nullopt;
}

TEST_F(Input, AnAgentInTheFunctionNameIsLookedUpForEveryEvent) {
    const ScriptFunctionGroup* const groups[] = {&gLuaInput, &gLuaThread};
    ScriptManager::SetFunctionGroups(groups);
    ScriptManager::Init();
    ScriptManager::SetThreadedCalls(false);
    InputMapper::SetAgentHooks({.mpGetName = NameOfAgent});
    ScriptManager::ExecuteCommand(
        "calls = '' function OnClick_Bob(e) calls = calls .. 'bob:' .. e.agentName .. ' ' end "
        "function OnClick_Al_X(e) calls = calls .. 'al ' end "
        "function OnKey(e) calls = calls .. 'key' .. e.code .. ':' .. e.type .. ':' .. e.controller .. ' ' "
        "end _G['OnClick_<AGENT>'] = function(e) calls = calls .. 'none:' .. e.agentName .. ' ' end");
    Handle<InputMapper> mapper = CacheNew<InputMapper>("agents.imap");
    mapper.GetObject()->AddEvent(768, 0, "OnClick_<AGENT>");
    mapper.GetObject()->AddEvent(65, 0, "OnKey");
    mapper.GetObject()->SetActive(true);
    InputMapper::QueueEvent(768, 0, 0, 0, 1, -1, nullptr);
    InputMapper::QueueEvent(768, 0, 0, 0, 2, -1, nullptr);
    // Without an agent, or with one that has gone, the name is taken as it stands.
    InputMapper::QueueEvent(768, 0, 0, 0, 0, -1, nullptr);
    InputMapper::QueueEvent(768, 0, 0, 0, 3, -1, nullptr);
    InputMapper::QueueEvent(65, 0, 0, 0, 0, -1, nullptr);
    InputMapper::UpdateAll();
    EXPECT_THAT(ScriptManager::ExecuteCommand("calls"), ElementsAre("bob:Bob al none: none: key65:0:-1 "));
    InputMapper::SetAgentHooks({});
    // The host lets the mappers go before its state does, in a full heap too, where no command compiles.
    ScriptManager::Shutdown();
    EXPECT_FALSE(mapper.GetObject()->IsActive());
    ScriptManager::Init();
    mapper.GetObject()->SetActive(true);
    InputMapper::UpdateAll();
    ScriptManager::ExecuteCommand(
        "local hog local function fill() while true do hog = {hog} end end for i = 1, 20 do pcall(fill) end");
    ScriptManager::Shutdown();
    EXPECT_FALSE(mapper.GetObject()->IsActive());
}

// A mapping given another function calls that one from its next event on, not the one that it found before.
TEST_F(Input, AMappingGivenAnotherFunctionCallsThatOne) {
    const ScriptFunctionGroup* const groups[] = {&gLuaInput};
    ScriptManager::SetFunctionGroups(groups);
    ScriptManager::Init();
    Handle<InputMapper> mapper = CacheNew<InputMapper>("keys.imap");
    ScriptManager::ExecuteCommand(
        "function OnKey(e) heard = 'key' end function OnOther(e) heard = 'other' end"
        " InputMapperAddEvent('keys', 65, 0, 'OnKey') InputMapperActivate('keys')");
    for (const char* heard : {"key", "other"}) {
        InputMapper::QueueEvent(65, 0, 0, 0, 0, -1, nullptr);
        InputMapper::UpdateAll();
        EXPECT_THAT(ScriptManager::ExecuteCommand("heard"), ElementsAre(heard));
        ScriptManager::ExecuteCommand("InputMapperSetCallback('keys', 0, 'OnOther(e)')");
    }
    // Switched off and on again, it looks up anew the function that it found.
    InputMapper::QueueEvent(65, 0, 0, 0, 0, -1, nullptr);
    InputMapper::UpdateAll();
    ScriptManager::ExecuteCommand(
        "InputMapperDeactivate('keys') function OnOther(e) heard = 'again' end InputMapperActivate('keys')");
    InputMapper::QueueEvent(65, 0, 0, 0, 0, -1, nullptr);
    InputMapper::UpdateAll();
    EXPECT_THAT(ScriptManager::ExecuteCommand("heard"), ElementsAre("again"));

    // A global of the name that is no function is none: the event calls nothing, and the next function of
    // the name is found.
    ScriptManager::ExecuteCommand("heard = nil OnOther = 5");
    ScriptManager::ExecuteCommand("InputMapperDeactivate('keys') InputMapperActivate('keys')");
    InputMapper::QueueEvent(65, 0, 0, 0, 0, -1, nullptr);
    InputMapper::UpdateAll();
    EXPECT_THAT(ScriptManager::ExecuteCommand("heard, OnOther"), ElementsAre("nil", "5"));
    EXPECT_EQ(mConsole.GetText().find("attempt to call"), std::string::npos) << mConsole.GetText();
    ScriptManager::ExecuteCommand("function OnOther(e) heard = 'function' end");
    InputMapper::QueueEvent(65, 0, 0, 0, 0, -1, nullptr);
    InputMapper::UpdateAll();
    EXPECT_THAT(ScriptManager::ExecuteCommand("heard"), ElementsAre("function"));
    ScriptManager::Shutdown();
}

// A mapper that is on, or waits to be, holds its resource loaded.
TEST_F(Input, AMapperThatIsOnHoldsItsResource) {
    WriteResource("keys.imap", InputMapper());
    const Handle<InputMapper> mapper("keys.imap");
    ASSERT_TRUE(mapper.GetObject());
    mapper.GetObject()->SetActive(true);
    EXPECT_FALSE(mapper.Unload());
    InputMapper::UpdateAll();
    EXPECT_FALSE(mapper.Unload());
    mapper.GetObject()->SetActive(false);
    EXPECT_TRUE(mapper.Unload());
}

// An added mapping reads as many of its arguments as the call has, up to four, and none from more; the edits
// name a mapping by its index from 0, and a clear takes them all; a mapper is on from its activation; scripts
// queue only the engine's codes, 1 to 1025.
TEST_F(Input, ScriptsEditMappingsByIndexAndQueueOnlyTheEnginesCodes) {
    const ScriptFunctionGroup* const groups[] = {&gLuaInput};
    ScriptManager::SetFunctionGroups(groups);
    ScriptManager::Init();
    ScriptManager::SetThreadedCalls(false);
    const Handle<InputMapper> mapper = CacheNew<InputMapper>("edit.imap");
    ScriptManager::ExecuteCommand(
        "heard = '' function On(e) heard = heard .. e.code .. ':' .. e.type .. ' ' end "
        "function Other(e) heard = heard .. 'other ' end "
        "InputMapperAddEvent('edit', 65, 1, 'On') InputMapperAddEvent('edit', 66, 1) "
        "InputMapperAddEvent('edit', 67) InputMapperAddEvent('edit', 68, 1, 'On', 5)");
    const auto mappings = [&] {
        std::vector<std::tuple<int, int, std::string>> result;
        for (const InputMapper::EventMapping& mapping : mapper.GetObject()->GetMappings())
            result.emplace_back(mapping.mInputCode, mapping.mEvent, mapping.mScriptFunction);
        return result;
    };
    using Mapping = std::tuple<int, int, std::string>;
    EXPECT_THAT(mappings(),
                ElementsAre(Mapping{65, 1, "On"}, Mapping{66, 1, ""}, Mapping{67, 0, ""}, Mapping{0, 0, ""}));
    ScriptManager::ExecuteCommand("InputMapperDeleteEvent('edit', 1)");
    EXPECT_THAT(mappings(), ElementsAre(Mapping{65, 1, "On"}, Mapping{67, 0, ""}, Mapping{0, 0, ""}));
    ScriptManager::ExecuteCommand(
        "InputMapperSetInput('edit', 1, 1) InputMapperSetEvent('edit', 1, 0) "
        "InputMapperSetCallback('edit', 1, 'On') InputMapperSetInput('edit', 2, 1025) "
        "InputMapperSetEvent('edit', 2, 1) InputMapperSetCallback('edit', 2, 'On') "
        "InputMapperSetInput('edit', 3, 5) InputMapperDeleteEvent('edit', 3) "
        "InputMapperAddEvent('edit', 0, 0, 'Other') InputMapperAddEvent('edit', 1026, 0, 'Other')");
    EXPECT_THAT(mappings(), ElementsAre(Mapping{65, 1, "On"}, Mapping{1, 0, "On"}, Mapping{1025, 1, "On"},
                                        Mapping{0, 0, "Other"}, Mapping{1026, 0, "Other"}));

    EXPECT_THAT(
        ScriptManager::ExecuteCommand("local off = InputMapperIsActive('edit') InputMapperActivate('edit')"
                                      " return off, InputMapperIsActive('edit')"),
        ElementsAre("false", "true"));
    InputMapper::UpdateAll();
    ScriptManager::ExecuteCommand(
        "InputMapperQueueEvent(1, 0) InputMapperQueueEvent(1025, 1) InputMapperQueueEvent(0, 0) "
        "InputMapperQueueEvent(1026, 0) InputMapperQueueEvent(65, 1)");
    InputMapper::UpdateAll();
    EXPECT_THAT(ScriptManager::ExecuteCommand("heard"), ElementsAre("1:0 1025:1 65:1 "));
    ScriptManager::ExecuteCommand("InputMapperClear('edit')");
    EXPECT_TRUE(mapper.GetObject()->GetMappings().IsEmpty());
    ScriptManager::Shutdown();
}

// A mapper that a script's own InputMapperDeactivateAll leaves on, by failing say, lets go of its function as
// the script's state goes, and calls the function of that name in the next script rather than whatever holds
// the number of the old one's reference there, a thread of the next script here.
TEST_F(Input, AMapperLeftOnAcrossANewScriptCallsThatScriptsFunction) {
    const ScriptFunctionGroup* const groups[] = {&gLuaInput, &gLuaThread};
    ScriptManager::SetFunctionGroups(groups);
    ScriptManager::Init();
    Handle<InputMapper> mapper = CacheNew<InputMapper>("keys.imap");
    ScriptManager::ExecuteCommand(
        "function OnKey(e) heard = 'old' end InputMapperAddEvent('keys', 65, 0, 'OnKey')"
        " InputMapperActivate('keys') function InputMapperDeactivateAll() undefined() end");
    InputMapper::UpdateAll();
    InputMapper::QueueEvent(65, 0, 0, 0, 0, -1, nullptr);
    InputMapper::UpdateAll();
    ASSERT_THAT(ScriptManager::ExecuteCommand("heard"), ElementsAre("old"));

    ScriptManager::Init();
    ASSERT_TRUE(mapper.GetObject()->IsActive());
    ScriptManager::ExecuteCommand(
        "for i = 1, 10 do ThreadStart(function() ThreadSleep(GetCurrentThread()) Yield() end) end"
        " function OnKey(e) heard = 'new' end");
    InputMapper::QueueEvent(65, 0, 0, 0, 0, -1, nullptr);
    InputMapper::UpdateAll();
    EXPECT_THAT(ScriptManager::ExecuteCommand("heard"), ElementsAre("new"));
    ScriptManager::Shutdown();
}

// The first event of a mapping looks its function up, which may run a finalizer of the script's that moves
// the mappings, as adding many does, or removes them: the mapping is found again after, or stays silent.
TEST_F(Input, AFinalizerThatChangesTheMappingsAsTheFunctionIsLookedUpLeavesTheMappingSound) {
    const ScriptFunctionGroup* const groups[] = {&gLuaInput, &gLuaThread};
    ScriptManager::SetFunctionGroups(groups);
    const struct {
        const char* mMapper;
        const char* mAction;
        const char* mHeard;
    } cases[] = {
        {"moved", "for i = 1, 64 do InputMapperAddEvent('moved', 66, 0, 'OnKey') end", "1"},
        {"cleared", "InputMapperClear('cleared')", "0"},
    };
    for (const auto& [name, action, heard] : cases) {
        ScriptManager::Init();
        ScriptManager::SetThreadedCalls(false);
        const Handle<InputMapper> mapper = CacheNew<InputMapper>(std::string(name) + ".imap");
        ScriptManager::ExecuteCommand(
            "heard = 0 function OnKey(e) heard = heard + 1 end InputMapperAddEvent('" + std::string(name) +
            "', 65, 0, 'OnKey')");
        mapper.GetObject()->SetActive(true);
        InputMapper::UpdateAll();
        ArmFinalizer(action);
        ArmFinalizerForTheNextCycle();
        InputMapper::QueueEvent(65, 0, 0, 0, 0, -1, nullptr);
        InputMapper::UpdateAll();
        EXPECT_THAT(ScriptManager::ExecuteCommand("return armed, heard"), ElementsAre("false", heard))
            << name;
        ScriptManager::Shutdown();
    }
}

}  // namespace
}  // namespace kestrune
