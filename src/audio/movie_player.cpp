#include "audio/movie_player.h"

#include <algorithm>

#include "audio/movie_file.h"
#include "core/frame_clock.h"
#include "render/mesh_render_object.h"
#include "render/render_device.h"
#include "render/shaders.h"
#include "scene/agent.h"
#include "scene/node.h"

namespace kestrune {

using P = ShaderPrograms;

MoviePlayer::MoviePlayer(Agent& agent) : mpAgent(&agent) {
    if (PropertySet* props = agent.GetProps()) {
        mKeys.Attach(*props)
            .Bind(kMovieName, &MoviePlayer::SetMovieName)
            .Bind(kMovieTextureName, &MoviePlayer::SetTextureName)
            .Bind(kMovieLooping, &MoviePlayer::SetLooping)
            .Bind(kMoviePlaying, &MoviePlayer::SetPlaying)
            .CallAll();
    }
}

MoviePlayer::~MoviePlayer() {
    LeaveTexture();
}

void MoviePlayer::SetupAgent(Agent& agent, const Handle<PropertySet>& module) {
    const PropertySet* props = agent.GetProps();
    if (!props || !module.GetObject() || !props->IsMyParent(module) || !agent.GetNode()) return;
    agent.GetNode()->AddObject(std::make_unique<MoviePlayer>(agent));
}

void MoviePlayer::FillDefaults(PropertySet& module) {
    module.Set(kMovieName, String());
    module.Set(kMovieTextureName, String());
    module.Set(kMovieLooping, false);
    module.Set(kMoviePlaying, false);
}

RenderObject_Mesh* MoviePlayer::GetMesh() const {
    const Agent* agent = mpAgent.Get();
    return agent && agent->GetNode() ? agent->GetNode()->GetObject<RenderObject_Mesh>() : nullptr;
}

void MoviePlayer::LeaveTexture() {
    RenderObject_Mesh* mesh = GetMesh();
    if (mesh && mTextureIndex >= 0) {
        DCArray<RenderObject_Mesh::TextureInstance>& instances = mesh->GetBuiltTextureInstances();
        if (instances.IsValidIndex(mTextureIndex) && instances[mTextureIndex].mpMoviePlayer == this)
            instances[mTextureIndex].mpMoviePlayer = nullptr;
    }
    mTextureIndex = -1;
}

// The mesh's load may run the loading call, whose script may remove the agent, and this player with its node:
// false then. The mesh object is found again after the load.
bool MoviePlayer::LoadMesh() {
    const WeakPtr<Agent> agent = mpAgent;
    if (const RenderObject_Mesh* mesh = GetMesh()) {
        const Handle<D3DMesh> loading = mesh->GetD3DMesh();
        (void)loading.GetObject();
    }
    return agent.Get() != nullptr;
}

void MoviePlayer::SetTextureName(const String& name) {
    if (name == mTextureName || !LoadMesh()) return;
    LeaveTexture();
    mTextureName = name;
    AttachToTexture();
}

// A mesh that comes later, or is replaced, gets the movie at the next frame.
bool MoviePlayer::AttachToTexture() {
    if (mTextureName.empty()) return true;
    if (!LoadMesh()) return false;
    RenderObject_Mesh* mesh = GetMesh();
    const D3DMesh* object = mesh ? mesh->GetD3DMesh().GetObject() : nullptr;
    if (!object) return true;
    DCArray<RenderObject_Mesh::TextureInstance>& instances = mesh->GetBuiltTextureInstances();
    if (instances.IsValidIndex(mTextureIndex) && instances[mTextureIndex].mpMoviePlayer == this) return true;
    mTextureIndex = -1;
    const DCArray<String>& names = object->GetDiffuseTextureNames();
    for (int i = std::min(names.GetSize(), instances.GetSize()) - 1; i >= 0; --i) {
        if (names[i] != mTextureName) continue;
        instances[i].mpMoviePlayer = this;
        mTextureIndex = i;
        return true;
    }
    return true;
}

void MoviePlayer::SetMovieName(const String& name) {
    mpDecoder.reset();
    mNext.reset();
    mTime = mShownTime = mFrameGap = 0.0;
    mbAtEnd = mbFailedToOpen = false;
    if (name.empty()) return;
    mpDecoder = OpenMovieFile(name);
    mbFailedToOpen = !mpDecoder;
    if (!mpDecoder) return;
    if (const platform::MovieFrame* frame = mpDecoder->NextFrame()) {
        Reached(frame->mTime);
        ShowFrame(*frame);
    }
}

void MoviePlayer::ShowFrame(const platform::MovieFrame& frame) {
    int pitch = 0;
    std::uint8_t* bits = nullptr;
    if (mFrame.mWidth == unsigned(frame.mWidth) && mFrame.mHeight == unsigned(frame.mHeight))
        bits = mFrame.Lock(pitch);
    if (!bits) {
        mFrame.Create(frame.mWidth, frame.mHeight, true, false);
        bits = mFrame.Lock(pitch);
    }
    if (!bits) return;
    // The decoder gives R, G, B, A; the texture holds B, G, R, A.
    for (int y = 0; y < frame.mHeight; ++y) {
        const std::uint8_t* from = frame.mPixels.data() + std::size_t(y) * std::size_t(frame.mWidth) * 4;
        std::uint8_t* to = bits + std::size_t(y) * std::size_t(pitch);
        for (int x = 0; x < frame.mWidth; ++x, from += 4, to += 4) {
            to[0] = from[2], to[1] = from[1], to[2] = from[0], to[3] = from[3];
        }
    }
    mFrame.Unlock();
}

// The files tell no frame's length reliably, so the last frame takes as long as the one before it.
void MoviePlayer::Reached(double frameTime) {
    if (frameTime > mShownTime) mFrameGap = frameTime - mShownTime;
    mShownTime = frameTime;
}

// A frame shows once the movie's time has reached it, and the last one for a frame's time before a looping
// movie starts again, with the time that the step took beyond it. A looping movie starts again at most once
// a step, so that one whose frames all stand at its start waits for the next step.
void MoviePlayer::PeriodicCall() {
    if (!AttachToTexture() || !mbPlaying) return;
    if (!mpDecoder) {
        if (mbFailedToOpen) EndPlaying();
        return;
    }
    mTime += GetFrameClock().GetFrameTime();
    // Of the frames that a long step reaches, only the last one is converted for the texture.
    std::optional<platform::MovieFrame> last;
    const bool ends = Advance(last);
    if (last) ShowFrame(*last);
    // The last frame stays on the texture.
    if (ends) EndPlaying();
}

bool MoviePlayer::Advance(std::optional<platform::MovieFrame>& last) {
    bool rewound = false;
    while (true) {
        if (!mNext && !mbAtEnd) {
            if (const platform::MovieFrame* frame = mpDecoder->NextFrame()) {
                mNext = *frame;
            } else {
                mbAtEnd = true;
            }
        }
        if (mbAtEnd) {
            const double end = mShownTime + mFrameGap;
            if (mbLooping && (rewound || mTime < end)) return false;
            if (!mbLooping || !mpDecoder->Rewind()) return true;
            rewound = true;
            mbAtEnd = false;
            mTime -= end;
            continue;
        }
        if (mNext->mTime > mTime) return false;
        Reached(mNext->mTime);
        last = std::move(mNext);
        mNext.reset();
    }
}

void MoviePlayer::EndPlaying() {
    mbPlaying = false;
    if (Agent* agent = mpAgent.Get(); agent && agent->GetProps())
        agent->GetProps()->Set(kMoviePlaying, false);
}

void MoviePlayer::BindTextures(const ShaderParams&) {
    platform::Sampler sampler;
    sampler.mFilter = platform::Sampler::eLinear;
    sampler.mbMip = false;
    sampler.mbWrapU = sampler.mbWrapV = false;
    RenderDevice::SetSampler(P::kUnitDiffuse, sampler);
    RenderDevice::SetTexture(P::kUnitDiffuse, &mFrame);
    RenderDevice::SetUniform(P::uFeatures, int(P::kFeatureDiffuse | P::kFeatureSelfIlluminated));
    RenderDevice::SetBlendMode(RenderDevice::kBlendNormal);
}

void MoviePlayer::UnbindTextures() {
    RenderDevice::UnbindTexture(P::kUnitDiffuse);
}

}  // namespace kestrune
