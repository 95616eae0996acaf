/*
 * Turns material and texture settings into fixed-function OpenGL state, and back to defaults after
 * drawing. A Material either sets its own state or hands over to the library material it names,
 * which applies a private copy of its settings, then an optional second texture on unit 1, then
 * its hook. Each apply needs its matching unapply after the draw, with names and mappings
 * unchanged between the two. Images reach the card lazily, the first time a texture's handle is
 * asked for with a context current. The hashState methods feed the same settings into a frame key,
 * so a new setting that affects the picture belongs there too.
 */
#include "scenegraph/Material.h"

#include <QOpenGLContext>

#include "scenegraph/GLInc.h"
#include "platform/gui/Jpeg.h"
#include "scenegraph/Scene.h"
#include "scenegraph/StateHash.h"

namespace hx::sg {

// Takes red from the low byte: 0xFF8000 gives red 0x00 = 0, green 0x80 = 128/255, about 0.5, and
// blue 0xFF = 1. The top byte is ignored; alpha comes from the parameter alone.
Colour colourFromWin(unsigned c, float alpha) {
    return Colour((c & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, ((c >> 16) & 0xFF) / 255.0f, alpha);
}

Texture::~Texture() {
    // GL calls need a current context, so without one the delete is skipped.
    if (handle_ && QOpenGLContext::currentContext())
        glDeleteTextures(1, &handle_);
}

// Only marks the image for upload; handle() does the GL work later, so this can be called with no
// context current.
void Texture::setImage(const QImage& image) {
    image_ = image;
    dirty_ = true;
    ++revision_;
    markSceneChanged();
}

void Texture::hashState(StateHash& h) const {
    // The address tells apart two textures with equal settings. The pixels are not hashed;
    // revision_ stands for them and rises on every setImage, even with the same image.
    h.add(static_cast<const void*>(this));
    h.add(enabled);
    h.add(mode);
    h.add(minFilter);
    h.add(magFilter);
    h.add(wrap);
    h.add(mapping);
    h.add(planeS);
    h.add(planeT);
    h.add(envColour);
    h.add(imageAlpha);
    h.add(rgbOnly);
    h.add(scale);
    h.add(offset);
    h.add(uint64_t(revision_));
}

void Material::hashState(StateHash& h) const {
    h.add(ambient);
    h.add(diffuse);
    h.add(specular);
    h.add(emission);
    h.add(shininess);
    h.add(blending);
    h.add(polygonMode);
    h.add(ignoreLighting);
    h.add(cullBackFaces);
    h.add(depthWrite);
    h.add(libMaterialName);
    if (texture_)
        texture_->hashState(h);
    else
        h.add(uint64_t(0));
}

void LibMaterial::hashState(StateHash& h) const {
    h.add(name);
    material.hashState(h);
    h.add(texture2Name);
    // A std::function cannot be compared, so only the hook's presence counts here. Whatever the
    // hook draws from has to be added by onHash, or a change to it leaves the key the same.
    h.add(bool(onApply));
    if (onHash)
        onHash(h);
}

void MaterialLibrary::hashState(StateHash& h) const {
    // The map is ordered by its lower-case key, so the order in which materials were added does
    // not affect the result.
    h.add(uint64_t(materials_.size()));
    for (const auto& [key, m] : materials_)
        m->hashState(h);
}

bool Texture::loadFromFile(const QString& path, QString* error) {
    // A JPEG the bounded decoder refused is not handed to another reader.
    const QImage img = hx::readImage(path, error);
    if (img.isNull())
        return false;
    setImage(img);
    return true;
}

// QMatrix4x4 multiplies on the right, so the last call acts first on a coordinate: 0.5 with scale
// 2 and offset 0.25 becomes 0.5 * 2 + 0.25 = 1.25.
QMatrix4x4 Texture::textureMatrix() const {
    QMatrix4x4 m;
    m.translate(offset);
    m.scale(scale);
    return m;
}

// Without a context this returns the name it has, 0 if none was made yet. An upload binds the
// texture on whichever unit is active, so apply() selects its unit first. imageAlpha and rgbOnly
// take effect during the upload, so set them before the texture is first used. With a null image
// dirty_ stays set and nothing is sent.
unsigned Texture::handle() {
    if (!QOpenGLContext::currentContext())
        return handle_;
    if (!handle_)
        glGenTextures(1, &handle_);
    if (dirty_ && !image_.isNull()) {
        QImage img = image_.convertToFormat(QImage::Format_RGBA8888);
        if (imageAlpha == ImageAlpha::TopLeftTransparent) {
            // Alpha is masked off on both sides, so the match is on colour alone: with a corner of
            // 0xFFFF00FF, each pixel of colour FF00FF is rewritten as 0x00FF00FF, the same colour
            // with alpha 0.
            const QRgb key = img.pixel(0, 0) & 0x00FFFFFF;
            for (int y = 0; y < img.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
                for (int x = 0; x < img.width(); ++x) {
                    // RGBA8888 in memory: compare through QImage's accessors
                    const QRgb p = img.pixel(x, y);
                    if ((p & 0x00FFFFFF) == key)
                        img.setPixel(x, y, p & 0x00FFFFFF);
                }
                (void)line;
            }
        } else if (imageAlpha == ImageAlpha::Opaque) {
            // Passing through the format without alpha sets every alpha to 255, and the second
            // conversion returns to the layout the upload expects.
            img = img.convertToFormat(QImage::Format_RGBX8888).convertToFormat(QImage::Format_RGBA8888);
        }
        // texture coordinate t = 0 is the image's bottom row
        img = img.mirrored();
        glBindTexture(GL_TEXTURE_2D, handle_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // Has to be set before glTexImage2D, since it is the upload of level 0 that builds the
        // smaller levels the LinearMipmap filter reads.
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
        glTexImage2D(GL_TEXTURE_2D, 0, rgbOnly ? GL_RGB8 : GL_RGBA8, img.width(), img.height(), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, img.constBits());
        dirty_ = false;
    }
    return handle_;
}

// Magnification has no mipmap modes in GL, so LinearMipmap falls back to plain linear when min is
// false.
static GLint glFilter(TextureFilter f, bool min) {
    switch (f) {
    case TextureFilter::Nearest: return GL_NEAREST;
    case TextureFilter::Linear: return GL_LINEAR;
    case TextureFilter::LinearMipmap: return min ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
    }
    return GL_LINEAR;
}

// All state set here belongs to the selected unit, which is still the active one on return.
void Texture::apply(int unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, handle());
    glEnable(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, glFilter(minFilter, true));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, glFilter(magFilter, false));
    const GLint w = wrap ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, w);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, w);
    GLint env = GL_MODULATE;
    switch (mode) {
    case TextureMode::Modulate: env = GL_MODULATE; break;
    case TextureMode::Decal: env = GL_DECAL; break;
    case TextureMode::Replace: env = GL_REPLACE; break;
    case TextureMode::Blend: env = GL_BLEND; break;
    }
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, env);
    const float ec[4] = {envColour.x(), envColour.y(), envColour.z(), envColour.w()};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, ec);
    // The matrix mode goes back to modelview so that later matrix calls do not land on the texture
    // matrix.
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(textureMatrix().constData());
    glMatrixMode(GL_MODELVIEW);
    // Coordinates are generated from the vertex position: s is the dot product of planeS and the
    // object-space vertex. With planeS (0.01, 0, 0, 0) a vertex at x = 50 gets s = 0.5, which then
    // goes through the texture matrix.
    if (mapping == TextureMapping::ObjectLinear) {
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        const float s[4] = {planeS.x(), planeS.y(), planeS.z(), planeS.w()};
        const float t[4] = {planeT.x(), planeT.y(), planeT.z(), planeT.w()};
        glTexGenfv(GL_S, GL_OBJECT_PLANE, s);
        glTexGenfv(GL_T, GL_OBJECT_PLANE, t);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
    }
}

