// The marks, bearing, plotter and target commands on the window's menu bar
// and on the 3D view's pop-up menus; the radar targets' smoke trails.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDateTime>
#include <QMenu>

#include "chart/View3D.h"
#include "foundation/Records.h"
#include "scene/MarksLines.h"
#include "scenegraph/Scene.h"
#include "scenegraph/Trail.h"
#include "scenegraph/Viewer.h"

namespace hx::chart {

namespace {

// The colour items of an "Add ..." sub-menu: captions by tag.
struct TColourItem {
  // A bare pointer, so it must be a string literal or other text that lives until the menu is
  // built.
  const char* Caption;
  // Stored as the action's data and also handed to the sub-menu's handler on a click.
  int Tag;
};

// Wall-clock time, used to measure how long ago a view menu closed.
int64_t NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

}  // namespace

void TView3Dfrm::BuildMarksMenus() {
  // The first pop-up doubles as the "already built" flag. A second run would add every item again
  // and connect the shared actions twice, so that one click ran its handler twice.
  if (ppmMarks) return;
  // Actions shared by the menu bar and the pop-up menus.
  actBearingBoat = new QAction("Bearing From Boat", this);
  actBearingBoat->setCheckable(true);
  connect(actBearingBoat, &QAction::triggered, this, [this] {
    // The action checks itself on a click; the handler decides.
    actBearingBoat->setChecked(!actBearingBoat->isChecked());
    actBearingBoatExecute();
  });
  actBearingNet = new QAction("Bearing From Net", this);
  actBearingNet->setCheckable(true);
  connect(actBearingNet, &QAction::triggered, this, [this] {
    actBearingNet->setChecked(!actBearingNet->isChecked());
    actBearingNetExecute();
  });
  mnuPointtoPoint = new QAction("Point to Point", this);
  mnuPointtoPoint->setCheckable(true);
  // Unlike the two bearing items above, this one is not flipped back, so its handler finds the
  // check mark as the click left it.
  connect(mnuPointtoPoint, &QAction::triggered, this, [this] { mnuPointtoPointClick(); });
  mnuCancelBearing = new QAction("Cancel Bearing", this);
  connect(mnuCancelBearing, &QAction::triggered, this, [this] { mnuCancelBearingClick(); });

  // Builds one sub-menu whose items all lead to the same handler, told apart by tag. The handler
  // and the tag are copied into each connection, because the item list and the loop variable are
  // gone by the time anyone clicks.
  auto colourMenu = [this](QMenu* parent, const QString& caption, std::initializer_list<TColourItem> items,
                           std::function<void(int)> handler) {
    QMenu* m = parent->addMenu(caption);
    for (const TColourItem& i : items) {
      QAction* a = m->addAction(i.Caption);
      a->setData(i.Tag);
      connect(a, &QAction::triggered, this, [handler, tag = i.Tag] { handler(tag); });
    }
    return m;
  };
  // Fills a menu with the "Add ..." items and the record lists; it runs once for the pop-up and
  // once for the menu bar. It captures by reference, which holds because it is called only inside
  // this method, while the click handlers it connects keep nothing but the window pointer.
  auto fill = [&](QMenu* m) {
    // Fish carry the tags 10 to 14, apart from the 1 to 5 used by the other shapes and the lines.
    colourMenu(m, "Add Fish",
               {{"Red Fish", 10}, {"Blue Fish", 11}, {"White Fish", 12}, {"Green Fish", 13}, {"Custom Colour", 14}},
               [this](int tag) { mnuRedFishClick(tag); });
    const std::initializer_list<TColourItem> colours = {
        {"Red", 1}, {"Blue", 2}, {"White", 3}, {"Green", 4}, {"Custom Colour", 5}};
    // The first argument tells the shape: 3 for a sphere, 6 for a cone, 7 for a cube. The tag adds
    // the colour.
    colourMenu(m, "Add Sphere", colours, [this](int tag) { AddMarkClick(3, tag); });
    colourMenu(m, "Add Cone", colours, [this](int tag) { AddMarkClick(6, tag); });
    colourMenu(m, "Add Cube", colours, [this](int tag) { AddMarkClick(7, tag); });
    m->addAction("Add Danger Sign", this, [this] { mnuMkDanagerClick(); });
    m->addSeparator();
    QMenu* lines = colourMenu(m, "Add Line",
                              {{"Add Red Line", 1},
                               {"Add Blue Line", 2},
                               {"Add White Line", 3},
                               {"Add Green Line", 4},
                               {"Custom Colour Line", 5}},
                              [this](int tag) { actLine1Click(tag); });
    lines->addSeparator();
    lines->addAction("Add Line Help", this, [this] { AddLineHelp1Click(); });
    m->addSeparator();
    // Slots of the drop list may be empty. The actions are shared, not copied: a menu does not
    // take ownership of an action handed to it, so the same one can sit in both menus and shows
    // the same state in each.
    for (QAction* a : actDropF)
      if (a) m->addAction(a);
    m->addSeparator();
    m->addAction("View Mark Records", this, [this] { actViewMarksExecute(); });
    m->addAction("View Line Records", this, [this] { actViewLinesExecute(); });
  };

  // The 3D view's menu without a selection.
  ppmMarks = new QMenu(this);
  ppmMarks->setObjectName("ppmMarks");
  fill(ppmMarks);
  // Runs before each showing, so the items match the state of the moment and not that of the
  // build.
  connect(ppmMarks, &QMenu::aboutToShow, this, [this] { ppmMarksChange(); });
  ppmBearing = ppmMarks->addMenu("Bearing");
  ppmBearing->setObjectName("ppmBearing");
  for (QAction* a : {actBearingBoat, actBearingNet, mnuPointtoPoint, mnuCancelBearing}) ppmBearing->addAction(a);
  connect(ppmBearing, &QMenu::aboutToShow, this, [this] { ppmBearingPopup(); });

  // The menu of a selected mark, line or track.
  ppmMarkOptions = new QMenu(this);
  ppmMarkOptions->setObjectName("ppmMarkOptions");
  ppmMarkOptions->addAction("Change Details", this, [this] { mnuChangeDescClick(); });
  // This item and the other mnu... actions added by pointer below are only hung up and connected
  // here; they must exist before this method runs.
  ppmMarkOptions->addAction(mnuShowComment);
  connect(mnuShowComment, &QAction::triggered, this, [this] { mnuShowCommentClick(); });
  ppmMarkOptions->addAction(mnuCreateLine);
  connect(mnuCreateLine, &QAction::triggered, this, [this] { mnuCreateLineClick(); });
  ppmMarkOptions->addAction(mnuDisplayOnPlotter);
  connect(mnuDisplayOnPlotter, &QAction::triggered, this, [this] {
    // The handler toggles the item itself.
    mnuDisplayOnPlotter->setChecked(!mnuDisplayOnPlotter->isChecked());
    mnuDisplayOnPlotterClick();
  });
  ppmMarkOptions->addAction(mnuRemoveAll);
  connect(mnuRemoveAll, &QAction::triggered, this, [this] { mnuRemoveAllClick(); });
  ppmMarkOptions->addSeparator();
  ppmMarkOptions->addAction(mnuMarkDelete);
  connect(mnuMarkDelete, &QAction::triggered, this, [this] { mnuMarkDeleteClick(); });
  ppmMarkOptions->addAction("Unselect", this, [this] { mnuUnselectClick(); });
  connect(ppmMarkOptions, &QMenu::aboutToShow, this, [this] {
    // Runs first, so the check mark and enabled state set below have the last word for the plotter
    // item.
    ppmMarkOptionsPopup();
    const bool track = FSelectedMark.MarkType == 101 || FSelectedMark.MarkType == 102;
    // Setting the check mark from code raises toggled but not triggered, so the handler connected
    // to triggered does not run and the mark's record stays as it is.
    mnuDisplayOnPlotter->setChecked(FSelectedMark.OnPlotter != 0);
    mnuDisplayOnPlotter->setEnabled(!track);
  });

  // The menu of a radar target.
  PopTarget = new QMenu(this);
  PopTarget->setObjectName("PopTarget");
  PopTarget->addAction("Display Target Data", this, [this] { mnuTargetDataClick(); });
  PopTarget->addAction("Clear Target Data", this, [this] { mnuClearTargetDataClick(); });
  PopTarget->addAction("Change Colour", this, [this] { mnuChangeColourClick(); });
  PopTarget->addAction("Add Smoke Trail", this, [this] { mnuTrackTargetClick(); });
  PopTarget->addSeparator();
  PopTarget->addAction("Refresh all targets", this, [this] { mnuClearallTargetsClick(); });

  // The menu bar.
  QMenu* marks = TopMenu("Marks");
  fill(marks);
  marks->addSeparator();
  for (QAction* a : {actBearingBoat, actBearingNet, mnuPointtoPoint, mnuCancelBearing}) marks->addAction(a);
  // The bearing items sit directly in this menu and not in a sub-menu of their own, so one signal
  // has to refresh both groups.
  connect(marks, &QMenu::aboutToShow, this, [this] {
    ppmMarksChange();
    ppmBearingPopup();
  });
  QMenu* plotter = TopMenu("Plotter");
  plotter->addAction("Goto Plotter", this, [this] { btnPlotterClick(); });
  ShowClose->mnuPlotter = plotter->addAction("Plotter Setup...", this, [this] { mnuPlotterClick(); });
  // The same action as in the selection's menu. It was connected there already; a second
  // connection here would run the removal twice.
  plotter->addAction(mnuRemoveAll);
  plotter->addSeparator();
  plotter->addAction(mnuTracking);
  // Connected to toggled, so the handler also runs when code changes the check mark, not just on a
  // click.
  connect(mnuTracking, &QAction::toggled, this, [this] { mnuTrackingClick(); });
  plotter->addAction("Refresh all targets", this, [this] { mnuClearallTargetsClick(); });

  // The closing time of each view menu feeds the time check in PopupViewMenu. The menu bar's menus
  // are left out, as they do not belong to a click in the view.
  for (QMenu* m : {ppmMarks, ppmMarkOptions, PopTarget})
    connect(m, &QMenu::aboutToHide, this, [this] { FViewMenuClosedMs = NowMs(); });
  if (GLSceneViewer1) {
    GLSceneViewer1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives the point in the view's own coordinates, while a pop-up is placed in screen
    // coordinates.
    connect(GLSceneViewer1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupViewMenu(GLSceneViewer1->mapToGlobal(at)); });
  }
}

