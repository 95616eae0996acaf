#pragma once
// The user's marks, lines and recorded tracks as objects of the 3D chart
// scene, kept in step with the marks tables of the database, the global mark
// table and the line-node table. UI thread only.
#include <QPoint>
#include <QSize>
#include <QVector3D>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Records.h"

namespace hx {
class TKVTBitmapHDS;
class TQ7TDataModule;
}  // namespace hx

namespace hx::fb {
class Row;
struct Result;
}  // namespace hx::fb

namespace hx::sg {
class BitmapFont;
class Camera;
class MaterialLibrary;
class Scene;
class SceneObject;
class Lines;
class Pipe;
}  // namespace hx::sg

namespace hx::scene {

class TGLTerrainRenderer;

// What picking needs of the viewer: its camera and its size in pixels.
struct TSceneViewerLink {
  sg::Camera* Camera = nullptr;
  std::function<QSize()> Size;
};

// One loaded mark, line or track. Its scene object lives in the scene tree;
// destroying the TMarkObject takes it out of the tree and frees it.
class TMarkObject {
 public:
  TMarkObject() = default;
  ~TMarkObject();
  TMarkObject(const TMarkObject&) = delete;
  TMarkObject& operator=(const TMarkObject&) = delete;

  int32_t Key = 0;
  double Latitude = 0, Longitude = 0;
  int32_t Locked = 0;
  std::string Text;
  int32_t Depth = 0;  // metres, positive down
  int32_t MarkType = 0;
  double MarkDate = 0;
  sg::SceneObject* SceneObject = nullptr;  // owned (see above)
  int32_t Colour = 0;
  int32_t Plot = 0;
  bool OnPlotter = false;
  bool IsComment = false;
};

// A date and time as the English (New Zealand) locale writes it:
// "17/05/2024 1:45:30 p.m.", the date alone at midnight.
std::string NzDateTimeText(double value);

// "mk" / "trk" and the millisecond tick count.
std::string MakeMarkObjectName();
std::string MakeTrackObjectName();

// Entries 1..2000 of the mark table up to the end marker.
void DeleteFromMarkTable(int32_t key);
void SetTablePlotterFlag(int32_t key, bool flag);

// Points every step units from A towards B (count + 1 of them); returns the
// count (0 for a zero-length segment, whose one point is A).
int GetSegmentPoints(QPoint A, QPoint B, int step, std::vector<QPoint>& points);
// Samples every 8 units of the horizontal projection from A to B, ending at
// B; entry 0 is left unset. Returns the number of samples set (entries 1..count).
int GetSegmentSamples(const QVector3D& A, const QVector3D& B, std::vector<QVector3D>& samples);

class TMarksLines {
 public:
  TMarksLines(TSceneViewerLink viewer, sg::BitmapFont* font, sg::MaterialLibrary* library, sg::Scene* scene);
  ~TMarksLines();
  TMarksLines(const TMarksLines&) = delete;
  TMarksLines& operator=(const TMarksLines&) = delete;

  // ---- setters ---------------------------------------------------------
  void SetTerrainRenderer(TGLTerrainRenderer* r) { terrain_ = r; }
  void SetHeightSource(TKVTBitmapHDS* s) { hds_ = s; }
  void SetDataModule(TQ7TDataModule* dm) { dm_ = dm; }
  void SetVerticalScale(float v) { verticalScale_ = v; }
  void SetCellSize(int32_t c) { cellSize_ = c; }
  void SetMarkType(int32_t t) { markType_ = t; }
  void SetMarkColour(int32_t c) { colour_ = c; }
  void SetEditMode(int32_t m) { editMode_ = m; }
  void SetCurrentPlot(int32_t p);
  void SetMarkScale(float s);
  void SetViewDirection(float x, float y, float z);

