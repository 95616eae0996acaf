#pragma once
// Bitmap fonts (glyph atlases drawn as textured quads), 3D texts and the
// screen items of the HUD.
#include <QFont>
#include <QHash>

#include "scenegraph/SceneObject.h"

namespace hx::sg {

enum class TextAlign { Left, Centre, Right };
enum class TextLayout { Top, Centre, Bottom };

class BitmapFont {
public:
    explicit BitmapFont(const QFont& font = QFont(QStringLiteral("Arial"), 10));
    ~BitmapFont();
    const QFont& font() const { return font_; }
    void setFont(const QFont& f);
    int charHeight() const;
    int textWidth(const QString& text) const; // widest line
    // Draws text in the current frame, one unit per pixel. yDown: rows grow
    // downwards (screen), else upwards (scene). (x, y) is the top-left
    // (screen) or bottom-left (scene) corner of the aligned text block.
    void draw(const QString& text, float x, float y, TextAlign align, const Colour& colour, bool yDown);

private:
    struct Glyph {
        float s0, t0, s1, t1;
        int width, advance;
    };
    void build();
    const Glyph& glyph(QChar c) const;
    QFont font_;
    Texture atlas_;
    QHash<ushort, Glyph> glyphs_;
    int height_ = 0, ascent_ = 0, atlasW_ = 0, atlasH_ = 0;
    bool built_ = false;
};

// Text in the object's XY plane facing +Z; one scene unit per font pixel.
class FlatText : public SceneObject {
public:
    using SceneObject::SceneObject;
    QString text;
    BitmapFont* font = nullptr;
    Colour colour{1, 1, 1, 1};
    TextAlign align = TextAlign::Left;
    bool twoSided = true;
    void hashState(StateHash& h) const override;
    void render(RenderContext& ctx) override;
    bool rayCastIntersect(const Ray&, RayHit&, const Camera* = nullptr) override { return false; }
};

class HUDSprite : public SceneObject {
public:
    explicit HUDSprite(const QString& name = {}) : SceneObject(name) { pickable = false; }
    // Centre in pixels from the viewport's top-left; size in pixels.
    float x = 0, y = 0, width = 16, height = 16, rotation = 0;
    void hashState(StateHash& h) const override;
    bool isHud() const override { return true; }
    void render(RenderContext& ctx) override;
    bool rayCastIntersect(const Ray&, RayHit&, const Camera* = nullptr) override { return false; }
};

class HUDText : public SceneObject {
public:
    explicit HUDText(const QString& name = {}) : SceneObject(name) { pickable = false; }
    float x = 0, y = 0; // pixels from the viewport's top-left
    QString text;
    BitmapFont* font = nullptr;
    Colour colour{1, 1, 1, 1};
    TextAlign align = TextAlign::Left;
    TextLayout layout = TextLayout::Top;
    void hashState(StateHash& h) const override;
    bool isHud() const override { return true; }
    void render(RenderContext& ctx) override;
    bool rayCastIntersect(const Ray&, RayHit&, const Camera* = nullptr) override { return false; }
};

} // namespace hx::sg
