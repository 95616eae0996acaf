#pragma once
// Materials: front colours, blending and up to two textures, kept either on
// an object or by name in a material library.
#include <QImage>
#include <QMatrix4x4>
#include <QString>
#include <QVector4D>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace hx::sg {

class RenderContext;
class StateHash;
class MaterialLibrary;

using Colour = QVector4D; // r, g, b, a in 0..1

// A Windows colour value (red in the low byte) as an opaque colour.
Colour colourFromWin(unsigned winColour, float alpha = 1.0f);

enum class TextureMode { Modulate, Decal, Replace, Blend };
enum class TextureFilter { Nearest, Linear, LinearMipmap };
enum class TextureMapping { Default, ObjectLinear };
enum class ImageAlpha { Default, TopLeftTransparent, Opaque };

class Texture {
public:
    Texture() = default;
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    bool enabled = false;
    TextureMode mode = TextureMode::Replace;
    TextureFilter minFilter = TextureFilter::LinearMipmap;
    TextureFilter magFilter = TextureFilter::Linear;
    bool wrap = true;
    TextureMapping mapping = TextureMapping::Default;
    QVector4D planeS{1, 0, 0, 0}, planeT{0, 1, 0, 0}; // object-linear planes
    QVector4D envColour{0, 0, 0, 0};
    ImageAlpha imageAlpha = ImageAlpha::Default;
    bool rgbOnly = false; // keep no alpha channel on the card

    // The image (any format); a new image is uploaded at next use.
    void setImage(const QImage& image);
    const QImage& image() const { return image_; }
    // Loads a JPEG (through the suite's bounded decoder, whatever the file's
    // name) or any format Qt reads; false (and the texture unchanged) on
    // failure, with the reason in error.
    bool loadFromFile(const QString& path, QString* error = nullptr);
    bool hasImage() const { return !image_.isNull(); }

    // Texture matrix: coordinates are scaled, then offset.
    QVector3D scale{1, 1, 1};
    QVector3D offset{0, 0, 0};
    QMatrix4x4 textureMatrix() const;
    // Its settings and image revision, for the key of a frame.
    void hashState(StateHash& h) const;

    // Binds and sets the unit's state; used by materials.
    void apply(int unit);
    void unapply(int unit);
    unsigned handle();

private:
    QImage image_;
    unsigned handle_ = 0;
    bool dirty_ = false;
    uint64_t revision_ = 0; // images given
};

enum class BlendingMode { Opaque, Transparency, Additive, AlphaTest };
enum class PolygonMode { Fill, Lines, Points };

struct Material {
    Colour ambient{0.2f, 0.2f, 0.2f, 1};
    Colour diffuse{0.8f, 0.8f, 0.8f, 1};
    Colour specular{0, 0, 0, 1};
    Colour emission{0, 0, 0, 1};
    float shininess = 0;
    BlendingMode blending = BlendingMode::Opaque;
    PolygonMode polygonMode = PolygonMode::Fill;
    bool ignoreLighting = false;
    bool cullBackFaces = false;
    bool depthWrite = true;
    // Name of a library material to use instead of these settings.
    QString libMaterialName;
    // Own texture (created on demand).
    Texture& texture();
    bool hasTexture() const { return texture_ && texture_->enabled && texture_->hasImage(); }

    Material() = default;
    Material(const Material& o);
    Material& operator=(const Material& o);

    void apply(RenderContext& ctx) const;
    void unapply(RenderContext& ctx) const;
    void hashState(StateHash& h) const;

private:
    std::shared_ptr<Texture> texture_;
    friend class LibMaterial;
};

class LibMaterial {
public:
    explicit LibMaterial(const QString& name) : name(name) {}
    QString name;
    Material material;
    Texture& texture() { return material.texture(); }
    // Name of another library material whose texture goes on unit 1.
    QString texture2Name;
    // Hook for a texture combiner: called after the material's state is set
    // (units bound) and before it is undone.
    std::function<void(LibMaterial&, RenderContext&)> onApply;
    std::function<void(LibMaterial&, RenderContext&)> onUnapply;
    // What such a hook draws from, for the key of a frame.
    std::function<void(StateHash&)> onHash;

    void apply(RenderContext& ctx);
    void unapply(RenderContext& ctx);
    void hashState(StateHash& h) const;
    MaterialLibrary* library = nullptr;
};

class MaterialLibrary {
public:
    LibMaterial* find(const QString& name) const; // case-insensitive
    LibMaterial* add(const QString& name);        // the existing one when present
    bool remove(const QString& name);
    int count() const { return int(materials_.size()); }
    std::vector<LibMaterial*> materials() const;
    // Every material's state, for the key of a frame.
    void hashState(StateHash& h) const;

private:
    std::map<QString, std::unique_ptr<LibMaterial>> materials_; // key: lower-case name
};

} // namespace hx::sg