  int32_t EditMode() const { return editMode_; }
  int32_t PlotFilter() const { return plotFilter_; }
  int32_t CurrentPlot() const { return currentPlot_; }
  bool LinesChanged() const { return linesChanged_; }
  int32_t NodeCount() const { return nodeCount_; }
  int32_t CellSize() const { return cellSize_; }
  sg::SceneObject* LastObject() const { return lastObject_; }
  const std::vector<std::unique_ptr<TMarkObject>>& Objects() const { return objects_; }

  // ---- conversions -------------------------------------------------------
  float HeightToDepth(float h) const;
  float DepthToHeight(float d) const;
  static int32_t EmissionColour(int32_t colour);
  // Scene point of a position at height y; the position of a scene point.
  QVector3D LatLongToScene(double lat, double lon, float y) const;
  void SceneToLatLong(const QVector3D& p, double& lat, double& lon) const;
  float TerrainHeightAt(const QVector3D& p) const;

  // ---- operations --------------------------------------------------------
  void CreateMark(int x, int y, bool usePosition, const QVector3D& position, TMarkRecord& record);
  void CreateLine(int x, int y, sg::Pipe*& pipe, TMarkRecord& record);
  void AddLineNode(int32_t key, int32_t depth, int32_t nodeType, int32_t tmp, double lat, double lon);
  void AddToNodeTable(int32_t key, int32_t depth, double lat, double lon);
  void AddToMarkTable(const TMarkRecord& r);
  void ShowMark(int entry);
  void ShowPipe(int entry);
  void ShowTrackline(int entry);
  void ShowAllMarks();
  void ShowAllLines();
  void ClearMarks();
  void ClearLines();
  int IndexOfMark(int32_t key);
  int32_t SaveMark(TMarkRecord& record, bool update);
  bool ShiftLineNodes(const TMarkRecord& record);
  void ApplyMarkRecord(const TMarkRecord& record);
  void GetMarkRecord(int32_t key, TMarkRecord& record);
  bool RemoveMark(int32_t key, int32_t markType, bool removeObject);
  void SetShowOnPlotter(int32_t key, bool flag);
  bool UpdatePlotterFlag(int32_t key, bool flag);
  void ClearPlotterFlags();
  void ScreenToScene(int x, int y, bool& hit, QVector3D& point) const;
  // Lines of comma-separated quoted fields: marks and lines, then nodes.
  std::vector<std::string> ExportToCsv() const;
  void ApplyObjectScale(TMarkObject& o);
  void TurnLabels();

 private:
  sg::SceneObject* BuildMarkObject(int32_t type, float& clearance);
  void Colourise(sg::SceneObject* o, int32_t type, int32_t colour, bool fromTable);
  void AddDropLine(sg::SceneObject* o);
  void AddLabel(sg::SceneObject* o, int32_t type, const std::string& text, int32_t colour);
  float Factor() const;
  void FreeWhere(const std::function<bool(int32_t)>& pick);
  void PlaceOnRoot(sg::SceneObject* o);
  fb::Result QueryNodes(int32_t key, const std::function<bool(const fb::Row&)>& onRow);
  void EndNodeReads();

  TSceneViewerLink viewer_;
  TGLTerrainRenderer* terrain_ = nullptr;
  int lastIndex_ = -1;
  sg::MaterialLibrary* library_ = nullptr;
  sg::Scene* scene_ = nullptr;
  std::vector<std::unique_ptr<TMarkObject>> objects_;
  int32_t editMode_ = 0;
  sg::BitmapFont* font_ = nullptr;
  int32_t markType_ = 1;
  float verticalScale_ = 1;
  bool linesChanged_ = false;
  TKVTBitmapHDS* hds_ = nullptr;
  TQ7TDataModule* dm_ = nullptr;
  sg::SceneObject* lastObject_ = nullptr;
  int32_t nodeCount_ = 0;
  int32_t cellSize_ = 40;
  int32_t plotFilter_ = 1;
  int32_t currentPlot_ = 1;
  int32_t colour_ = 16777215;
  float markScale_ = 1.0f;
  QVector3D viewDirection_{0, 0, 0};
  bool batch_ = false;
};

}  // namespace hx::scene
