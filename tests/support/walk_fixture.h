#pragma once

#include "support/math_matchers.h"
#include "support/resource_fixture.h"
#include "walk/walk_boxes.h"

namespace kestrune {

// A point of the floor, which is the plane y = 0.
constexpr Vector3 At(float x, float z) {
    return {x, 0.0f, z};
}

// Adds the walk boxes. The base of the fixtures of the layers that walk.
class WalkFixture : public ResourceFixture {
protected:
    WalkFixture() { RegisterWalkTypes(); }
};

}  // namespace kestrune
