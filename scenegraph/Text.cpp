/*
 * Draws text as textured quads, one per character, from an atlas that a font paints on its first
 * draw and again after a font change. The scene items work out where the text block's corner lies
 * from its measured size and their alignment, then hand over to the font's draw, which places each
 * line within the block. Measuring needs only the font, not the atlas. The state hashes at the end
 * tell the viewer when an item has changed.
 */
#include "scenegraph/Text.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "scenegraph/GLInc.h"
#include "scenegraph/Scene.h"

namespace hx::sg {

BitmapFont::BitmapFont(const QFont& font) : font_(font) {
    atlas_.enabled = true;
    atlas_.mode = TextureMode::Modulate;
    atlas_.minFilter = TextureFilter::Linear;
    atlas_.magFilter = TextureFilter::Linear;
    atlas_.wrap = false;
}

BitmapFont::~BitmapFont() = default;

void BitmapFont::setFont(const QFont& f) {
    font_ = f;
    // The atlas is only marked stale here; the next draw rebuilds it.
    built_ = false;
    // Texts hash the font by its address, which stays the same here, so the change has to be
    // announced through the scene revision.
    markSceneChanged();
}

void BitmapFont::build() {
    if (built_)
        return;
    QFontMetrics fm(font_);
    height_ = fm.height();
    ascent_ = fm.ascent();
    // Latin-1 plus the symbols the suite writes (degree sign is in Latin-1)
    QString chars;
    // Skips the control codes 127 to 159, which leaves 95 + 96 = 191 characters, or 12 rows of 16.
    for (ushort c = 32; c < 256; ++c)
        if (c < 127 || c >= 160)
            chars.append(QChar(c));
    const int cols = 16;
    int cellW = 1;
    // The cell fits the widest character plus a pixel on either side, which keeps linear filtering
    // from picking up the neighbouring glyph.
    for (QChar c : chars)
        cellW = std::max(cellW, fm.horizontalAdvance(c) + 2);
    const int rows = int((chars.size() + cols - 1) / cols);
    atlasW_ = cols * cellW;
    atlasH_ = rows * (height_ + 2);
    QImage img(atlasW_, atlasH_, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setFont(font_);
    // White, so that modulating by the current colour gives the text exactly that colour.
    p.setPen(Qt::white);
    glyphs_.clear();
    for (int i = 0; i < chars.size(); ++i) {
        const int cx = (i % cols) * cellW, cy = (i / cols) * (height_ + 2);
        p.drawText(cx + 1, cy + 1 + ascent_, QString(chars[i]));
        const int w = fm.horizontalAdvance(chars[i]);
        Glyph g;
        g.width = w + 2;
        g.advance = w;
        g.s0 = float(cx) / float(atlasW_);
        // The glyph's slice covers its own width and margins, not the whole cell, and so matches
        // the quad of g.width pixels that draw lays out.
        g.s1 = float(cx + w + 2) / float(atlasW_);
        // the texture's t runs upwards from the image's bottom row
        g.t1 = 1.0f - float(cy) / float(atlasH_);
        // With a height of 14 the atlas is 12 x 16 = 192 high, so the first row runs from t1 = 1
        // down to t0 = 1 - 16/192, about 0.917.
        g.t0 = 1.0f - float(cy + height_ + 2) / float(atlasH_);
        glyphs_.insert(chars[i].unicode(), g);
    }
    p.end();
    atlas_.setImage(img);
    built_ = true;
}

// Needs a built atlas: the question mark that stands in for unknown characters is only in the
// table after build, and the result is dereferenced unchecked. The reference holds until the next
// rebuild.
const BitmapFont::Glyph& BitmapFont::glyph(QChar c) const {
    auto it = glyphs_.constFind(c.unicode());
    if (it == glyphs_.constEnd())
        it = glyphs_.constFind(ushort('?'));
    return *it;
}

int BitmapFont::charHeight() const { return QFontMetrics(font_).height(); }

int BitmapFont::textWidth(const QString& text) const {
    QFontMetrics fm(font_);
    int w = 0;
    for (const QString& line : QString(text).remove(QChar('\r')).split(QChar('\n')))
        w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

void BitmapFont::draw(const QString& text, float x, float y, TextAlign align, const Colour& colour, bool yDown) {
    // Must come before glBegin, as a texture cannot be set up between glBegin and glEnd, and
    // before height_ is read below.
    build();
    const QStringList lines = QString(text).remove(QChar('\r')).split(QChar('\n'));
    const int blockW = textWidth(text);
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Drops fully transparent texels, so the empty parts of a quad leave no mark in the depth
    // buffer.
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.0f);
    atlas_.apply(0);
    glColor4f(colour.x(), colour.y(), colour.z(), colour.w());
    glBegin(GL_QUADS);
    const float h = float(height_ + 2);
    for (int li = 0; li < lines.size(); ++li) {
        const QString& line = lines[li];
        QFontMetrics fm(font_);
        const int lw = fm.horizontalAdvance(line);
        // Shifts the line inside the block: with a block 100 wide and a line of 60, centred text
        // starts 20 in and right-aligned text 40 in.
        float cx = x + (align == TextAlign::Left ? 0 : align == TextAlign::Centre ? (blockW - lw) / 2.0f : float(blockW - lw));
        // top edge of this line
        const float top = yDown ? y + float(li * height_) : y + float((lines.size() - li) * height_);
        for (QChar c : line) {
            const Glyph& g = glyph(c);
            const float x0 = cx - 1, x1 = cx - 1 + float(g.width);
            // Starts one pixel outside the line's top, and cx one pixel to the left, because the
            // quad includes the atlas margin. The glyph itself then lands on the exact position.
            const float y0 = top - (yDown ? 1 : -1), y1 = yDown ? y0 + h : y0 - h;
            glTexCoord2f(g.s0, g.t1), glVertex2f(x0, y0);
            glTexCoord2f(g.s1, g.t1), glVertex2f(x1, y0);
            glTexCoord2f(g.s1, g.t0), glVertex2f(x1, y1);
            glTexCoord2f(g.s0, g.t0), glVertex2f(x0, y1);
            cx += float(g.advance);
        }
    }
    glEnd();
    atlas_.unapply(0);
    glPopAttrib();
}

void FlatText::render(RenderContext& ctx) {
    if (!font || text.isEmpty())
        return;
    const int w = font->textWidth(text);
    // Puts the object's origin at the left end, middle or right end of the block; draw then aligns
    // the single lines within it.
    const float x = align == TextAlign::Left ? 0 : align == TextAlign::Centre ? -w / 2.0f : float(-w);
    glPushAttrib(GL_POLYGON_BIT);
    if (twoSided)
        glDisable(GL_CULL_FACE);
    else
        glEnable(GL_CULL_FACE);
    font->draw(text, x, 0, align, colour, false);
    glPopAttrib();
    (void)ctx;
}

void HUDSprite::render(RenderContext& ctx) {
    ctx.beginScreen();
    glTranslatef(x, y, 0);
    glRotatef(rotation, 0, 0, 1);
    glScalef(scale().x(), scale().y(), 1);
    // A copy, so that ignoring the light here leaves the object's own material unchanged.
    Material m = material();
    m.ignoreLighting = true;
    m.apply(ctx);
    // Set after the material's apply, so they hold whatever state that chose.
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    const float w = width / 2, h = height / 2;
    glBegin(GL_QUADS);
    // Screen y grows downwards, so the image's top row, t = 1, goes to the edge at -h.
    glTexCoord2f(0, 1), glVertex2f(-w, -h);
    glTexCoord2f(1, 1), glVertex2f(w, -h);
    glTexCoord2f(1, 0), glVertex2f(w, h);
    glTexCoord2f(0, 0), glVertex2f(-w, h);
    glEnd();
    m.unapply(ctx);
    ctx.endScreen();
}

void HUDText::render(RenderContext& ctx) {
    if (!font || text.isEmpty())
        return;
    ctx.beginScreen();
    const int w = font->textWidth(text);
    const int lines = int(QString(text).remove(QChar('\r')).split(QChar('\n')).size());
    const float h = float(lines * font->charHeight());
    const float left = align == TextAlign::Left ? x : align == TextAlign::Centre ? x - w / 2.0f : x - float(w);
    // For y = 100 and a block 28 high, the top edge lies at 100, 86 or 72 for top, centre and
    // bottom layout.
    const float top = layout == TextLayout::Top ? y : layout == TextLayout::Centre ? y - h / 2 : y - h;
    font->draw(text, left, top, align, colour, true);
    ctx.endScreen();
}

} // namespace hx::sg

namespace hx::sg {

void FlatText::hashState(StateHash& h) const {
    SceneObject::hashState(h);
    // The font counts by address only; a change inside it shows through the scene revision that
    // setFont raises.
    h.add(text), h.add(static_cast<const void*>(font)), h.add(colour), h.add(align), h.add(twoSided);
}
void HUDSprite::hashState(StateHash& h) const {
    SceneObject::hashState(h);
    h.add(x), h.add(y), h.add(width), h.add(height), h.add(rotation);
}
void HUDText::hashState(StateHash& h) const {
    SceneObject::hashState(h);
    h.add(x), h.add(y), h.add(text), h.add(static_cast<const void*>(font)), h.add(colour);
    h.add(align), h.add(layout);
}

} // namespace hx::sg
