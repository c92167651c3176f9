// What plays into a texture of a mesh in the place of its picture. The mesh asks it to bind its own pictures
// and blending for a triangle set, draws the set unlit, and lets it unbind them again.

#pragma once

namespace kestrune {

class ShaderParams;

class MovieTexture {
public:
    MovieTexture() = default;
    MovieTexture(const MovieTexture&) = delete;
    MovieTexture& operator=(const MovieTexture&) = delete;
    virtual ~MovieTexture() = default;

    // Whether a movie is open; the texture's own picture shows otherwise.
    [[nodiscard]] virtual bool IsOpen() const = 0;
    virtual void BindTextures(const ShaderParams& set) = 0;
    virtual void UnbindTextures() = 0;
};

}  // namespace kestrune
