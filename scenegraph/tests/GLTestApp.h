#pragma once
// One application object for the GL tests, made with the suite's GL format.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QStandardPaths>

#include "scenegraph/Viewer.h"

namespace hx::sg::testing {

inline QApplication& glApp() {
    static int argc = 1;
    static char name[] = "gltest";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setDefaultGLFormat(0);
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Screenshots of GL tests go here so that a person can look at them.
inline QString shotPath(const QString& name) {
    QString dir = qEnvironmentVariable("HX_TEST_SHOTS", QDir::tempPath() + "/hx-shots");
    QDir().mkpath(dir);
    return dir + "/" + name + ".png";
}

inline bool isWhite(QRgb c, int tol = 8) {
    return qRed(c) >= 255 - tol && qGreen(c) >= 255 - tol && qBlue(c) >= 255 - tol;
}

} // namespace hx::sg::testing
