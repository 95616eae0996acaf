/*
 * Stands in for the chart under the marks windows: a test fills the public fields, runs a window
 * against the interface and then reads what was logged. Several actions append their name to
 * calls, to be tallied by Count, while values passed in go to lists such as applied and heights. A
 * save comes from a direct call or from the one-shot timer, and both end in SaveSelectedMark. The
 * timer fires only while a Qt event loop runs.
 */
#pragma once
// A chart window fake for the marks windows: it keeps a scene of mark
// records, a selected record, a plot list and a save timer, and records every
// call the windows make.
#include <QTimer>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/Records.h"
#include "mapedit/tests/BlankChart.h"

namespace hx::testing {

class MarksChart : public BlankChart {
 public:
  MarksChart() {
    // The chart's save timer, short so that tests stay quick.
    saveTimer.setSingleShot(true);
    saveTimer.setInterval(40);
    // The lambda captures this without a context object. That holds because the timer is a member
    // and takes the connection with it when the chart goes.
    QObject::connect(&saveTimer, &QTimer::timeout, [this] { SaveSelectedMark(); });
  }

  // ---- the map's calls: the plot filter ----
  int PlotFilter() const override { return plotFilter; }

  // ---- the scene ----
  void GetMarkRecord(int32_t key, TMarkRecord& record) override {
    // A missing key is reported through MarkType 0 alone; the caller's other fields keep their old
    // values.
    record.MarkType = 0;
    auto it = scene.find(key);
    if (it != scene.end()) record = it->second;
  }
  void ApplyMarkRecord(const TMarkRecord& r) override {
    applied.push_back(r);
    // Applying never adds to the scene: a record with an unknown key is logged in applied and goes
    // no further.
    if (scene.count(r.Key)) scene[r.Key] = r;
  }
  // Only the key is logged; the scene keeps its record.
  void DeleteFromMarkTable(int32_t key) override { deletedFromTable.push_back(key); }

  // ---- the selected object ----
  bool HasSelectedObject() const override { return hasSelection; }
  // Points at the chart's own record, so edits made through it show up directly in selected.
  TMarkRecord* SelectedMark() override { return hasSelection ? &selected : nullptr; }
  // The chart's save takes the panel's text into the selected record.
  void SaveSelectedMark() override {
    ++saves;
    calls.push_back("SaveSelectedMark");
    // Without a panelText callback the record keeps its text, though the save has been counted.
    if (panelText) selected.Text = panelText();
  }
  void ApplyBoatTrackStyle() override { calls.push_back("ApplyBoatTrackStyle"); }
  void ApplyNetTrackStyle() override { calls.push_back("ApplyNetTrackStyle"); }
  void UpdateMarkDepth() override { calls.push_back("UpdateMarkDepth"); }
  void StoreMovedMark() override {
    calls.push_back("StoreMovedMark");
    // Storing ends the move, so the edit mode falls back to 0.
    editMode = 0;
  }
  void HighlightSelection() override { calls.push_back("HighlightSelection"); }
  void RefreshMarks() override { calls.push_back("RefreshMarks"); }
  // Doubling lets a test tell a converted height from a raw depth: 10 becomes 20.
  double DepthToSceneHeight(double v) const override { return v * 2.0; }
  void SetSelectedObjectHeight(float y) override { heights.push_back(y); }
  void ApplySelectedColours(const TSelectedColours& c) override { colours.push_back(c); }
  int MarksEditMode() const override { return editMode; }
  void SetMarksEditMode(int m) override { editMode = m; }
  void ClickMarkDelete() override { calls.push_back("ClickMarkDelete"); }
  void RestartSaveMarkTimer() override {
    ++timerStarts;
    // Starting a running timer begins its 40 ms again, so a burst of edits ends in one save after
    // the last of them.
    saveTimer.start();
  }
  void StopSaveMarkTimer() override { saveTimer.stop(); }
  std::vector<std::string> PlotListItems() const override { return plotItems; }
  int PlotListIndex() const override { return plotIndex; }
  void SetPlotListIndex(int i) override { plotIndex = i; }
  void SetPlotFilter(int f) override { plotFilter = f; }
  void InvalidateMapIfVisible() override { calls.push_back("InvalidateMapIfVisible"); }
  std::string Translate(const std::string& name) const override {
    // A name without an entry comes back unchanged, so a test lists only the words it wants
    // translated.
    auto it = language.find(name);
    return it == language.end() ? name : it->second;
  }
  std::vector<std::string> RHPaletteSummary() const override { return rhSummary; }

  int Count(const std::string& call) const {
    int n = 0;
    // Names must match in full; each comparison adds 1 or 0.
    for (const auto& c : calls) n += c == call;
    return n;
  }

  std::map<int32_t, TMarkRecord> scene;
  std::vector<TMarkRecord> applied;
  std::vector<int32_t> deletedFromTable;
  bool hasSelection = false;
  TMarkRecord selected;
  int saves = 0, timerStarts = 0;
  int editMode = 0;
  std::vector<std::string> calls;
  std::vector<float> heights;
  std::vector<TSelectedColours> colours;
  std::vector<std::string> plotItems{"All Plots", "No Plots"};
  int plotIndex = 0, plotFilter = -2;
  std::map<std::string, std::string> language;
  std::vector<std::string> rhSummary;
  std::function<std::string()> panelText;
  QTimer saveTimer;
};

}  // namespace hx::testing
