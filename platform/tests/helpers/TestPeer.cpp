// The other end of the message and single-instance tests.
//   receive CLASS CAPTION LOG   a window: logs "msg wParam lParam" per message,
//                               answers wParam * 1000 + lParam, ends on WM_CLOSE
//   hang CLASS CAPTION LOG      a window whose program never gets to its loop
//   single APP LOG              single instance: the first logs "primary" and
//                               "raised" per request; a later one raises it and
//                               ends with 3 (4 when the first did not answer)
// Each writes "ready" to LOG once its window is open, and ends by itself
// after 30 s at the latest.
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/Messages.h"
#include "platform/SingleInstance.h"

namespace {

void Log(const std::string& file, const std::string& line) {
  std::ofstream f(file, std::ios::app);
  f << line << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string mode = argv[1];
  QCoreApplication app(argc, argv);
  QTimer::singleShot(30000, &app, &QCoreApplication::quit);

  if ((mode == "receive" || mode == "hang") && argc >= 5) {
    std::string log = argv[4];
    hx::MessageWindow window(argv[2], argv[3], [&](uint32_t msg, int64_t w, int64_t l) -> int64_t {
      Log(log, std::to_string(msg) + " " + std::to_string(w) + " " + std::to_string(l));
      if (msg == hx::kMsgClose) QTimer::singleShot(0, &app, &QCoreApplication::quit);
      return w * 1000 + l;
    });
    std::string error;
    if (!window.Open(&error)) {
      Log(log, "open failed: " + error);
      return 1;
    }
    Log(log, "ready");
    if (mode == "hang") {
      ::sleep(30);
      return 0;
    }
    return app.exec();
  }
  if (mode == "single" && argc >= 4) {
    std::string log = argv[3];
    hx::SingleInstance instance(argv[2]);
    if (instance.TryBecomePrimary([&] { Log(log, "raised"); })) {
      Log(log, "primary");
      return app.exec();
    }
    return instance.RaiseRunningInstance() ? 3 : 4;
  }
  return 2;
}
