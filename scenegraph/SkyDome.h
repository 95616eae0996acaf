#pragma once
// The sky: bands of colour around the camera by elevation above the horizon,
// each shading from its start colour at its lower edge to its stop colour at
// its upper edge. It stands wherever the camera stands and is drawn behind
// everything else (no depth written), so it never hides the scene and never
// comes nearer however far the camera moves.
#include <vector>

#include "scenegraph/SceneObject.h"

namespace hx::sg {

struct SkyBand {
    float startAngle = 0, stopAngle = 90;  // degrees above the horizon
    Colour startColour{1, 1, 1, 1}, stopColour{1, 1, 1, 1};
};

class SkyDome : public SceneObject {
public:
    explicit SkyDome(const QString& name = {});
    // Lowest first. Below the lowest band the sky keeps that band's start
    // colour down to the nadir, so no background shows past the ground's edge.
    std::vector<SkyBand> bands;
    int slices = 48;  // around the horizon
    void hashState(StateHash& h) const override;
    void render(RenderContext& ctx) override;
    bool rayCastIntersect(const Ray&, RayHit&, const Camera* = nullptr) override { return false; }
    // The colour the sky shows at an elevation (degrees, -90 .. 90).
    Colour colourAt(float elevation) const;
};

} // namespace hx::sg
