/*
 * Builds, stores, reloads and removes the marks, lines and tracks drawn over the terrain. The same
 * item lives in three places joined by its key: a database row reached through dm_, an entry in
 * the global MarkTable, and a TMarkObject in objects_ that holds the scene object. CreateMark and
 * CreateLine go from a screen point to a shape, then a row, then the lists; ShowAllMarks and
 * ShowAllLines go from MarkTable back to shapes and read line nodes from the database. Entries
 * start at index 1 and end at mtEndOfTable, while LineNodeTable ends at a key of -1. The row comes
 * before the registration of a new object, because storing it supplies the key.
 */
#include "scene/MarksLines.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include "foundation/DateTime.h"
#include "foundation/Format.h"
#include "foundation/KVXFunctions.h"
#include "foundation/LLFunctions.h"
#include "foundation/UserMessage.h"
#include "scene/GLTerrainRenderer.h"
#include "scenegraph/Camera.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Shapes.h"
#include "scenegraph/Text.h"
#include "store/BitmapHDS.h"
#include "store/Q7TDataModule.h"

namespace hx::scene {

namespace {

// Index among the root's children to which ShowPipe and ShowTrackline move their objects; marks
// stay where addChild put them.
constexpr int kRootPosition = 28;

// Halves go to the even neighbour under the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
// The value must fit in 32 bits.
int32_t Round(double v) { return int32_t(std::nearbyint(v)); }

bool IsLine(int32_t t) { return t == mtLine || t == mtMooringLines; }
bool IsTrack(int32_t t) { return t == mtBoatTrack || t == mtNetTrack; }
// The range that splits objects_ between ClearLines and ClearMarks, so that the two rebuilds leave
// each other's objects alone.
bool IsLineOrTrack(int32_t t) { return t >= 100 && t <= 103; }
// Gate for BuildMarkObject, which throws on a type it has no shape for; ShowMark tests this first
// and skips such entries silently.
bool HasSolidForm(int32_t t) { return (t >= 1 && t <= 4) || (t >= 6 && t <= 8); }

// Looks at direct children only and gives null when there is no label, which is normal for a mark
// without text.
sg::FlatText* FirstLabel(sg::SceneObject* o) {
  for (int i = 0; i < o->childCount(); ++i)
    if (auto* t = dynamic_cast<sg::FlatText*>(o->child(i))) return t;
  return nullptr;
}

sg::Lines* DropLineOf(sg::SceneObject* o) {
  for (int i = 0; i < o->childCount(); ++i)
    if (auto* l = dynamic_cast<sg::Lines*>(o->child(i))) return l;
  return nullptr;
}

// Shortens the label alone; the record keeps the longer text. ShowMark measures this same cut text
// when it sets a comment panel's width.
std::string Cut30(const std::string& text) {
  std::string r;
  TruncateAtWord(text, 30, true, true, r);
  return r;
}

// CSV quoting: a quote inside the text is doubled, so a"b becomes "a""b".
std::string Quoted(const std::string& s) {
  std::string r = "\"";
  for (char c : s) {
    if (c == '"') r += '"';
    r += c;
  }
  return r + "\"";
}

// A steady clock, so the number is no time of day and serves just to build names. Two objects made
// in the same millisecond share a name; the key in the object's tag is what identifies it.
int64_t TickMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// The English (New Zealand) form of a date and time: "d/MM/yyyy h:mm:ss a.m.",
// the time left out at midnight.
std::string NzDateTimeText(double value) {
  int y, m, d, h, n, s, ms;
  DecodeDate(value, y, m, d);
  DecodeTime(value, h, n, s, ms);
  std::string r = std::to_string(d) + "/" + (m < 10 ? "0" : "") + std::to_string(m) + "/" + std::to_string(y);
  // Milliseconds are not looked at, so half a second past midnight still prints as a bare date.
  if (h != 0 || n != 0 || s != 0) {
    // Hours 0 and 12 both print as 12: 0:30:00 gives "12:30:00 a.m." and 15:04:05 gives "3:04:05
    // p.m.".
    const int h12 = h % 12 == 0 ? 12 : h % 12;
    char buf[32];
    std::snprintf(buf, sizeof buf, " %d:%02d:%02d %s", h12, n, s, h < 12 ? "a.m." : "p.m.");
    r += buf;
  }
  return r;
}

// Dropping a TMarkObject takes its shape, label and drop line out of the scene. Erasing from
// objects_ and the early returns in CreateMark and CreateLine depend on this, and the scene must
// still exist when it runs.
TMarkObject::~TMarkObject() {
  if (!SceneObject) return;
  if (auto* p = SceneObject->parent())
    p->takeChild(SceneObject);  // the returned owner frees it
  else
    delete SceneObject;
}

std::string MakeMarkObjectName() { return "mk" + std::to_string(TickMs()); }
std::string MakeTrackObjectName() { return "trk" + std::to_string(TickMs()); }

// The entry is marked, not removed: scans stop at mtEndOfTable, so the entries behind it stay
// reachable. AddToMarkTable does not reuse the slot.
void DeleteFromMarkTable(int32_t key) {
  for (int i = 1; i < kMarkTableSize; ++i)
    if (MarkTable[i].Key == key) {
      MarkTable[i].MarkType = mtDeleted;
      return;
    }
}

void SetTablePlotterFlag(int32_t key, bool flag) {
  for (int i = 1; i < kMarkTableSize; ++i)
    if (MarkTable[i].Key == key) {
      MarkTable[i].OnPlotter = flag ? 1 : 0;
      return;
    }
}

// Walks from A towards B in steps of fixed length and returns the index of the last point;
// points[0] is A even when 0 is returned. The last point need not be B: from (0,0) to (100,0),
// step 30 gives n = 3 and x = 0, 30, 60, 90, while step 35 gives 0, 35, 70, 105.
int GetSegmentPoints(QPoint A, QPoint B, int step, std::vector<QPoint>& points) {
  points.assign(1, A);
  if (step <= 0) return 0;
  const double dx = A.x() - B.x(), dy = A.y() - B.y();
  const double len = std::nearbyint(std::sqrt(dx * dx + dy * dy));
  if (len <= 0) return 0;
  const int n = Round(len / step);
  points.resize(size_t(n) + 1);
  // y is normally interpolated from x, which divides by B.x - A.x. A nearly vertical segment, with
  // |dx/dy| under 0.01, takes the other branch and steps y directly, the sign of dy giving the
  // direction. Testing dy == 0 first keeps dx / dy from dividing by zero.
  const bool alongLine = dy == 0 || std::fabs(dx / dy) >= 0.01;
  for (int i = 0; i <= n; ++i) {
    const int x = Round(A.x() - i * step * dx / len);
    int y;
    if (alongLine)
      y = Round(double(x - A.x()) * (B.y() - A.y()) / double(B.x() - A.x()) + A.y());
    else
      y = A.y() - i * Round(std::fabs(dy) * step / dy);
    points[size_t(i)] = QPoint(x, y);
  }
  return n;
}

// Samples the ground track from A to B every 8 units, heights dropped, and returns the last index.
// Slot 0 stays a zero vector, so callers read from 1. A length of 20 gives m = 2: samples at 8 and
// 16 units, then B, and 3 is returned. A rounded length under 9 gives B alone.
int GetSegmentSamples(const QVector3D& A0, const QVector3D& B0, std::vector<QVector3D>& samples) {
  const QVector3D A(A0.x(), 0, A0.z()), B(B0.x(), 0, B0.z());
  const QVector3D D = B - A;
  const int len = Round(D.length());
  if (len < 9) {
    samples.assign(2, QVector3D());
    samples[1] = B;
    return 1;
  }
  const int m = len / 8;
  samples.assign(size_t(m) + 2, QVector3D());
  for (int i = 1; i <= m; ++i) samples[size_t(i)] = A + D * (8.0f * i / len);
  samples[size_t(m) + 1] = B;
  return m + 1;
}

// ---- TMarksLines -------------------------------------------------------------

TMarksLines::TMarksLines(TSceneViewerLink viewer, sg::BitmapFont* font, sg::MaterialLibrary* library,
                         sg::Scene* scene)
    : viewer_(std::move(viewer)), library_(library), scene_(scene), font_(font) {
  // An end marker in entry 1 makes the table empty. Entry 0 holds no mark: its Key is a state
  // value that ShowAllMarks and ShowAllLines set to 3 while they rebuild and to 0 when done.
  MarkTable[1].MarkType = mtEndOfTable;
  MarkTable[0].Key = 0;
}

// The TMarkObject destructors detach their shapes here, so the scene must outlive this object.
TMarksLines::~TMarksLines() { objects_.clear(); }

// Positive values name one plot, -2 shows every plot, and -1 or 0 shows none. New marks need a
// real plot, so for values that name none they go to plot 1.
void TMarksLines::SetCurrentPlot(int32_t p) {
  plotFilter_ = p;
  currentPlot_ = p > 0 ? p : 1;
}

// A positive HeightScale overrides the inshore factor of 10.
float TMarksLines::Factor() const {
  if (HalvorixRecord.HeightScale > 0) return float(HalvorixRecord.HeightScale);
  return HalvorixRecord.InshoreMode ? 10.0f : 1.0f;
}

// The two conversions are inverses and keep the sign. With factor and vertical scale 1, depth
// value 128 is height 1, and a point at height -1 gives -128. Records hold depth as positive
// downwards, which is why callers negate the result. verticalScale_ must not be zero.
float TMarksLines::HeightToDepth(float h) const { return h / verticalScale_ * 128.0f / Factor(); }
float TMarksLines::DepthToHeight(float d) const { return Factor() * d / 128.0f * verticalScale_; }

// A quarter of each channel, red in the low byte: 0x0080FF has red 255 and green 128, which become
// 64 and 32, giving 0x002040. Bits above the blue byte are dropped.
int32_t TMarksLines::EmissionColour(int32_t colour) {
  auto q = [](int v) { return std::clamp(Round(v * 0.25), 0, 255); };
  const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  return q(r) | (q(g) << 8) | (q(b) << 16);
}

// Scene x runs against the grid's x, hence the minus sign here and in SceneToLatLong. Without hds_
// the cell stays 0,0 and the point falls on the scene origin at height y.
QVector3D TMarksLines::LatLongToScene(double lat, double lon, float y) const {
  float x = 0, z = 0;
  if (hds_) hds_->LatLongToCell(lat, lon, x, z);
  const float sx = terrain_ ? terrain_->scale().x() : 1.0f, sy = terrain_ ? terrain_->scale().y() : 1.0f;
  return {-x * sx, y, z * sy};
}

void TMarksLines::SceneToLatLong(const QVector3D& p, double& lat, double& lon) const {
  lat = lon = 0;
  if (hds_) hds_->CellToLatLong(-p.x(), p.z(), lat, lon);
}

// The guard holds the data lock for the length of one interpolation, so a writer taking the same
// lock cannot change the grid halfway. Without a terrain the height is 0.
float TMarksLines::TerrainHeightAt(const QVector3D& p) const {
  if (!terrain_) return 0;
  if (!hds_) return terrain_->InterpolatedHeight(p);
  TReadGuard g(hds_->Lock);
  return terrain_->InterpolatedHeight(p);
}

// point is written on a hit only; the caller must give it a value beforehand.
void TMarksLines::ScreenToScene(int x, int y, bool& hit, QVector3D& point) const {
  hit = false;
  if (!viewer_.Camera || !viewer_.Size || !terrain_) return;
  const sg::Ray ray = viewer_.Camera->pixelToRay(QPointF(x, y), viewer_.Size());
  sg::RayHit h;
  hit = terrain_->rayCastIntersect(ray, h);
  if (hit) point = h.point;
}

// Returns a hidden object already owned by the scene root; PlaceOnRoot shows it once it has been
// positioned and coloured. clearance is added to, not set, so it must come in with a value. An
// unknown type throws before anything joins the scene.
sg::SceneObject* TMarksLines::BuildMarkObject(int32_t type, float& clearance) {
  std::unique_ptr<sg::SceneObject> o;
  switch (type) {
    case mtFish:
    case mtDanger: {
      auto s = std::make_unique<sg::Sprite>();
      // Size, rotation and material come from a template sprite found by name under the root; if
      // it is absent the new sprite keeps its defaults.
      const auto* tpl = dynamic_cast<const sg::Sprite*>(
          scene_->root().findChild(type == mtFish ? QStringLiteral("Sprite1") : QStringLiteral("SpriteDanger")));
      if (tpl) {
        s->width = tpl->width;
        s->height = tpl->height;
        s->rotation = tpl->rotation;
        s->material() = tpl->material();
      }
      clearance += DepthToHeight(1.5f);
      o = std::move(s);
      break;
    }
    case mtSphere:
      o = std::make_unique<sg::Sphere>();
      break;
    case mtFrustum:
      o = std::make_unique<sg::Frustum>();
      break;
    case mtCone:
      o = std::make_unique<sg::Cone>();
      break;
    case mtCube:
      o = std::make_unique<sg::Cube>();
      break;
    case mtComment: {
      auto p = std::make_unique<sg::Plane>();
      p->height = float(font_ ? font_->charHeight() + 1 : 12);
      p->width = float((font_ ? font_->textWidth(QStringLiteral("Comment")) : 40) + 5);
      auto back = std::make_unique<sg::Plane>();
      back->width = p->width;
      back->height = p->height;
      // A second plane facing the other way lets the panel be seen from behind.
      back->setDirection({0, 0, -1});
      p->addChild(std::move(back));
      // A null direction means SetViewDirection has not yet supplied one.
      if (!viewDirection_.isNull()) p->setDirection(viewDirection_);
      o = std::move(p);
      break;
    }
    default:
      throw std::runtime_error("mark type " + std::to_string(type) + " has no 3D form");
  }
  if (type != mtFish && type != mtDanger) clearance += DepthToHeight(1.0f);
  o->visible = false;
  return scene_->root().addChild(std::move(o));
}

// fromTable matters for sprites alone, where it picks the darker grey ambient. A comment panel
// carries its colour in ambient, with diffuse and emission black, and passes the material on to
// the plane behind it. Solids glow with a quarter of their own colour.
void TMarksLines::Colourise(sg::SceneObject* o, int32_t type, int32_t colour, bool fromTable) {
  auto& m = o->material();
  const sg::Colour c = sg::colourFromWin(unsigned(colour));
  if (type == mtFish || type == mtDanger) {
    m.diffuse = c;
    m.emission = c;
    const float g = fromTable ? 0.1f : 0.2f;
    m.ambient = {g, g, g, 1};
  } else if (type == mtComment) {
    m.diffuse = {0, 0, 0, 1};
    m.emission = {0, 0, 0, 1};
    m.ambient = c;
    for (int i = 0; i < o->childCount(); ++i)
      if (dynamic_cast<sg::Plane*>(o->child(i))) o->child(i)->material() = m;
  } else {
    m.diffuse = c;
    m.emission = sg::colourFromWin(unsigned(EmissionColour(colour)));
  }
}

// The line hangs from the object as a child, so its nodes are in the object's own axes. 0xCCCC is
// two bits on and two off, a dashed line.
void TMarksLines::AddDropLine(sg::SceneObject* o) {
  auto l = std::make_unique<sg::Lines>();
  l->antiAliased = true;
  l->lineColour = {1, 0.5f, 0, 1};
  l->pattern = 0xCCCC;
  l->lineWidth = 3;
  l->nodesVisible = false;
  l->addNode({0, 0, 0});
  // A panel tilts with the view, so straight down has to be expressed in its tilted axes. A level
  // direction (0,0,1) gives (0,-2000,0); a direction straight up (0,1,0) gives (0,0,-2000).
  // TurnLabels repeats this sum whenever the panel turns.
  if (dynamic_cast<sg::Plane*>(o)) {
    const QVector3D d = o->direction();
    l->addNode({0, -2000.0f * std::sqrt(d.x() * d.x() + d.z() * d.z()), -2000.0f * d.y()});
  } else {
    l->addNode({0, -2000, 0});
  }
  o->addChild(std::move(l));
}

void TMarksLines::AddLabel(sg::SceneObject* o, int32_t type, const std::string& text, int32_t colour) {
  auto t = std::make_unique<sg::FlatText>();
  t->font = font_;
  t->text = QString::fromStdString(Cut30(text));
  t->align = sg::TextAlign::Centre;
  if (type == mtComment) {
    const sg::Colour c = sg::colourFromWin(unsigned(colour));
    // The blue part of the panel's colour alone picks the text colour: black above 0.5, white
    // otherwise.
    t->colour = c.z() > 0.5f ? sg::Colour(0, 0, 0, 1) : sg::Colour(1, 1, 1, 1);
    // Lifts the text just off the panel so that the two do not share a plane.
    t->setPosition(0, 0, 0.1f);
  } else {
    t->colour = sg::colourFromWin(unsigned(colour));
    if (!viewDirection_.isNull()) t->setDirection(viewDirection_);
    // A child's position is multiplied by the parent's scale, so dividing by it keeps a line's
    // label 5 units up. A zero scale counts as 1 to avoid the division by zero.
    const float sy = o->scale().y() != 0 ? o->scale().y() : 1.0f;
    t->setPosition(0, IsLine(type) ? 5.0f / sy : 0.55f, 0);
  }
  o->addChild(std::move(t));
}

void TMarksLines::PlaceOnRoot(sg::SceneObject* o) {
  o->visible = true;
  editMode_ = 0;
}

// Label size L grows slowly with markScale_: 0.35 at 1 and 0.5 at 4. A mark's label inherits the
// mark's scale, so that is divided out: with markScale_ 4 and M 2 the mark scales by 8 and its
// label by 0.0625, which nets 0.5. A line's pipe is not scaled, so its label takes L directly.
// markScale_ must not be zero.
void TMarksLines::ApplyObjectScale(TMarkObject& mo) {
  sg::SceneObject* o = mo.SceneObject;
  if (!o) return;
  const float L = markScale_ * 0.05f + 0.3f;
  const float M = HalvorixRecord.MarkScale > 0 ? float(HalvorixRecord.MarkScale) : 1.0f;
  if (mo.MarkType == mtComment) {
    o->setScale(L);
  } else if (IsLine(mo.MarkType)) {
    if (auto* t = FirstLabel(o)) t->setScale(L);
  } else if (!IsTrack(mo.MarkType)) {
    o->setScale(M * markScale_);
    if (auto* t = FirstLabel(o)) t->setScale(L / (M * markScale_));
  }
}

void TMarksLines::SetMarkScale(float s) {
  if (s == markScale_) return;
  markScale_ = s;
  for (auto& o : objects_)
    if (o->MarkType < 101 || o->MarkType == 103) ApplyObjectScale(*o);
}

void TMarksLines::SetViewDirection(float x, float y, float z) {
  const QVector3D d(x, y, z);
  if (d == viewDirection_) return;
  viewDirection_ = d;
  TurnLabels();
}

// A comment turns as a whole; for other types just the label turns and the solid stays put. The
// label of a comment is a child of its panel and follows it.
void TMarksLines::TurnLabels() {
  if (!viewer_.Camera || viewDirection_.isNull()) return;
  for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) {
    TMarkObject& mo = **it;
    if (!mo.SceneObject || !(mo.MarkType <= 100 || mo.MarkType == 103)) continue;
    sg::SceneObject* target = mo.MarkType == mtComment ? mo.SceneObject : FirstLabel(mo.SceneObject);
    if (!target) continue;
    target->setUp({0, 1, 0});
    target->setDirection(viewDirection_);
    if (mo.MarkType == mtComment) {
      // This drop line is stored in the panel's axes, so after a turn it would lean unless its
      // lower end is worked out again. Drop lines of other marks hang on objects that do not turn.
      sg::Lines* l = DropLineOf(target);
      if (l && l->nodes.size() == 2) {
        const QVector3D d = target->direction();
        l->nodes[1] = {0, -2000.0f * std::sqrt(d.x() * d.x() + d.z() * d.z()), -2000.0f * d.y()};
      }
    }
  }
}

// Places a mark of the current type, colour and plot at a pixel or a given position, and fills
// record with what was stored. The mark enters objects_ and MarkTable only after SaveMark returns
// a key; on failure record.Key is negative.
void TMarksLines::CreateMark(int x, int y, bool usePosition, const QVector3D& position, TMarkRecord& record) {
  try {
    editMode_ = 0;
    const double now = Now();
    QVector3D p = position;
    if (!usePosition) {
      bool hit = false;
      ScreenToScene(x, y, hit, p);
    }
    const int32_t type = markType_;
    float c = DepthToHeight(float(HalvorixRecord.MarkHeight));
    sg::SceneObject* o = BuildMarkObject(type, c);
    const float s = HeightToDepth(p.y());
    // s is the signed depth of the ground, negative below the surface. Ground shallower than 20
    // gets a fixed clearance. Where MarkHeight exceeds the depth, the clearance is cut to the
    // depth and the mark sits at the surface: MarkHeight 100 over ground at -60 is raised by 60.
    // Both cases replace the extra clearance added by BuildMarkObject; deeper ground keeps it.
    if (s >= -20)
      c = DepthToHeight(HalvorixRecord.InshoreMode ? 10.0f : 20.0f);
    else if (float(HalvorixRecord.MarkHeight) > std::fabs(s))
      c = DepthToHeight(std::fabs(s));
    // Ground above height 0 ignores the clearance and raises the mark by one scene unit.
    o->setPosition(p.x(), p.y() > 0 ? p.y() + 1 : p.y() + c, p.z());
    Colourise(o, type, colour_, false);
    PlaceOnRoot(o);
    double lat, lon;
    SceneToLatLong(o->position(), lat, lon);
    AddDropLine(o);
    if (type == mtComment) AddLabel(o, type, "Comment", colour_);

    auto mo = std::make_unique<TMarkObject>();
    // From here mo answers for the shape, so leaving early removes it from the scene.
    mo->SceneObject = o;
    mo->Latitude = record.Lat = lat;
    mo->Longitude = record.Lon = lon;
    mo->MarkDate = record.MarkDate = now;
    mo->MarkType = record.MarkType = type;
    mo->Text = record.Text = type == mtComment ? "Comment" : "";
    mo->Plot = record.GroupId = currentPlot_;
    mo->Colour = record.Colour = colour_;
    mo->OnPlotter = HalvorixRecord.ShowAllML != 0;
    record.OnPlotter = HalvorixRecord.ShowAllML;
    // Taken from the placed object, so the stored depth is that of the mark, not of the ground
    // under it.
    mo->Depth = record.Height = -Round(HeightToDepth(o->position().y()));
    mo->IsComment = type == mtComment;
    record.IsComment = mo->IsComment ? 1 : 0;
    mo->Locked = record.Locked = 0;
    const int32_t key = SaveMark(record, false);
    record.Key = key;
    if (key < 0) return;  // nothing stored: the mark goes away with mo
    mo->Key = key;
    o->tag = key;
    o->name = QString::fromStdString(MakeMarkObjectName());
    ApplyObjectScale(*mo);
    objects_.push_back(std::move(mo));
    AddToMarkTable(record);
    lastObject_ = o;
  } catch (const std::exception& e) {
    ShowUserMessage(std::string("Error in CreateMark. Error = ") + e.what());
  }
}

// Starts a line with its first node and a stored row; later nodes are stored through AddLineNode.
// pipe points into the scene and stays valid only as long as the line's TMarkObject.
void TMarksLines::CreateLine(int x, int y, sg::Pipe*& pipe, TMarkRecord& record) {
  pipe = nullptr;
  try {
    editMode_ = 0;
    const double now = Now();
    bool hit = false;
    QVector3D p;
    ScreenToScene(x, y, hit, p);
    // Mode 4 stays set on success, while the line is being drawn; a failed save puts it back to 0.
    editMode_ = 4;
    float c = DepthToHeight(float(HalvorixRecord.LineHeight));
    // Over ground shallower than 50, a LineHeight above 50 is replaced by a smaller clearance.
    if (HeightToDepth(p.y()) > -50 && HalvorixRecord.LineHeight > 50)
      c = DepthToHeight(HalvorixRecord.InshoreMode ? 5.0f : 20.0f);
    auto np = std::make_unique<sg::Pipe>();
    np->material().diffuse = sg::colourFromWin(unsigned(colour_));
    np->material().emission = sg::colourFromWin(unsigned(EmissionColour(colour_)));
    np->setPosition(p.x(), p.y() + c, p.z());
    np->radius = HalvorixRecord.LineScale / 10.0f;
    np->addNode({0, 0, 0});
    sg::Pipe* o = scene_->root().addChild(std::move(np));
    AddDropLine(o);
    pipe = o;

    auto mo = std::make_unique<TMarkObject>();
    mo->SceneObject = o;
    double lat, lon;
    SceneToLatLong(o->position(), lat, lon);
    mo->Latitude = record.Lat = lat;
    mo->Longitude = record.Lon = lon;
    mo->MarkDate = record.MarkDate = now;
    mo->MarkType = record.MarkType = markType_;
    mo->Text = record.Text = "";
    mo->Colour = record.Colour = colour_;
    mo->Locked = record.Locked = 0;
    mo->Plot = record.GroupId = currentPlot_;
    mo->OnPlotter = HalvorixRecord.ShowAllML != 0;
    record.OnPlotter = HalvorixRecord.ShowAllML;
    mo->IsComment = false;
    record.IsComment = 0;
    mo->Depth = record.Height = -Round(HeightToDepth(o->position().y()));
    const int32_t key = SaveMark(record, false);
    record.Key = key;
    if (key < 0) {
      // mo frees the pipe on return, so the caller must not be left with a pointer to it.
      pipe = nullptr;
      editMode_ = 0;
      return;
    }
    mo->Key = key;
    o->tag = key;
    o->name = QString::fromStdString(MakeMarkObjectName());
    ApplyObjectScale(*mo);
    objects_.push_back(std::move(mo));
    AddToMarkTable(record);
    lastObject_ = o;
    linesChanged_ = false;
  } catch (const std::exception& e) {
    ShowUserMessage(std::string("Error in CreateLine. Error = ") + e.what());
  }
}

// Goes to the database alone; AddToNodeTable keeps the copy in memory. Degrees are converted to
// whole micro-degrees for storage.
void TMarksLines::AddLineNode(int32_t key, int32_t depth, int32_t nodeType, int32_t tmp, double lat, double lon) {
  if (!dm_) return;
  LineNodeValues n;
  n.Owner = key;
  n.NodeType = nodeType;
  LatLongToMicro(n.LatMicro, n.LngMicro, lat, lon);
  n.Depth = depth;
  n.Tmp = tmp;
  dm_->InsertLineNode(n);
  linesChanged_ = true;
}

// Writes over the -1 marker and puts a new one behind it, so the last slot is kept free for the
// marker.
void TMarksLines::AddToNodeTable(int32_t key, int32_t depth, double lat, double lon) {
  int i = 0;
  while (i < kLineNodeTableSize - 1 && LineNodeTable[size_t(i)].Key != -1) ++i;
  if (i == kLineNodeTableSize - 1) i = 0;  // full: the table starts over
  LineNodeTable[size_t(i)] = {key, lat, lon, depth};
  LineNodeTable[size_t(i) + 1].Key = -1;
}

// The new entry takes the place of the end marker, which moves one slot on. In the last slot no
// marker is left, so scans must also stop at kMarkTableSize. With no marker to be found, the
// record is not added.
void TMarksLines::AddToMarkTable(const TMarkRecord& r) {
  for (int i = 1; i < kMarkTableSize; ++i) {
    if (MarkTable[size_t(i)].MarkType != mtEndOfTable) continue;
    TMarkRecord& e = MarkTable[size_t(i)];
    e.Key = r.Key;
    e.GroupId = r.GroupId;
    e.Locked = r.Locked;
    e.MarkType = r.MarkType;
    e.Colour = r.Colour;
    e.Height = r.Height;
    e.Lat = r.Lat;
    e.Lon = r.Lon;
    e.Text = r.Text;
    e.OnPlotter = r.OnPlotter;
    e.IsComment = r.IsComment;
    e.MarkDate = r.MarkDate;
    if (i < kMarkTableSize - 1) MarkTable[size_t(i) + 1].MarkType = mtEndOfTable;
    return;
  }
}

void TMarksLines::ShowMark(int entry) {
  // A copy, because SetShowOnPlotter below writes to the table.
  const TMarkRecord e = MarkTable[size_t(entry)];
  if (IsLine(e.MarkType)) return ShowPipe(entry);
  if (IsTrack(e.MarkType)) return ShowTrackline(entry);
  if (!HasSolidForm(e.MarkType)) return;  // types without a 3D form are skipped
  try {
    float unused = 0;
    sg::SceneObject* o = BuildMarkObject(e.MarkType, unused);
    QVector3D p = LatLongToScene(e.Lat, e.Lon, -DepthToHeight(float(e.Height)));
    o->setPosition(p);
    Colourise(o, e.MarkType, e.Colour, true);
    int32_t depth = e.Height;
    const float t = TerrainHeightAt(p);
    // A mark stored below the terrain is raised to it: with depth 120 stored and ground at 100,
    // -120 < -100, so it is drawn at the ground and the loaded depth becomes 100. The database row
    // and the table entry keep 120.
    if (float(Round(HeightToDepth(p.y()))) < HeightToDepth(t)) {
      p.setY(t);
      o->setPosition(p);
      depth = -Round(HeightToDepth(t));
    }
    PlaceOnRoot(o);
    AddDropLine(o);
    if (!e.Text.empty() && (e.IsComment || e.MarkType == mtComment)) AddLabel(o, e.MarkType, e.Text, e.Colour);
    if (e.MarkType == mtComment)
      if (auto* p2 = dynamic_cast<sg::Plane*>(o))
        if (font_) p2->width = float(font_->textWidth(QString::fromStdString(Cut30(e.Text))) + 5);

    auto mo = std::make_unique<TMarkObject>();
    mo->Key = e.Key;
    mo->Plot = e.GroupId;
    mo->Latitude = e.Lat;
    mo->Longitude = e.Lon;
    mo->Depth = depth;
    mo->MarkType = e.MarkType;
    mo->Text = e.Text;
    mo->MarkDate = e.MarkDate;
    mo->Colour = e.Colour;
    mo->OnPlotter = e.OnPlotter != 0;
    mo->IsComment = e.IsComment != 0;
    mo->Locked = e.Locked;
    mo->SceneObject = o;
    o->tag = e.Key;
    o->name = QString::fromStdString(MakeMarkObjectName());
    // Taken before the move empties mo. It stays valid because objects_ holds pointers, so the
    // object itself does not move.
    TMarkObject& ref = *mo;
    objects_.push_back(std::move(mo));
    // Must follow the push_back: the object is looked up by key in objects_.
    SetShowOnPlotter(e.Key, e.OnPlotter != 0);
    ApplyObjectScale(ref);
  } catch (const std::exception& ex) {
    ShowUserMessage(std::string("Error in ShowMark. Error = ") + ex.what());
  }
}

void TMarksLines::ShowPipe(int entry) {
  const TMarkRecord e = MarkTable[size_t(entry)];
  try {
    const float P = DepthToHeight(float(e.Height));
    auto np = std::make_unique<sg::Pipe>();
    np->tag = e.Key;
    np->material().diffuse = sg::colourFromWin(unsigned(e.Colour));
    np->material().emission = sg::colourFromWin(unsigned(EmissionColour(e.Colour)));
    QVector3D pos = LatLongToScene(e.Lat, e.Lon, -P);
    np->setPosition(pos);
    const float t = TerrainHeightAt(pos);
    // k is the start's clearance over the ground in whole depth units, and lift turns a ground
    // height into a node height relative to pos. With factor and vertical scale 1, a start at -2
    // over ground at -3 gives k = 128 and lift 3; ground at -5 then gives node -2, which is scene
    // height -4, again 1 above the ground.
    const int32_t k = Round(HeightToDepth(pos.y() - t));
    const float lift = DepthToHeight(float(k)) - pos.y();
    int32_t depth = e.Height;
    if (float(Round(HeightToDepth(pos.y()))) < HeightToDepth(t)) {
      pos.setY(t);
      np->setPosition(pos);
      depth = -Round(HeightToDepth(t));
    }
    np->radius = HalvorixRecord.LineScale / 10.0f;
    np->addNode({0, 0, 0});
    sg::Pipe* o = scene_->root().addChild(std::move(np));
    o->moveTo(kRootPosition);

    // The nodes arrive as rows of micro-degrees; type 100 is draped over the
    // terrain every 8 scene units.
    std::vector<QVector3D> nodes{{0, 0, 0}};
    QVector3D prev(0, 0, 0);
    std::vector<QVector3D> samples;
    // A read error is held back until the pipe is registered in objects_. The nodes read so far
    // then stay visible, and ClearLines can still free them.
    std::string error;
    if (dm_) {
      fb::Result r = QueryNodes(e.Key, [&](const fb::Row& row) {
          const double lat = MicroToDegrees(row["LNLAT"].AsInt(), false);
          const double lon = MicroToDegrees(row["LNLNG"].AsInt(), true);
          const int32_t nd = row["DEPTH"].AsInt();
          // Relative to the pipe's start. A mooring line uses the stored depth of its nodes; a
          // draped line takes only the horizontal place and gets its heights from the terrain.
          const QVector3D pt = LatLongToScene(lat, lon, -DepthToHeight(float(nd))) - pos;
          if (e.MarkType == mtMooringLines) {
            nodes.push_back(pt);
          } else {
            const int n = GetSegmentSamples(prev, pt, samples);
            for (int i = 1; i <= n; ++i) {
              const QVector3D s = samples[size_t(i)];
              nodes.push_back({s.x(), TerrainHeightAt(pos + QVector3D(s.x(), 0, s.z())) + lift, s.z()});
            }
            prev = pt;
          }
          // Nodes that no longer fit in the table are still drawn.
          if (nodeCount_ < kLineNodeTableSize) LineNodeTable[size_t(nodeCount_++)] = {e.Key, lat, lon, nd};
          return true;
        });
      if (!r) error = r.error;
    }
    // Readers stop at the marker: no node of a line loaded before shows.
    if (nodeCount_ < kLineNodeTableSize) LineNodeTable[size_t(nodeCount_)].Key = -1;
    o->nodes = std::move(nodes);
    o->structureChanged();
    o->visible = true;
    AddDropLine(o);
    if (!e.Text.empty() && e.IsComment) AddLabel(o, e.MarkType, e.Text, e.Colour);

    auto mo = std::make_unique<TMarkObject>();
    mo->Latitude = e.Lat;
    mo->Longitude = e.Lon;
    mo->Plot = e.GroupId;
    mo->OnPlotter = e.OnPlotter != 0;
    mo->IsComment = e.IsComment != 0;
    mo->MarkDate = e.MarkDate;
    mo->MarkType = e.MarkType;
    mo->Text = e.Text;
    mo->SceneObject = o;
    mo->Depth = depth;
    mo->Key = e.Key;
    mo->Colour = e.Colour;
    mo->Locked = e.Locked;
    o->name = QString::fromStdString(MakeMarkObjectName());
    TMarkObject& ref = *mo;
    objects_.push_back(std::move(mo));
    SetShowOnPlotter(e.Key, e.OnPlotter != 0);
    ApplyObjectScale(ref);
    if (!error.empty()) throw std::runtime_error(error);
  } catch (const std::exception& ex) {
    ShowUserMessage(std::string("Error in ShowPipe. Error = ") + ex.what());
  }
}

// Runs the node query for one line, passing rows to onRow, and starts the transaction and prepares
// the statement only where needed. Callers must have checked dm_. A failure ends the transaction
// even within a batch, so the next call starts a fresh one.
fb::Result TMarksLines::QueryNodes(int32_t key, const std::function<bool(const fb::Row&)>& onRow) {
  fb::Result r;
  if (!dm_->LineNodeTrans2.Active()) r = dm_->LineNodeTrans2.Start();
  if (r && (!dm_->LineNodeQuery2.Prepared() || dm_->LineNodeQuery2.Text() != TQ7TDataModule::kLineNodeQuery2Text))
    r = dm_->LineNodeQuery2.Prepare(TQ7TDataModule::kLineNodeQuery2Text);
  if (r) r = dm_->LineNodeQuery2.Query({fb::Value::Int32(key)}, onRow);
  // A rebuild of all lines reads in one transaction and commits once.
  if (!batch_ || !r) EndNodeReads();
  return r;
}

// If the commit fails, a rollback follows so that the transaction is not left open.
void TMarksLines::EndNodeReads() {
  if (!dm_) return;
  fb::Result c = dm_->LineNodeTrans2.Commit();
  if (!c) dm_->LineNodeTrans2.Rollback();
}

// Draws a track as a plain line. Unlike ShowPipe it leaves LineNodeTable alone and adds no label
// or drop line.
void TMarksLines::ShowTrackline(int entry) {
  const TMarkRecord e = MarkTable[size_t(entry)];
  try {
    // A boat track ignores the stored depth and floats TrackWidth + 5 above the ground. Another
    // track keeps its depth unless the ground is higher: stored 90 over ground at 80 is drawn at
    // 75.
    auto height = [&](const QVector3D& at, int32_t depth) {
      const float t = TerrainHeightAt(at);
      if (e.MarkType == mtBoatTrack) return t + DepthToHeight(float(HalvorixRecord.TrackWidth + 5));
      const float h = -DepthToHeight(float(depth));
      return t > h ? t + DepthToHeight(5) : h;
    };
    auto nl = std::make_unique<sg::Lines>();
    nl->tag = e.Key;
    nl->antiAliased = true;
    nl->lineColour = sg::colourFromWin(unsigned(e.Colour));
    nl->pattern = 0xFFFF;
    nl->lineWidth = float(HalvorixRecord.TrackWidth);
    nl->nodesVisible = false;
    QVector3D start = LatLongToScene(e.Lat, e.Lon, 0);
    start.setY(height(start, e.Height));
    nl->setPosition(start);
    nl->addNode({0, 0, 0});
    sg::Lines* o = scene_->root().addChild(std::move(nl));
    o->moveTo(kRootPosition);
    std::string error;
    if (dm_) {
      fb::Result r = QueryNodes(e.Key, [&](const fb::Row& row) {
          const double lat = MicroToDegrees(row["LNLAT"].AsInt(), false);
          const double lon = MicroToDegrees(row["LNLNG"].AsInt(), true);
          QVector3D p = LatLongToScene(lat, lon, 0);
          p.setY(height(p, row["DEPTH"].AsInt()));
          o->addNode(p - start);
          return true;
        });
      if (!r) error = r.error;
    }
    auto mo = std::make_unique<TMarkObject>();
    mo->Latitude = e.Lat;
    mo->Longitude = e.Lon;
    mo->MarkDate = e.MarkDate;
    mo->MarkType = e.MarkType;
    mo->Text = e.Text;
    mo->OnPlotter = e.OnPlotter != 0;
    mo->SceneObject = o;
    mo->Depth = e.Height;
    mo->Plot = e.GroupId;
    mo->Key = e.Key;
    mo->Colour = e.Colour;
    mo->Locked = e.Locked;
    o->name = QString::fromStdString(MakeTrackObjectName());
    objects_.push_back(std::move(mo));
    if (!error.empty()) throw std::runtime_error(error);
  } catch (const std::exception& ex) {
    ShowUserMessage(std::string("Error in ShowTrackline. Error = ") + ex.what());
  }
}

namespace {

// -2 matches every plot; 0 and other negative filters match none.
bool PlotMatches(int32_t filter, int32_t plot) {
  if (filter == -2) return true;
  return filter > 0 && plot == filter;
}

}  // namespace

// Clearing comes first because ShowMark only appends, and a second run would show the marks twice.
// Exceptions are swallowed so that the state in entry 0 is always put back. A filter of -1 clears
// and shows nothing.
void TMarksLines::ShowAllMarks() {
  MarkTable[0].Key = 3;
  try {
    ClearMarks();
    if (plotFilter_ != -1)
      for (int i = 1; i < kMarkTableSize && MarkTable[size_t(i)].MarkType != mtEndOfTable; ++i) {
        const TMarkRecord& e = MarkTable[size_t(i)];
        if (e.MarkType < 100 && e.MarkType != mtDeleted && PlotMatches(plotFilter_, e.GroupId)) ShowMark(i);
      }
  } catch (...) {
  }
  MarkTable[0].Key = 0;
}

// Works as ShowAllMarks does, but with batch_ set, so the node reads of all lines share one
// transaction. It is ended after the loop, also when an exception cut the loop short.
void TMarksLines::ShowAllLines() {
  MarkTable[0].Key = 3;
  try {
    ClearLines();
    if (plotFilter_ != -1)
      for (int i = 1; i < kMarkTableSize && MarkTable[size_t(i)].MarkType != mtEndOfTable; ++i) {
        const TMarkRecord& e = MarkTable[size_t(i)];
        if (!PlotMatches(plotFilter_, e.GroupId)) continue;
        batch_ = true;
        if (IsLine(e.MarkType))
          ShowPipe(i);
        else if (IsTrack(e.MarkType))
          ShowTrackline(i);
      }
  } catch (...) {
  }
  batch_ = false;
  EndNodeReads();
  MarkTable[0].Key = 0;
}

// Runs backwards so that an erase does not shift entries still to be tested. lastObject_ is
// compared before the erase frees the object, and lastIndex_ is dropped because positions have
// changed.
void TMarksLines::FreeWhere(const std::function<bool(int32_t)>& pick) {
  for (size_t i = objects_.size(); i-- > 0;)
    if (pick(objects_[i]->MarkType)) {
      if (lastObject_ == objects_[i]->SceneObject) lastObject_ = nullptr;
      objects_.erase(objects_.begin() + long(i));
    }
  objects_.shrink_to_fit();
  lastIndex_ = -1;
}

void TMarksLines::ClearLines() {
  FreeWhere([](int32_t t) { return IsLineOrTrack(t); });
  // ShowPipe refills the node table from the start, so its count and end marker are reset along
  // with the pipes.
  nodeCount_ = 0;
  LineNodeTable[0].Key = -1;
}

void TMarksLines::ClearMarks() {
  FreeWhere([](int32_t t) { return !IsLineOrTrack(t); });
}

// Also records the result in lastIndex_. A mark hidden by the plot filter is not loaded and gives
// -1, though MarkTable may still hold it.
int TMarksLines::IndexOfMark(int32_t key) {
  for (size_t i = 0; i < objects_.size(); ++i)
    if (objects_[i]->Key == key) return lastIndex_ = int(i);
  return lastIndex_ = -1;
}

// Returns the key, or a negative value after telling the user. The text is cut in the caller's
// record too, so what is shown matches what was stored.
int32_t TMarksLines::SaveMark(TMarkRecord& record, bool update) {
  record.Text = Utf8Left(record.Text, 80);
  if (!dm_) {
    ShowUserMessage("SaveMark Error -no database");
    return -1;
  }
  int32_t key;
  if (update) {
    // The row first: the nodes move and the loaded objects change only when
    // the row took the new position.
    key = dm_->UpdateMark(record);
    if (key >= 0) {
      // Must come before ApplyMarkRecord: the shift is measured from the old position, which the
      // loaded object still holds here.
      if (IsLine(record.MarkType)) ShiftLineNodes(record);
      editMode_ = 0;
      ApplyMarkRecord(record);
    }
  } else {
    key = dm_->InsertMark(record);
  }
  if (key < 0) ShowUserMessage("SaveMark Error -" + dm_->LastError);
  return key;
}

// Moves all stored nodes by the same amount as the line's start. Old minus new is subtracted: from
// latitude -41.0 to -41.5 gives dLat 500000, and nodes drop by that. Adding 360000000 keeps the
// operand of mod positive: 359900000 moved 200000 east becomes 720100000, then 100000. Both ends
// are rounded before the subtraction so that the shift is whole micro-degrees.
bool TMarksLines::ShiftLineNodes(const TMarkRecord& record) {
  const int idx = IndexOfMark(record.Key);
  if (idx < 0 || !dm_) return false;
  const TMarkObject& o = *objects_[size_t(idx)];
  const int32_t dLat = RoundMicroDegrees(o.Latitude) - RoundMicroDegrees(record.Lat);
  const int32_t dLon = RoundMicroDegrees(o.Longitude) - RoundMicroDegrees(record.Lon);
  // Longitudes are stored 0..360 degrees: a move across longitude 0 wraps.
  return dm_->ExecuteSQL(
      "update linenodes set LNLat = LNLAT - ?P0, LNLNG = mod(LNLNG - ?P1 + 360000000, 360000000) "
      "where LNFKEY = ?P2",
      {fb::Value::Int32(dLat), fb::Value::Int32(dLon), fb::Value::Int32(record.Key)});
}

// Copies the data to the loaded object and to the table entry, either of which may be absent. The
// shape in the scene is not moved or recoloured here.
void TMarksLines::ApplyMarkRecord(const TMarkRecord& r) {
  const int idx = IndexOfMark(r.Key);
  if (idx >= 0) {
    TMarkObject& o = *objects_[size_t(idx)];
    o.Text = r.Text;
    o.MarkType = r.MarkType;
    o.Plot = r.GroupId;
    o.Depth = r.Height;
    o.Latitude = r.Lat;
    o.Longitude = r.Lon;
    o.MarkDate = r.MarkDate;
    o.Colour = r.Colour;
    o.OnPlotter = r.OnPlotter != 0;
    o.IsComment = r.IsComment != 0;
    o.Locked = r.Locked;
  }
  for (int i = 1; i < kMarkTableSize && MarkTable[size_t(i)].MarkType != mtEndOfTable; ++i) {
    TMarkRecord& e = MarkTable[size_t(i)];
    if (e.Key != r.Key) continue;
    e.Locked = r.Locked;
    e.Lat = r.Lat;
    e.Lon = r.Lon;
    e.MarkType = r.MarkType;
    e.GroupId = r.GroupId;
    e.Colour = r.Colour;
    e.Text = r.Text;
    e.Height = r.Height;
    e.MarkDate = r.MarkDate;
    e.OnPlotter = r.OnPlotter;
    e.IsComment = r.IsComment;
    break;
  }
}

// MarkType 0 tells the caller that the mark is not loaded; the other fields then keep their old
// values.
void TMarksLines::GetMarkRecord(int32_t key, TMarkRecord& r) {
  r.MarkType = 0;
  const int idx = IndexOfMark(key);
  if (idx < 0) return;
  const TMarkObject& o = *objects_[size_t(idx)];
  r.Text = o.Text;
  r.MarkType = o.MarkType;
  r.Height = o.Depth;
  r.Lat = o.Latitude;
  r.Lon = o.Longitude;
  r.Key = o.Key;
  r.GroupId = o.Plot;
  r.MarkDate = o.MarkDate;
  r.Colour = o.Colour;
  r.OnPlotter = o.OnPlotter ? 1 : 0;
  r.IsComment = o.IsComment ? 1 : 0;
  r.Locked = o.Locked;
}

// The database row goes first, so a failed delete changes nothing in memory. True means that row,
// table entry and object are all gone; with removeObject false the row is deleted, the other two
// stay, and the result is false.
bool TMarksLines::RemoveMark(int32_t key, int32_t markType, bool removeObject) {
  const int idx = IndexOfMark(key);
  if (idx < 0 || !dm_) return false;
  if (!dm_->DeleteMark(key, markType)) {
    ShowUserMessage(dm_->LastError);
    return false;  // the row stays, and so do the object and its entry
  }
  if (!removeObject) return false;
  DeleteFromMarkTable(key);
  if (lastObject_ == objects_[size_t(idx)]->SceneObject) lastObject_ = nullptr;
  objects_.erase(objects_.begin() + idx);
  lastIndex_ = -1;
  return true;
}

// Sets the loaded object and the table entry; the database row is not written.
void TMarksLines::SetShowOnPlotter(int32_t key, bool flag) {
  const int idx = IndexOfMark(key);
  if (idx >= 0) objects_[size_t(idx)]->OnPlotter = flag;
  SetTablePlotterFlag(key, flag);
}

// Changes the table entry alone, and only for a loaded mark.
bool TMarksLines::UpdatePlotterFlag(int32_t key, bool flag) {
  if (IndexOfMark(key) < 0) return false;
  SetTablePlotterFlag(key, flag);
  return true;
}

void TMarksLines::ClearPlotterFlags() {
  for (auto& o : objects_) o->OnPlotter = false;
  for (int i = 1; i < kMarkTableSize && MarkTable[size_t(i)].MarkType != mtEndOfTable; ++i)
    MarkTable[size_t(i)].OnPlotter = 0;
}

// Lists the table entries first, then the line nodes; a node's second column holds the key of the
// line it belongs to. Numbers are quoted like text, so a comma inside a field cannot split a
// column.
std::vector<std::string> TMarksLines::ExportToCsv() const {
  std::vector<std::string> out;
  auto field = [](const std::string& s) { return Quoted(s); };
  for (int i = 1; i < kMarkTableSize && MarkTable[size_t(i)].MarkType != mtEndOfTable; ++i) {
    const TMarkRecord& e = MarkTable[size_t(i)];
    out.push_back(field("MarksLines") + "," + field(std::to_string(e.Key)) + "," +
                  field(std::to_string(e.MarkType)) + "," + field(FloatToStr(e.Lat)) + "," +
                  field(FloatToStr(e.Lon)) + "," + field(std::to_string(e.Height)) + "," +
                  field(std::to_string(e.Locked)) + "," + field(NzDateTimeText(e.MarkDate)) + "," +
                  field(std::to_string(e.Colour)) + "," + field(std::to_string(e.GroupId)) + "," + field(e.Text));
  }
  for (int i = 0; i < nodeCount_ && i < kLineNodeTableSize; ++i) {
    const TLineNodeEntry& n = LineNodeTable[size_t(i)];
    out.push_back(field("LineNode") + "," + field(std::to_string(n.Key)) + "," + field(FloatToStr(n.Lat)) + "," +
                  field(FloatToStr(n.Lon)) + "," + field(FloatToStr(n.Depth)));
  }
  return out;
}

}  // namespace hx::scene