// Tests mapping again, so changing it after apply() would leave coordinate generation switched on.
// Unit 0 is active afterwards, whichever unit was given.
void Texture::unapply(int unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    if (mapping == TextureMapping::ObjectLinear) {
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
    }
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
}

// A copy made before the first call here gets a texture of its own later; a copy made after it
// shares this one, settings included.
Texture& Material::texture() {
    if (!texture_)
        texture_ = std::make_shared<Texture>();
    return *texture_;
}

Material::Material(const Material& o) { *this = o; }

// Fields are copied by hand, and the copy constructor comes through here as well. A new field must
// be added to this list, or copies lose it, including the one LibMaterial::apply draws with.
Material& Material::operator=(const Material& o) {
    if (this == &o)
        return *this;
    ambient = o.ambient;
    diffuse = o.diffuse;
    specular = o.specular;
    emission = o.emission;
    shininess = o.shininess;
    blending = o.blending;
    polygonMode = o.polygonMode;
    ignoreLighting = o.ignoreLighting;
    cullBackFaces = o.cullBackFaces;
    depthWrite = o.depthWrite;
    libMaterialName = o.libMaterialName;
    texture_ = o.texture_; // textures are shared between copies
    return *this;
}

static void setColour(GLenum what, const Colour& c) {
    const float v[4] = {c.x(), c.y(), c.z(), c.w()};
    glMaterialfv(GL_FRONT_AND_BACK, what, v);
}

