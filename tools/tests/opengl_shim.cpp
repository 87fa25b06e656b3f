// Preloaded into ondrel_check_opengl by the tests. It stands in front of Qt's
// two OpenGL queries to count the calls (and, when ZV_TOOLS_SHIM_OPENGL is
// "absent" or "present", to decide what hasOpenGL answers), and when the
// process ends it writes the counts and QT_MAC_WANTS_LAYER to the file named
// by ZV_TOOLS_SHIM_REPORT.
#include <QGLFormat>

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

int has_opengl_calls = 0;
int version_flags_calls = 0;
int has_opengl_answer = -1;

const char *mode()
{
    const char *m = getenv("ZV_TOOLS_SHIM_OPENGL");
    return m != nullptr ? m : "real";
}

template <typename Fn> Fn next_definition(const char *mangled)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, mangled));
}

__attribute__((destructor)) void write_report()
{
    const char *path = getenv("ZV_TOOLS_SHIM_REPORT");
    if (path == nullptr)
        return;
    FILE *f = fopen(path, "w");
    if (f == nullptr)
        return;
    const char *layer = getenv("QT_MAC_WANTS_LAYER");
    fprintf(f, "has_opengl_calls=%d\nhas_opengl_answer=%d\nversion_flags_calls=%d\n"
               "mac_wants_layer=%s\n",
            has_opengl_calls, has_opengl_answer, version_flags_calls,
            layer != nullptr ? layer : "(unset)");
    fclose(f);
}

} // namespace

bool QGLFormat::hasOpenGL()
{
    ++has_opengl_calls;
    bool answer;
    if (strcmp(mode(), "absent") == 0) {
        answer = false;
    } else if (strcmp(mode(), "present") == 0) {
        answer = true;
    } else {
        auto real = next_definition<bool (*)()>("_ZN9QGLFormat9hasOpenGLEv");
        answer = real != nullptr && real();
    }
    has_opengl_answer = answer ? 1 : 0;
    return answer;
}

QGLFormat::OpenGLVersionFlags QGLFormat::openGLVersionFlags()
{
    ++version_flags_calls;
    if (strcmp(mode(), "real") != 0)
        return OpenGL_Version_None;
    auto real = next_definition<OpenGLVersionFlags (*)()>("_ZN9QGLFormat18openGLVersionFlagsEv");
    return real != nullptr ? real() : OpenGL_Version_None;
}
