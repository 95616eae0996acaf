/*
 * Builds a read-only window around the release notes, which are one string literal returned by a
 * function of its own, so the text can be had without opening the window.
 */
#include "mapedit/History.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace hx {

// The compiler joins adjacent literals, so each line of the notes must carry its own newline. The
// returned pointer stays valid for the whole run and must not be freed.
const char* RecentUpdateHistoryText() {
  return "[Recent Update History]\n"
         "Focus on new details only\n"
         "\n"
         "What's New!\n"
         "\n"
         "Build 14\n"
         "  - Trawl Information window: the net's offset to the course is shown on the correct side near north.\n"
         "  - Net latitude and longitude minutes no longer show 60.00.\n"
         "  - Picture in Picture: the inset camera and size are remembered between sessions.\n"
         "\n"
         "Build 12\n"
         "  - Light Direction: the light can follow the boat or stay fixed to the terrain.\n"
         "  - Sealevel Plane Options: transparency of the sea-level plane from transparent to opaque.\n"
         "  - Backup reminder counts down and ignores the backup when no option is chosen.\n"
         "\n"
         "Build 11\n"
         "  - Cursor Information window with range, bearing, depth and position in large type.\n"
         "  - Track lines: a dialog asks what to do when a track line reaches its maximum length.\n"
         "\n"
         "Build 10\n"
         "  - Camera Selection: seven cameras, reset of all cameras to their default positions.\n"
         "  - Roughness/hardness palettes and classification editor.\n";
}

TdlgHistory::TdlgHistory(QWidget* owner) : QDialog(owner) {
  setObjectName("dlgHistory");
  // This call replaces the whole set of flags, so the title bar and close button must be named
  // too; the window holds no button to close it.
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint |
                 Qt::WindowTitleHint);
  setWindowTitle("Recent Update History");
  resize(605, 423);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  // Long lines scroll sideways instead of wrapping, which keeps the indentation of the entries.
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont f("Arial");
  f.setPixelSize(13);
  Memo1->setFont(f);
  Memo1->setPlainText(RecentUpdateHistoryText());
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(Memo1);
}

}  // namespace hx