// A name that resolves replaces all of these settings; an unknown name falls through to them.
void Material::apply(RenderContext& ctx) const {
    if (!libMaterialName.isEmpty()) {
        if (LibMaterial* lm = ctx.libMaterial(libMaterialName)) {
            lm->apply(ctx);
            return;
        }
    }
    setColour(GL_AMBIENT, ambient);
    setColour(GL_DIFFUSE, diffuse);
    setColour(GL_SPECULAR, specular);
    setColour(GL_EMISSION, emission);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
    // With lighting off GL ignores the material colours and uses the current colour, so diffuse is
    // set there as well.
    glColor4f(diffuse.x(), diffuse.y(), diffuse.z(), diffuse.w());
    if (ignoreLighting)
        glDisable(GL_LIGHTING);
    else
        glEnable(GL_LIGHTING);
    switch (blending) {
    case BlendingMode::Opaque:
        glDisable(GL_BLEND);
        glDisable(GL_ALPHA_TEST);
        break;
    case BlendingMode::Transparency:
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Drops fragments of alpha 0, which would otherwise still write depth and hide what is
        // drawn behind them later.
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, 0.0f);
        break;
    case BlendingMode::Additive:
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
    case BlendingMode::AlphaTest:
        glDisable(GL_BLEND);
        glEnable(GL_ALPHA_TEST);
        // The comparison is strict: alpha 0.5 itself is dropped.
        glAlphaFunc(GL_GREATER, 0.5f);
        break;
    }
    glPolygonMode(GL_FRONT_AND_BACK, polygonMode == PolygonMode::Fill ? GL_FILL
                                     : polygonMode == PolygonMode::Lines ? GL_LINE
                                                                         : GL_POINT);
    if (cullBackFaces)
        glEnable(GL_CULL_FACE);
    else
        glDisable(GL_CULL_FACE);
    glDepthMask(depthWrite ? GL_TRUE : GL_FALSE);
    if (hasTexture())
        texture_->apply(0);
}

// Looks the name up again, so the library entry must still be the one apply() found. Lighting and
// colours are left as they are, since the next apply() sets them.
void Material::unapply(RenderContext& ctx) const {
    if (!libMaterialName.isEmpty()) {
        if (LibMaterial* lm = ctx.libMaterial(libMaterialName)) {
            lm->unapply(ctx);
            return;
        }
    }
    if (hasTexture())
        texture_->unapply(0);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDepthMask(GL_TRUE);
}

void LibMaterial::apply(RenderContext& ctx) {
    // The copy's name is cleared so that Material::apply uses the settings themselves; a material
    // naming itself would otherwise recurse without end.
    Material plain = material;
    plain.libMaterialName.clear();
    plain.apply(ctx);
    if (!texture2Name.isEmpty() && ctx.maxTextureUnits > 1) {
        LibMaterial* second = library ? library->find(texture2Name) : ctx.libMaterial(texture2Name);
        if (second && second != this && second->material.hasTexture())
            second->texture().apply(1);
    }
    if (onApply)
        onApply(*this, ctx);
}

// Undoes apply() in reverse: the hook runs while the textures are still bound, then unit 1 is
// released, then unit 0 and the rest.
void LibMaterial::unapply(RenderContext& ctx) {
    if (onUnapply)
        onUnapply(*this, ctx);
    if (!texture2Name.isEmpty() && ctx.maxTextureUnits > 1) {
        LibMaterial* second = library ? library->find(texture2Name) : ctx.libMaterial(texture2Name);
        if (second && second != this && second->material.hasTexture())
            second->texture().unapply(1);
    }
    Material plain = material;
    plain.libMaterialName.clear();
    plain.unapply(ctx);
}

LibMaterial* MaterialLibrary::find(const QString& name) const {
    auto it = materials_.find(name.toLower());
    return it == materials_.end() ? nullptr : it->second.get();
}

// The library owns the result. The pointer stays valid while other materials are added, until this
// one is removed or the library goes. Adding "Grass" when "grass" exists returns the old entry
// with its name unchanged.
LibMaterial* MaterialLibrary::add(const QString& name) {
    if (LibMaterial* m = find(name))
        return m;
    auto m = std::make_unique<LibMaterial>(name);
    m->library = this;
    LibMaterial* raw = m.get();
    materials_[name.toLower()] = std::move(m);
    return raw;
}

bool MaterialLibrary::remove(const QString& name) { return materials_.erase(name.toLower()) > 0; }

std::vector<LibMaterial*> MaterialLibrary::materials() const {
    std::vector<LibMaterial*> out;
    for (const auto& [k, v] : materials_)
        out.push_back(v.get());
    return out;
}

} // namespace hx::sg
