// The marks area's menus: the marks, bearing, plotter and target commands on
// the window's menu bar and on the 3D view's pop-up menus; the radar
// targets' smoke trails.
#include "chart/MarksArea.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDateTime>
#include <QMenu>

#include "foundation/Records.h"
#include "scene/MarksLines.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Viewer.h"

namespace hx::chart {

namespace {

// The colour items of an "Add ..." sub-menu: captions by tag.
struct TColourItem {
  const char* Caption;
  // Passed unchanged to the sub-menu's handler when the item is chosen.
  int Tag;
};

int64_t NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

}  // namespace

// Builds the menus once, with ppmMarks as the sign that it is done. Several actions, such as
// mnuShowComment, mnuRemoveAll and mnuTracking, are used here but not created, so they must exist
// before the call.
void TMarksArea::BuildMarksMenus() {
  if (ppmMarks) return;
  QWidget* w = ctx_.Window;
  // Context object for the connections: Qt drops them when it is destroyed, so no handler that
  // captured this is called through them after that.
  QObject* guard = guard_.get();
  using Cmd = TNeeds::TPlotterCommand;
  // Gives back a handler bound to one command, for the items that do nothing but pass a command
  // on.
  auto runPlotter = [this](Cmd c) { return [this, c] { needs_.RunPlotterCommand(c); }; };
  // Actions shared by the menu bar and the pop-up menus.
  actBearingBoat = new QAction("Bearing From Boat", w);
  actBearingBoat->setCheckable(true);
  QObject::connect(actBearingBoat, &QAction::triggered, guard, [this] {
    // The action checks itself on a click; the handler decides.
    actBearingBoat->setChecked(!actBearingBoat->isChecked());
    // Sees the tick as it was before the click, and so can tell a first start from a restart.
    actBearingBoatExecute();
  });
  actBearingNet = new QAction("Bearing From Net", w);
  actBearingNet->setCheckable(true);
  QObject::connect(actBearingNet, &QAction::triggered, guard, [this] {
    // Takes back the click's own toggle, as for the boat.
    actBearingNet->setChecked(!actBearingNet->isChecked());
    actBearingNetExecute();
  });
  mnuPointtoPoint = new QAction("Point to Point", w);
  mnuPointtoPoint->setCheckable(true);
  // No toggle to take back here, since the handler sets the tick itself whatever it was.
  QObject::connect(mnuPointtoPoint, &QAction::triggered, guard, [this] { mnuPointtoPointClick(); });
  mnuCancelBearing = new QAction("Cancel Bearing", w);
  QObject::connect(mnuCancelBearing, &QAction::triggered, guard, [this] { mnuCancelBearingClick(); });

  auto colourMenu = [guard](QMenu* parent, const QString& caption, std::initializer_list<TColourItem> items,
                           std::function<void(int)> handler) {
    QMenu* m = parent->addMenu(caption);
    for (const TColourItem& i : items) {
      QAction* a = m->addAction(i.Caption);
      a->setData(i.Tag);
      // The handler and the tag are copied into the connection, because the item list is gone by
      // the time the item is clicked.
      QObject::connect(a, &QAction::triggered, guard, [handler, tag = i.Tag] { handler(tag); });
    }
    return m;
  };
  // Used for the pop-up menu and again for the menu bar. Each call makes new items, except for the
  // actions in actDropF, which both menus share; null entries there are skipped.
  auto fill = [&](QMenu* m) {
    colourMenu(m, "Add Fish",
               {{"Red Fish", 10}, {"Blue Fish", 11}, {"White Fish", 12}, {"Green Fish", 13}, {"Custom Colour", 14}},
               [this](int tag) { mnuRedFishClick(tag); });
    const std::initializer_list<TColourItem> colours = {
        {"Red", 1}, {"Blue", 2}, {"White", 3}, {"Green", 4}, {"Custom Colour", 5}};
    // The first number is the kind of mark and the second the colour's tag, so a green cube
    // arrives as AddMarkClick(7, 4).
    colourMenu(m, "Add Sphere", colours, [this](int tag) { AddMarkClick(3, tag); });
    colourMenu(m, "Add Cone", colours, [this](int tag) { AddMarkClick(6, tag); });
    colourMenu(m, "Add Cube", colours, [this](int tag) { AddMarkClick(7, tag); });
    m->addAction("Add Danger Sign", guard, [this] { mnuMkDanagerClick(); });
    m->addSeparator();
    QMenu* lines = colourMenu(m, "Add Line",
                              {{"Add Red Line", 1},
                               {"Add Blue Line", 2},
                               {"Add White Line", 3},
                               {"Add Green Line", 4},
                               {"Custom Colour Line", 5}},
                              [this](int tag) { actLine1Click(tag); });
    lines->addSeparator();
    lines->addAction("Add Line Help", guard, [this] { AddLineHelp1Click(); });
    m->addSeparator();
    for (QAction* a : actDropF)
      if (a) m->addAction(a);
    m->addSeparator();
    m->addAction("View Mark Records", guard, [this] { actViewMarksExecute(); });
    m->addAction("View Line Records", guard, [this] { actViewLinesExecute(); });
  };

  // The 3D view's menu without a selection.
  ppmMarks = new QMenu(w);
  ppmMarks->setObjectName("ppmMarks");
  fill(ppmMarks);
  // Brings the items up to date each time the menu is about to open.
  QObject::connect(ppmMarks, &QMenu::aboutToShow, guard, [this] { ppmMarksChange(); });
  ppmBearing = ppmMarks->addMenu("Bearing");
  ppmBearing->setObjectName("ppmBearing");
  for (QAction* a : {actBearingBoat, actBearingNet, mnuPointtoPoint, mnuCancelBearing}) ppmBearing->addAction(a);
  QObject::connect(ppmBearing, &QMenu::aboutToShow, guard, [this] { ppmBearingPopup(); });

  // The menu of a selected mark, line or track.
  ppmMarkOptions = new QMenu(w);
  ppmMarkOptions->setObjectName("ppmMarkOptions");
  ppmMarkOptions->addAction("Change Details", guard, [this] { mnuChangeDescClick(); });
  ppmMarkOptions->addAction(mnuShowComment);
  QObject::connect(mnuShowComment, &QAction::triggered, guard, [this] { mnuShowCommentClick(); });
  ppmMarkOptions->addAction(mnuCreateLine);
  QObject::connect(mnuCreateLine, &QAction::triggered, guard, [this] { mnuCreateLineClick(); });
  ppmMarkOptions->addAction(mnuDisplayOnPlotter);
  QObject::connect(mnuDisplayOnPlotter, &QAction::triggered, guard, [this] {
    // The handler toggles the item itself.
    mnuDisplayOnPlotter->setChecked(!mnuDisplayOnPlotter->isChecked());
    needs_.RunPlotterCommand(Cmd::DisplayOnPlotter);
  });
  ppmMarkOptions->addAction(mnuRemoveAll);
  // Connected once here. The Plotter menu adds the same action further down without connecting it,
  // as a second connection would run the command twice.
  QObject::connect(mnuRemoveAll, &QAction::triggered, guard, runPlotter(Cmd::RemoveAllFromPlotter));
  ppmMarkOptions->addSeparator();
  ppmMarkOptions->addAction(mnuMarkDelete);
  QObject::connect(mnuMarkDelete, &QAction::triggered, guard, [this] { mnuMarkDeleteClick(); });
  ppmMarkOptions->addAction("Unselect", guard, [this] { mnuUnselectClick(); });
  QObject::connect(ppmMarkOptions, &QMenu::aboutToShow, guard, [this] {
    ppmMarkOptionsPopup();
    // Types 101 and 102 are tracks, for which the plotter item is greyed out. Its tick is taken
    // from the selected record each time the menu opens.
    const bool track = FSelectedMark.MarkType == 101 || FSelectedMark.MarkType == 102;
    mnuDisplayOnPlotter->setChecked(FSelectedMark.OnPlotter != 0);
    mnuDisplayOnPlotter->setEnabled(!track);
  });

  // The menu of a radar target.
  PopTarget = new QMenu(w);
  PopTarget->setObjectName("PopTarget");
  PopTarget->addAction("Display Target Data", guard, runPlotter(Cmd::DisplayTargetData));
  PopTarget->addAction("Clear Target Data", guard, runPlotter(Cmd::ClearTargetData));
  PopTarget->addAction("Change Colour", guard, runPlotter(Cmd::ChangeTargetColour));
  PopTarget->addAction("Add Smoke Trail", guard, [this] { mnuTrackTargetClick(); });
  PopTarget->addSeparator();
  PopTarget->addAction("Refresh all targets", guard, runPlotter(Cmd::RefreshAllTargets));

  // The menu bar.
  QMenu* marks = ctx_.Menus->TopMenu("Marks");
  fill(marks);
  marks->addSeparator();
  for (QAction* a : {actBearingBoat, actBearingNet, mnuPointtoPoint, mnuCancelBearing}) marks->addAction(a);
  // This menu holds the mark items and the bearing items together, so both updates have to run.
  QObject::connect(marks, &QMenu::aboutToShow, guard, [this] {
    ppmMarksChange();
    ppmBearingPopup();
  });
  QMenu* plotter = ctx_.Menus->TopMenu("Plotter");
  plotter->addAction("Goto Plotter", guard, runPlotter(Cmd::GotoPlotter));
  needs_.KeepPlotterSetupItem(plotter->addAction("Plotter Setup...", guard, runPlotter(Cmd::PlotterSetup)));
  plotter->addAction(mnuRemoveAll);
  plotter->addSeparator();
  plotter->addAction(mnuTracking);
  // Listens to toggled rather than triggered, so the command also runs when code changes the tick,
  // not just on a click.
  QObject::connect(mnuTracking, &QAction::toggled, guard, runPlotter(Cmd::DisplayArpaTargets));
  plotter->addAction("Refresh all targets", guard, runPlotter(Cmd::RefreshAllTargets));

  // The closing time is noted for the three pop-up menus, so that PopupViewMenu can tell a fresh
  // request from one left over from the click that closed a menu.
  for (QMenu* m : {ppmMarks, ppmMarkOptions, PopTarget})
    QObject::connect(m, &QMenu::aboutToHide, guard, [this] { FViewMenuClosedMs = NowMs(); });
  if (ctx_.Viewer) {
    // With this policy the widget sends the signal below in place of handling the request itself.
    // The signal's point is in the widget's own coordinates and is mapped to the screen's.
    ctx_.Viewer->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(ctx_.Viewer, &QWidget::customContextMenuRequested, guard,
                     [this](const QPoint& at) { PopupViewMenu(ctx_.Viewer->mapToGlobal(at)); });
  }
}

void TMarksArea::PopupViewMenu(const QPoint& globalPos) {
  if (!ppmMarks || QApplication::activePopupWidget()) return;
  // The mouse handler may have opened a menu for this click already.
  if (NowMs() - FViewMenuClosedMs < 300) return;
  // The selection alone decides between these two; the radar target menu is not opened from here.
  QMenu* menu = FSelectedObject ? ppmMarkOptions : ppmMarks;
  menu->popup(globalPos);
}

// ---- smoke trails ---------------------------------------------------------------------------

void TMarksArea::mnuTrackTargetClick() { needs_.RunPlotterCommand(TNeeds::TPlotterCommand::AddSmokeTrail); }

}  // namespace hx::chart
