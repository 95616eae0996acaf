/*
 * Sizes and draws a panel of caption and value rows as a flat overlay in canvas pixels. The
 * constructor gives the rows their captions and default visibility, while their values are
 * assigned from outside through the public array. Each render asks Layout for the panel's box,
 * then draws the background, the optional title image and the visible rows from top to bottom. The
 * layout setters bump a change counter that feeds the state hash. Fonts and the material library
 * are borrowed pointers, which Notification clears before their owner frees them.
 */
#include "scene/GLKVXMenu.h"

#include <cassert>
#include <cmath>

#include "scenegraph/GLInc.h"
#include "scenegraph/Scene.h"

namespace hx::scene {

namespace {
// Indexed by row number in step with kVisible and Rows, so inserting a row means changing both
// tables at the same position and kRows in the header.
const char* const kCaptions[TGLKVXMenu::kRows] = {
    "Debug Msg",         "Latitude",           "Longitude",        "UTM Zone",           "Sounder Depth",
    "Model Depth",       "Tide",               "Boat Heading",     "Speed Over Ground",  "Course Over Ground",
    "Camera Heading",    "Net Wire Out",       "Net Depth",        "Net Height",         "Net Temperature",
    "Net Spread",        "Net Opening",        "Hard / Rough Value", "Hard / Rough Desc", "Latitude at Cursor",
    "Longitude at Cursor", "UTM Zone at Cursor", "Depth at Cursor", "Boat to Cursor Bearing",
    "Boat to Cursor Range", "Catch Sensors",   "RH at Cursor"};
// Seven rows start visible: 1, 2, 4 to 7 and 10, that is latitude, longitude, the two depths,
// tide, boat heading and camera heading.
const bool kVisible[TGLKVXMenu::kRows] = {false, true,  true,  false, true,  true,  true,  true,  false,
                                          false, true,  false, false, false, false, false, false, false,
                                          false, false, false, false, false, false, false, false, false};
}  // namespace

TGLKVXMenu::TGLKVXMenu(const QString& name) : sg::SceneObject(name) {
  pickable = false;
  for (int i = 0; i < kRows; ++i) {
    Rows[i].Caption = QString::fromLatin1(kCaptions[i]);
    Rows[i].Visible = kVisible[i];
  }
}

TGLKVXMenu::~TGLKVXMenu() {
  font_ = nullptr;
  fontTitle_ = nullptr;
}

void TGLKVXMenu::SetMenuScale(TGLKVXMenuScale v) {
  if (v != menuScale_) menuScale_ = v, Changed();
}
void TGLKVXMenu::SetMarginHorz(int v) {
  if (v != marginHorz_) marginHorz_ = v, Changed();
}
void TGLKVXMenu::SetMarginVert(int v) {
  if (v != marginVert_) marginVert_ = v, Changed();
}
void TGLKVXMenu::SetSpacing(int v) {
  if (v != spacing_) spacing_ = v, Changed();
}
// Negative widths become 0, which sets no minimum panel width and leaves the title image undrawn.
void TGLKVXMenu::SetTitleWidth(int v) {
  v = std::max(v, 0);
  if (v != titleWidth_) titleWidth_ = v, Changed();
}
void TGLKVXMenu::SetTitleHeight(int v) {
  v = std::max(v, 0);
  if (v != titleHeight_) titleHeight_ = v, Changed();
}
void TGLKVXMenu::SetTitleMaterialName(const QString& v) {
  if (v != titleMaterial_) titleMaterial_ = v, Changed();
}
// The panel does not own the font. Unlike the value setters, this notifies even when the same
// pointer is set again.
void TGLKVXMenu::SetFont(sg::BitmapFont* f) {
  font_ = f;
  Changed();
}
void TGLKVXMenu::SetFontTitle(sg::BitmapFont* f) {
  fontTitle_ = f;
  Changed();
}
// Only addresses are compared, so the object is not touched. The tests are independent because one
// font may serve as both value and caption font.
void TGLKVXMenu::Notification(const void* removed) {
  if (removed == font_) font_ = nullptr;
  if (removed == fontTitle_) fontTitle_ = nullptr;
  if (removed == library_) library_ = nullptr;
}

void TGLKVXMenu::SetItems(const QStringList& items) {
  items_ = items;
  // Clamps the old selection to the new list, so items_ must be assigned first: with item 4
  // selected, a list of three moves the selection to 2 and an empty list to -1. This may fire
  // OnSelectedChanged.
  SetSelected(selected_);
  Changed();
}

void TGLKVXMenu::SetSelected(int v) {
  // -1 stands for no selection and is the only possible result for an empty list.
  v = std::clamp(v, -1, int(items_.size()) - 1);
  if (v == selected_) return;
  selected_ = v;
  // Called after the field is updated, so the handler reads the new value, and setting that same
  // value again from the handler stops at the check above.
  if (OnSelectedChanged) OnSelectedChanged(*this);
}

// Width is the widest visible value or the title width, whichever is larger; captions do not
// count. The centre is placed so that Top() is 0 and Right() is canvasWidth + 1: a width of 200 on
// a canvas of 1024 gives centre 925, left 825 and right 1025.
TKVXMenuLayout TGLKVXMenu::Layout(int canvasWidth) const {
  TKVXMenuLayout l;
  int n = 0, w = titleWidth_;
  for (const THalvorixHud& r : Rows) {
    if (!r.Visible) continue;
    ++n;
    if (font_) w = std::max(w, font_->textWidth(r.Value));
  }
  const int titleH = fontTitle_ ? fontTitle_->charHeight() : 0;
  const int valueH = font_ ? font_->charHeight() : 0;
  // Caption and value heights are summed separately. With 7 rows, font heights 12 and 14 and the
  // default spacing and margin of 16, this line gives 100 and the next adds 130, making 230.
  int h = titleH * n - spacing_ + 2 * marginVert_;
  h += valueH * n - spacing_ + 3 * marginVert_;
  if (titleHeight_ > 0) h += titleHeight_ + spacing_;
  if (n > 10) h += 20;
  if (titleWidth_ == 190) w += 20;
  l.Width = w;
  l.Height = h;
  l.CentreX = canvasWidth - w / 2 + 1;
  l.CentreY = h / 2;
  return l;
}

// changes_ covers the fields whose setters call Changed. Rows, colours and the other public fields
// are assigned directly, and SetSelected and SetTitles do not count a change, so these are hashed
// by value.
void TGLKVXMenu::hashState(sg::StateHash& h) const {
  SceneObject::hashState(h);
  h.add(IsVisible), h.add(ScreenWidth), h.add(changes_), h.add(selected_);
  h.add(BackColor), h.add(InactiveColor), h.add(ActiveColor), h.add(DisabledColor);
  for (const THalvorixHud& row : Rows) h.add(row.Visible), h.add(row.Caption), h.add(row.Value);
  for (const QString& s : items_) h.add(s);
  for (const QString& s : titles_) h.add(s);
}

void TGLKVXMenu::render(sg::RenderContext& ctx) {
  // The value font is required, the caption font optional. This return and the one in the switch
  // come before any push, so the GL stacks stay balanced.
  if (!IsVisible || !font_) return;
  QSize canvas;
  switch (menuScale_) {
    case TGLKVXMenuScale::gmsNormal: canvas = ctx.viewport; break;
    // A fixed canvas is stretched over the whole viewport by the projection below, so the panel
    // scales with the window.
    case TGLKVXMenuScale::gms1024x768: canvas = QSize(1024, 768); break;
    default: assert(false && "menu scale"); return;
  }
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // Bottom is the canvas height and top is 0, which puts the origin at the top left with y growing
  // downwards, as Layout assumes.
  glOrtho(0, canvas.width(), canvas.height(), 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // The colour buffer group is saved because it holds the blend function; the enable group alone
  // would not restore it.
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  const TKVXMenuLayout l = Layout(canvas.width());
  const int x = l.CentreX;
  if (BackColor.w() > 0) {
    glColor4f(BackColor.x(), BackColor.y(), BackColor.z(), BackColor.w());
    glBegin(GL_QUADS);
    glVertex2f(l.Left(), l.Top());
    glVertex2f(l.Right(), l.Top());
    glVertex2f(l.Right(), l.Bottom());
    glVertex2f(l.Left(), l.Bottom());
    glEnd();
  }
  int t = int(std::lround(l.CentreY - l.Height / 2 + marginVert_));
  if (titleHeight_ > 0) {
    sg::LibMaterial* m = library_ && !titleMaterial_.isEmpty() ? library_->find(titleMaterial_) : nullptr;
    if (m && titleWidth_ > 0) {
      m->apply(ctx);
      glColor4f(1, 1, 1, 1);
      glBegin(GL_QUADS);
      // Texture row 1 goes to the smaller y, since y grows downwards here.
      glTexCoord2f(0, 1), glVertex2f(x - titleWidth_ / 2, t);
      glTexCoord2f(1, 1), glVertex2f(x + titleWidth_ / 2, t);
      glTexCoord2f(1, 0), glVertex2f(x + titleWidth_ / 2, t + titleHeight_);
      glTexCoord2f(0, 0), glVertex2f(x - titleWidth_ / 2, t + titleHeight_);
      glEnd();
      m->unapply(ctx);
    }
    // The title's space is skipped even if no material was found, matching the height that Layout
    // reserved.
    t += titleHeight_ + spacing_;
  }
  for (const THalvorixHud& r : Rows) {
    if (!r.Visible) continue;
    if (fontTitle_) {
      fontTitle_->draw(r.Caption, float(x - fontTitle_->textWidth(r.Caption)), float(t), sg::TextAlign::Right,
                       InactiveColor, true);
      t += fontTitle_->charHeight();
    }
    t += spacing_ / 4;
    const int right = x + l.Width / 2 - 4;
    font_->draw(r.Value, float(right - font_->textWidth(r.Value)), float(t), sg::TextAlign::Right, InactiveColor,
                true);
    t += font_->charHeight() + spacing_ - 6;
  }
  // The matrix mode is not among the saved attributes, so each stack is selected before its pop,
  // and modelview is left current.
  glPopAttrib();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

}  // namespace hx::scene
