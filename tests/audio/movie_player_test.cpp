#include <gmock/gmock.h>

#include "audio/movie_player.h"
#include "audio/sound_data.h"
#include "engine/periodic.h"
#include "platform/clock.h"
#include "render/scene_drawing_fixture.h"
#include "support/media_files.h"
#include "support/scene_fixture.h"

namespace kestrune {
namespace {

constexpr std::uint32_t kColours[] = {0x2060A0, 0xC04010};

// A quad whose texture "halves.d3dtx" shows the movie "tv.mkv" of two frames at 10 frames a second.
class MoviePlayerTest : public SceneDrawing {
protected:
    MoviePlayerTest() {
        RegisterAudioTypes();
        AgentModules::FillDefaults(AgentModules::kMoviePlayer,
                                   *AgentModules::GetHandle(AgentModules::kMoviePlayer).GetObject());
        mGame.Write("tv.mkv", EncodeMovie(16, 16, 10, kColours));
        mhMeshClass.GetObject()->AddParent(AgentModules::GetHandle(AgentModules::kMoviePlayer));
        platform::SetClockStep(50);
        GetFrameClock().StartFrameClock();
    }
    ~MoviePlayerTest() override { platform::SetClockStep(std::nullopt); }

    Agent& AddScreen() {
        Agent& screen = *AddMesh("screen", MakeQuadMesh("screen.d3dmesh"), {1, 0, 5});
        PropertySet& props = *screen.GetProps();
        props.Set(kMovieName, String("tv.mkv"));
        props.Set(kMovieTextureName, String("halves.d3dtx"));
        PropertySet::ProcessModifiedList();
        return screen;
    }

    static void Frame() {
        GetFrameClock().UpdateFrameTimer();
        Periodic::CallAll();
        PropertySet::ProcessModifiedList();
    }

