// trevanta: checks after an installation that the suite's programs and its
// database are in place, and says so in one window.
#include <QApplication>
#include <clocale>
#include <filesystem>

#include "controls/Termination.h"
#include "foundation/KVXFunctions.h"
#include "foundation/Records.h"
#include "platform/Processes.h"
#include "verifier/VerifyMain.h"

int main(int argc, char** argv) {
  using namespace hx;
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setApplicationName("Trevanta");
  SetVerifierAppClass();
  InitConfigPaths(std::filesystem::path(CurrentExecutablePath()).parent_path().string());

  TfrmVerifyMain form;
  InstallTerminationHandler([&form] { form.close(); });
  if (TerminationRequested()) return 0;
  form.show();
  return QApplication::exec();
}
