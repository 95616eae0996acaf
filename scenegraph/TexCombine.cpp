/*
 * Turns a material's texture units into a chain of combiners by way of three hooks that attach
 * places on the material. Applying the material runs apply, which sets up the units from 0 upwards
 * and records what it touched. Unapplying it runs unapply, which reads that record to put the
 * units back, so the two must come in pairs.
 */
#include "scenegraph/TexCombine.h"

#include "scenegraph/StateHash.h"

#include "scenegraph/GLInc.h"
#include "scenegraph/Material.h"
#include "scenegraph/Scene.h"

namespace hx::sg {

namespace {

// Works on whichever unit is active, so the caller selects the unit first.
void combine(GLenum function, GLenum src0, GLenum src1, GLenum src2 = 0) {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GLint(function));
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, GLint(src0));
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, GLint(src1));
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    if (src2) {
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC2_RGB, GLint(src2));
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_COLOR);
    }
    // Alpha comes from the first texture and passes through: the primary
    // colour carries the light vector, not an opacity.
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, src0 == GL_TEXTURE ? GL_TEXTURE : GL_PREVIOUS);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
}

// Gives null for an empty name, a name not found, a material without a texture, and the owner
// itself, so callers need only one test before using a unit.
LibMaterial* textured(LibMaterial& owner, RenderContext& ctx, const QString& name) {
    if (name.isEmpty())
        return nullptr;
    LibMaterial* m = owner.library ? owner.library->find(name) : ctx.libMaterial(name);
    return m && m != &owner && m->material.hasTexture() ? m : nullptr;
}

} // namespace

// The hooks hold a bare pointer to this shader, so it must outlive them or be detached first.
void TexCombineShader::attach(LibMaterial& material) {
    material.onApply = [this](LibMaterial& m, RenderContext& ctx) { apply(m, ctx); };
    material.onUnapply = [this](LibMaterial& m, RenderContext& ctx) { unapply(m, ctx); };
    // The names and switches go into the frame's key, so that changing one gets the scene redrawn.
    material.onHash = [this](StateHash& h) {
        h.add(Material3Name), h.add(Material4Name), h.add(Enabled), h.add(TwoUnits);
    };
}

void TexCombineShader::detach(LibMaterial& material) {
    material.onApply = nullptr;
    material.onUnapply = nullptr;
    material.onHash = nullptr;
}

void TexCombineShader::apply(LibMaterial& m, RenderContext& ctx) {
    // Cleared before the early return, so that after a skipped apply the matching unapply leaves
    // the units alone.
    LastUnits = 0;
    unit2Bound_ = unit3Bound_ = false;
    if (!Enabled || ctx.maxTextureUnits < (TwoUnits ? 2 : 4) || !m.material.hasTexture())
        return;
    // Unit 0 holds the material's own texture, unit 1 its second one
    // (bound by the material); their environments become the combiner's.
    glActiveTexture(GL_TEXTURE0);
    // Dot3 gives 4 x the sum of (a - 0.5)(b - 0.5): a texel and a colour of (0.5, 0.5, 1) give 4 x
    // 0.25 = 1, full light.
    combine(GL_DOT3_RGB, GL_TEXTURE, GL_PRIMARY_COLOR);
    LastUnits = 1;
    if (textured(m, ctx, m.texture2Name)) {
        glActiveTexture(GL_TEXTURE1);
        // Interpolate weighs by the constant c: previous x c + texture x (1 - c). At c = 0.25 a
        // quarter of the relief remains under three quarters of the second texture.
        if (TwoUnits)
            combine(GL_MODULATE, GL_PREVIOUS, GL_TEXTURE);
        else
            combine(GL_INTERPOLATE, GL_PREVIOUS, GL_TEXTURE, GL_CONSTANT);
        LastUnits = 2;
    }
    if (TwoUnits) {
        glActiveTexture(GL_TEXTURE0);
        return;
    }
    if (LibMaterial* third = textured(m, ctx, Material3Name)) {
        third->texture().apply(2);
        // The environment is set after the texture's own apply, so the combiner's mode is the one
        // that stands.
        glActiveTexture(GL_TEXTURE2);
        combine(GL_MODULATE, GL_PREVIOUS, GL_TEXTURE);
        unit2Bound_ = true;
        LastUnits = 3;
    }
    if (LibMaterial* fourth = textured(m, ctx, Material4Name)) {
        fourth->texture().apply(3);
        glActiveTexture(GL_TEXTURE3);
        combine(GL_MODULATE, GL_PREVIOUS, GL_TEXTURE);
        unit3Bound_ = true;
        LastUnits = 4;
    }
    glActiveTexture(GL_TEXTURE0);
}

void TexCombineShader::unapply(LibMaterial& m, RenderContext& ctx) {
    auto plain = [](GLenum unit) {
        glActiveTexture(unit);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    };
    // The name is looked up again here. If it no longer leads to a textured material, texturing is
    // simply switched off on the unit, which plain has just made active.
    if (unit3Bound_) {
        plain(GL_TEXTURE3);
        if (LibMaterial* fourth = textured(m, ctx, Material4Name))
            fourth->texture().unapply(3);
        else
            glDisable(GL_TEXTURE_2D);
    }
    if (unit2Bound_) {
        plain(GL_TEXTURE2);
        if (LibMaterial* third = textured(m, ctx, Material3Name))
            third->texture().unapply(2);
        else
            glDisable(GL_TEXTURE_2D);
    }
    if (LastUnits > 0) {
        plain(GL_TEXTURE1);
        plain(GL_TEXTURE0);
    }
    unit2Bound_ = unit3Bound_ = false;
    glActiveTexture(GL_TEXTURE0);
}

} // namespace hx::sg
