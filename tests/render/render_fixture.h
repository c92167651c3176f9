#pragma once

#include "render/render_caps.h"
#include "render/render_property_types.h"
#include "support/render_assets.h"
#include "support/resource_fixture.h"

namespace kestrune {

class RenderFixture : public ResourceFixture {
protected:
    RenderFixture() {
        RegisterRenderTypes();
        GetRenderCaps() = {};
    }
    ~RenderFixture() override { GetRenderCaps() = {}; }

    // Writes the object and reads it into a fresh one; false when either way fails.
    template <class T>
    bool RoundTrip(const T& object, T& readBack) {
        return ReadStreamFile(RefTo(readBack), WriteStreamFile(RefTo(object)));
    }

    [[nodiscard]] bool Logged(std::string_view text) const {
        return mConsole.GetText().find(text) != std::string::npos;
    }
};

}  // namespace kestrune
