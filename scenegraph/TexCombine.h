#pragma once
// A four-unit texture combiner on the fixed-function texture environment of
// a compatibility context, attached to a library material:
//   unit 0: Dot3(texture, primary colour)      the relief lit by the light
//           vector the material's colour carries;
//   unit 1: Interpolate(previous, texture, environment colour)
//           the material's second texture mixed in by its env colour;
//   unit 2: previous x texture of the third material;
//   unit 3: previous x texture of the fourth material.
// With fewer units on the card than the combination needs, the combiner
// stays out and the material draws as it is.
#include <QString>

namespace hx::sg {

class LibMaterial;
class RenderContext;

class TexCombineShader {
public:
    // Library materials whose textures go on units 2 and 3 (empty: unit unused).
    QString Material3Name;
    QString Material4Name;
    bool Enabled = true;
    // Cards with two or three units: unit 1 modulates (previous x texture)
    // instead of interpolating, and units 2 and 3 stay unused.
    bool TwoUnits = false;

    // Hooks the combiner into the material's apply and unapply; detach
    // takes them out again.
    void attach(LibMaterial& material);
    static void detach(LibMaterial& material);

    // The units the last draw combined (0 when the combiner stayed out);
    // for tests.
    int LastUnits = 0;

private:
    void apply(LibMaterial& m, RenderContext& ctx);
    void unapply(LibMaterial& m, RenderContext& ctx);
    bool unit3Bound_ = false, unit2Bound_ = false;
};

} // namespace hx::sg
