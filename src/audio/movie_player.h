// The movie-player module: an agent whose property set inherits "module_movieplayer.prop" plays the movie
// that its keys name into one texture of its own mesh, frame by frame with the game's time, drawn unlit. A
// movie that is not looping stops at its last frame and says so in "Movie playing", as one that does not open
// does at once. The movie's own sound is not played.

#pragma once

#include <memory>
#include <optional>

#include "core/weak_ptr.h"
#include "engine/periodic.h"
#include "platform/movie_decoder.h"
#include "props/key_bindings.h"
#include "render/assets/texture.h"
#include "render/movie_texture.h"

namespace kestrune {

class Agent;
class RenderObject_Mesh;

inline constexpr Symbol kMovieName{"Movie name"};
inline constexpr Symbol kMovieTextureName{"Movie texture name"};
inline constexpr Symbol kMovieLooping{"Movie looping"};
inline constexpr Symbol kMoviePlaying{"Movie playing"};

class MoviePlayer final : public MovieTexture, public Periodic {
public:
    explicit MoviePlayer(Agent& agent);
    ~MoviePlayer() override;

    // The module's set-up, and the keys of its file.
    static void SetupAgent(Agent& agent, const Handle<PropertySet>& module);
    static void FillDefaults(PropertySet& module);

    void SetMovieName(const String& name);
    // The texture of the agent's mesh, by its name exactly; the last of that name when several have it.
    void SetTextureName(const String& name);
    void SetLooping(const bool& looping) { mbLooping = looping; }
    void SetPlaying(const bool& playing) { mbPlaying = playing; }

    // Advances the movie by the frame's time.
    void PeriodicCall() override;

    [[nodiscard]] bool IsOpen() const override { return mpDecoder != nullptr; }
    void BindTextures(const ShaderParams& set) override;
    void UnbindTextures() override;

    [[nodiscard]] bool IsPlaying() const { return mbPlaying; }
    // The picture of the frame that shows.
    [[nodiscard]] const K3Texture& GetFrameTexture() const { return mFrame; }

private:
    [[nodiscard]] RenderObject_Mesh* GetMesh() const;
    // Loads the agent's mesh; false when the player went with the agent meanwhile.
    [[nodiscard]] bool LoadMesh();
    // False when the player has gone.
    bool AttachToTexture();
    void LeaveTexture();
    void ShowFrame(const platform::MovieFrame& frame);
    // Takes the time of a frame that the movie's time has reached.
    void Reached(double frameTime);
    // Takes the movie's time over the frames that it reaches, the last of which comes back; true when the
    // movie ends.
    bool Advance(std::optional<platform::MovieFrame>& last);
    void EndPlaying();

    WeakPtr<Agent> mpAgent;
    std::unique_ptr<platform::MovieDecoder> mpDecoder;
    // The frame after the one that shows, once decoded.
    std::optional<platform::MovieFrame> mNext;
    K3Texture mFrame;
    double mTime = 0.0;
    // The time of the frame that shows, how long the frame before it showed, and whether the decoder has
    // given its last frame.
    double mShownTime = 0.0;
    double mFrameGap = 0.0;
    bool mbAtEnd = false;
    bool mbLooping = false;
    bool mbPlaying = false;
    // The name gave no movie that opens: playing it ends at once, so that whoever waits for the end is told.
    bool mbFailedToOpen = false;
    String mTextureName;
    // The texture instance served, by its index in the mesh's list.
    int mTextureIndex = -1;
    KeyBindings<MoviePlayer> mKeys{this};
};

KESTRUNE_REFLECT_OPAQUE(class, MoviePlayer);

}  // namespace kestrune