void TView3Dfrm::PopupViewMenu(const QPoint& globalPos) {
  if (!ppmMarks || QApplication::activePopupWidget()) return;
  // The mouse handler may have opened a menu for this click already.
  if (NowMs() - FViewMenuClosedMs < 300) return;
  // The selection alone chooses the menu, not what lies under the cursor.
  QMenu* menu = FSelectedObject ? ppmMarkOptions : ppmMarks;
  menu->popup(globalPos);
}

// ---- smoke trails ---------------------------------------------------------------------------

void TView3Dfrm::mnuTrackTargetClick() {
  if (!FSelectedTarget || !dcTargets) return;
  // A target has one trail at most; the trail carries the target's name.
  const QString name = "Trail" + FSelectedTarget->name;
  // A target named "Target7" gets "TrailTarget7"; a second request finds that name and leaves the
  // running trail alone.
  if (dcTargets->findChild(name, false)) return;
  auto* trail = dcTargets->addNew<sg::Trail>(name);
  trail->follow = FSelectedTarget;
  trail->timeLimit = 300;
  trail->vertexLimit = 300;
  trail->minDistance = 0.2f;
  trail->facingCamera = true;
  trail->markWidth = 0.2f;
  trail->colour = sg::Colour(1, 1, 1, 1);
  trail->tag = FSelectedTarget->tag;
  FViewChanged = true;
}

}  // namespace hx::chart
