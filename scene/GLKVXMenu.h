#pragma once
// The on-screen information panel: 27 captioned rows of values drawn in the
// top-right corner of the 3D view, a HUD object of the scene graph. The
// chart window fills the rows; the panel lays them out afresh each frame.
#include <QStringList>
#include <functional>

#include "scenegraph/Text.h"

namespace hx::scene {

struct THalvorixHud {
  bool Visible = false;
  QString Caption;
  QString Value;
};

enum class TGLKVXMenuScale { gmsNormal, gms1024x768 };

// Where a panel goes on a canvas (pixels from the top-left).
struct TKVXMenuLayout {
  int Width = 0, Height = 0;  // W and H
  int CentreX = 0, CentreY = 0;
  int Left() const { return CentreX - Width / 2; }
  int Top() const { return CentreY - Height / 2; }
  int Right() const { return CentreX + Width / 2; }
  int Bottom() const { return CentreY + Height / 2; }
};

class TGLKVXMenu : public sg::SceneObject {
 public:
  static constexpr int kRows = 27;

  explicit TGLKVXMenu(const QString& name = {});
  ~TGLKVXMenu() override;

  bool isHud() const override { return true; }
  void render(sg::RenderContext& ctx) override;
  bool rayCastIntersect(const sg::Ray&, sg::RayHit&, const sg::Camera* = nullptr) override { return false; }
  void hashState(sg::StateHash& h) const override;

  // The panel on a canvas of the given width, from the visible rows and the
  // fonts' sizes (value font height, caption font height, value widths).
  TKVXMenuLayout Layout(int canvasWidth) const;

  bool IsVisible = true;
  int ScreenWidth = 1024;
  THalvorixHud Rows[kRows];

  TGLKVXMenuScale MenuScale() const { return menuScale_; }
  void SetMenuScale(TGLKVXMenuScale v);
  int MarginHorz() const { return marginHorz_; }
  void SetMarginHorz(int v);
  int MarginVert() const { return marginVert_; }
  void SetMarginVert(int v);
  int Spacing() const { return spacing_; }
  void SetSpacing(int v);
  int TitleWidth() const { return titleWidth_; }
  void SetTitleWidth(int v);
  int TitleHeight() const { return titleHeight_; }
  void SetTitleHeight(int v);
  const QString& TitleMaterialName() const { return titleMaterial_; }
  void SetTitleMaterialName(const QString& v);
  sg::MaterialLibrary* MaterialLibrary() const { return library_; }
  void SetMaterialLibrary(sg::MaterialLibrary* l) { library_ = l; }
  sg::BitmapFont* Font() const { return font_; }
  void SetFont(sg::BitmapFont* f);
  sg::BitmapFont* FontTitle() const { return fontTitle_; }
  void SetFontTitle(sg::BitmapFont* f);
  // The font is going away: forget it (the owner calls this before freeing).
  void Notification(const void* removed);

  sg::Colour BackColor{0, 0, 0, 0.1f};
  sg::Colour InactiveColor{0.75f, 0.75f, 0.75f, 1};
  sg::Colour ActiveColor{1, 1, 1, 1};
  sg::Colour DisabledColor{0.6f, 0.6f, 0.6f, 1};

  const QStringList& Items() const { return items_; }
  void SetItems(const QStringList& items);
  const QStringList& Titles() const { return titles_; }
  void SetTitles(const QStringList& titles) { titles_ = titles; }
  int Selected() const { return selected_; }
  void SetSelected(int v);
  std::function<void(TGLKVXMenu&)> OnSelectedChanged;

  // Structure changes notified since construction (tests read it).
  int Changes() const { return changes_; }

 private:
  void Changed() {
    ++changes_;
    structureChanged();
  }
  TGLKVXMenuScale menuScale_ = TGLKVXMenuScale::gmsNormal;
  int marginHorz_ = 16, marginVert_ = 16, spacing_ = 16;
  int titleWidth_ = 0, titleHeight_ = 0;
  QString titleMaterial_;
  sg::MaterialLibrary* library_ = nullptr;
  sg::BitmapFont* font_ = nullptr;
  sg::BitmapFont* fontTitle_ = nullptr;
  QStringList items_, titles_;
  int selected_ = -1;
  int changes_ = 0;
};

}  // namespace hx::scene
