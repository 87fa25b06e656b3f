// ondrel_check_opengl: starts a Qt GUI application and asks Qt whether OpenGL
// is available and which versions it supports. Prints nothing and returns 0;
// whoever starts it learns only whether it ended normally.
#include <QGLFormat>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOperatingSystemVersion>

#include <stdlib.h>

int main(int argc, char *argv[])
{
    // macOS 11 and later need layer-backed views before the platform plugin starts.
    // The comparison operators hold only between versions of the same system type.
    const QOperatingSystemVersion current = QOperatingSystemVersion::current();
    if (current.type() == QOperatingSystemVersion::MacOSBigSur.type()
        && current >= QOperatingSystemVersion::MacOSBigSur)
        setenv("QT_MAC_WANTS_LAYER", "1", 1);

    QGuiApplication app(argc, argv);

    // A platform may claim OpenGL and yet make no context (offscreen without a
    // display, a missing driver): Qt's version query would then read through
    // a null context and crash. No context counts as no OpenGL; with one, the
    // query reads the versions through it.
    if (QGLFormat::hasOpenGL()) {
        QOffscreenSurface surface;
        surface.create();
        QOpenGLContext context;
        if (context.create() && context.makeCurrent(&surface)) {
            (void)QGLFormat::openGLVersionFlags();
            context.doneCurrent();
        }
    }

    return 0;
}