    // The quad's upper half, which the texture shows red, in the colour of a movie frame.
    static void ExpectShows(std::uint32_t colour) {
        const Texel texel = ReadPixel(291, 180);
        EXPECT_NEAR(texel[2], int(colour >> 16 & 0xFF), 12);
        EXPECT_NEAR(texel[1], int(colour >> 8 & 0xFF), 12);
        EXPECT_NEAR(texel[0], int(colour & 0xFF), 12);
    }
};

TEST_F(MoviePlayerTest, AMoviePlaysIntoItsTextureAndStopsAtItsLastFrame) {
    for (const bool effects : {false, true}) {
        SCOPED_TRACE(effects ? "effects" : "direct");
        UseEffects(effects);
        Agent& screen = AddScreen();
        MoviePlayer* player = screen.GetNode()->GetObject<MoviePlayer>();
        ASSERT_TRUE(player && player->IsOpen()) << mConsole.GetText();
        Draw();
        ExpectShows(kColours[0]);

        screen.GetProps()->Set(kMoviePlaying, true);
        PropertySet::ProcessModifiedList();
        for (int i = 0; i < 3; ++i) Frame();
        Draw();
        ExpectShows(kColours[1]);
        for (int i = 0; i < 6; ++i) Frame();
        EXPECT_FALSE(player->IsPlaying());
        EXPECT_FALSE(screen.GetProps()->Get<bool>(kMoviePlaying, true));
        Draw();
        ExpectShows(kColours[1]);

        // Without its movie the texture shows its own picture again.
        screen.GetProps()->Set(kMovieName, String());
        PropertySet::ProcessModifiedList();
        Draw();
        EXPECT_TRUE(IsRed(291, 180));
        mScene.QueueAgentDestroy(&screen);
        mScene.ProcessAgentDestroys();
    }
}

// A movie that cannot be opened has ended, for the scripts that wait for its end, even when it would loop.
TEST_F(MoviePlayerTest, ALoopingMovieStartsAgainAndAMissingOneShowsNothingAndEnds) {
    Agent& screen = AddScreen();
    screen.GetProps()->Set(kMovieLooping, true);
    screen.GetProps()->Set(kMoviePlaying, true);
    PropertySet::ProcessModifiedList();
    // The last frame shows for its time as the others do before the first comes again.
    for (int i = 0; i < 3; ++i) Frame();
    Draw();
    ExpectShows(kColours[1]);
    for (int i = 0; i < 2; ++i) Frame();
    Draw();
    ExpectShows(kColours[0]);
    EXPECT_TRUE(screen.GetNode()->GetObject<MoviePlayer>()->IsPlaying());

    mConsole.Clear();
    screen.GetProps()->Set(kMovieName, String("missing.mkv"));
    PropertySet::ProcessModifiedList();
    EXPECT_EQ(mConsole.GetLines().size(), 1u);
    Draw();
    EXPECT_TRUE(IsRed(291, 180));
    Frame();
    EXPECT_FALSE(screen.GetNode()->GetObject<MoviePlayer>()->IsPlaying());
    EXPECT_FALSE(screen.GetProps()->Get<bool>(kMoviePlaying, true));

    // Without a name there is nothing to end: the movie waits for one.
    screen.GetProps()->Set(kMovieName, String());
    screen.GetProps()->Set(kMoviePlaying, true);
    PropertySet::ProcessModifiedList();
    Frame();
    EXPECT_TRUE(screen.GetProps()->Get<bool>(kMoviePlaying, false));
    screen.GetProps()->Set(kMovieName, String("tv.mkv"));
    screen.GetProps()->Set(kMovieLooping, false);
    PropertySet::ProcessModifiedList();
    for (int i = 0; i < 3; ++i) Frame();
    Draw();
    ExpectShows(kColours[1]);
}

// The movie shows in the mesh's texture of its name alone: a name that the mesh has no texture of shows none,
// and a texture that the name no longer names shows its own picture again.
TEST_F(MoviePlayerTest, TheMovieShowsOnlyInTheTextureThatItsNameNames) {
    Agent& screen = AddScreen();
    Draw();
    ExpectShows(kColours[0]);
    for (const auto& [name, shown] :
         {std::pair("other.d3dtx", false), std::pair("halves.d3dtx", true), std::pair("halves", false),
          std::pair("halves.d3dtx", true), std::pair("", false)}) {
        SCOPED_TRACE(name);
        screen.GetProps()->Set(kMovieTextureName, String(name));
        PropertySet::ProcessModifiedList();
        Draw();
        if (shown) {
            ExpectShows(kColours[0]);
        } else {
            EXPECT_TRUE(IsRed(291, 180));
        }
    }
}

// The mesh that a frame finds the movie's texture in may load then, and the load may run the loading call,
// whose script may remove the screen with its player.
TEST_F(MoviePlayerTest, AMeshWhoseLoadRemovesTheScreenEndsItsPlayer) {
    Agent& screen = AddScreen();
    screen.GetProps()->Set(kMoviePlaying, true);
    PropertySet::ProcessModifiedList();
    const Handle<D3DMesh> mesh("screen.d3dmesh");
    WriteResource("screen.d3dmesh", *mesh.GetObject());
    ASSERT_TRUE(mesh.Unload());
    const AgentsRemovedAtLoad removing(mCache, mScene, {"screen"});
    Frame();
    EXPECT_FALSE(Agent::FindAgent("screen"));
    Frame();

    // The same for the mesh that a new texture name is looked for in.
    Agent& another = AddScreen();
    ASSERT_TRUE(mesh.Unload());
    another.GetProps()->Set(kMovieTextureName, String("other.d3dtx"));
    PropertySet::ProcessModifiedList();
    EXPECT_FALSE(Agent::FindAgent("screen"));
}

// A screen that goes while the cache has let its mesh go loads nothing as its player gives up the texture: no
// load, and so no script, runs in the middle of the agent's teardown.
TEST_F(MoviePlayerTest, AScreenWhoseMeshWasLetGoGoesWithoutALoad) {
    Agent& screen = AddScreen();
    Draw();
    ExpectShows(kColours[0]);
    const Handle<D3DMesh> mesh("screen.d3dmesh");
    WriteResource("screen.d3dmesh", *mesh.GetObject());
    ASSERT_TRUE(mesh.Unload());
    static int sLoads = 0;
    sLoads = 0;
    mCache.SetLoadingProgressHook([] { ++sLoads; });
    mScene.QueueAgentDestroy(&screen);
    mScene.ProcessAgentDestroys();
    mCache.SetLoadingProgressHook(nullptr);
    EXPECT_FALSE(Agent::FindAgent("screen"));
    EXPECT_EQ(sLoads, 0);
}

// A step long enough to reach several frames converts the last of them alone for the texture.
TEST_F(MoviePlayerTest, AStepThatReachesSeveralFramesShowsTheLastAlone) {
    constexpr std::uint32_t kFour[] = {0x2060A0, 0xC04010, 0x10C040, 0x4010C0};
    mGame.Write("tv.mkv", EncodeMovie(16, 16, 10, kFour));
    Agent& screen = AddScreen();
    const MoviePlayer& player = *screen.GetNode()->GetObject<MoviePlayer>();
    screen.GetProps()->Set(kMoviePlaying, true);
    PropertySet::ProcessModifiedList();
    const std::uint64_t before = player.GetFrameTexture().GetImage()->GetGeneration();
    platform::SetClockStep(250);
    Frame();
    EXPECT_EQ(player.GetFrameTexture().GetImage()->GetGeneration(), before + 1);
    Draw();
    ExpectShows(kFour[2]);
    Frame();
    EXPECT_FALSE(player.IsPlaying());
    Draw();
    ExpectShows(kFour[3]);
}

// All its frames stand at its start, so each step ends it and starts it again.
TEST_F(MoviePlayerTest, ALoopingMovieOfOneFrameShowsItOnceAStep) {
    mGame.Write("tv.mkv", EncodeMovie(16, 16, 10, std::span(kColours).last(1)));
    Agent& screen = AddScreen();
    screen.GetProps()->Set(kMovieLooping, true);
    screen.GetProps()->Set(kMoviePlaying, true);
    PropertySet::ProcessModifiedList();
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(screen.GetNode()->GetObject<MoviePlayer>()->IsPlaying());
    Draw();
    ExpectShows(kColours[1]);
}

}  // namespace
}  // namespace kestrune
