// Tests of the three programs under tools/: each runs the built program as a
// child process, headless, in its own temporary home, and checks its output,
// its exit status and what it leaves behind. Preloaded shims stand in for the
// user (closing the settings box) and for Qt's OpenGL queries; stand-in
// libraries on the loader's path play the part of libxcb.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

namespace {

// ---- child processes ----

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct TempDir {
    std::string path;
    TempDir()
    {
        const char *base = getenv("TMPDIR");
        std::string templ = std::string(base != nullptr && *base ? base : "/tmp") + "/zv-tools-XXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()) != nullptr)
            path = buf.data();
    }
    ~TempDir()
    {
        if (!path.empty())
            nftw(path.c_str(), [](const char *p, const struct stat *, int, struct FTW *) { return remove(p); },
                 16, FTW_DEPTH | FTW_PHYS);
    }
    std::string sub(const std::string &name) const
    {
        std::string p = path + "/" + name;
        mkdir(p.c_str(), 0700);
        return p;
    }
};

struct RunResult {
    bool timed_out = false;
    bool exited = false;
    int exit_status = -1;  // valid when exited
    int signal = 0;        // valid when killed by a signal
    std::string out, err;
};

// Environment changes for a child: a value sets the variable, nullopt removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

std::vector<std::string> child_environment(const EnvChanges &changes)
{
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        if (changes.count(name) == 0)
            env.push_back(entry);
    }
    for (const auto &[name, value] : changes)
        if (value)
            env.push_back(name + "=" + *value);
    return env;
}

// Runs argv[0] with the given environment, capturing its standard streams into
// files under `scratch`; kills it if it has not ended within `timeout_s`.
RunResult run(const std::vector<std::string> &argv, const EnvChanges &changes, const std::string &scratch,
              int timeout_s = 60)
{
    RunResult r;
    const std::string out_path = scratch + "/stdout", err_path = scratch + "/stderr";
    std::vector<std::string> env = child_environment(changes);
    std::vector<char *> cargv, cenv;
    for (const auto &a : argv)
        cargv.push_back(const_cast<char *>(a.c_str()));
    cargv.push_back(nullptr);
    for (const auto &e : env)
        cenv.push_back(const_cast<char *>(e.c_str()));
    cenv.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0)
            _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execve(cargv[0], cargv.data(), cenv.data());
        _exit(127);
    }
    if (pid < 0)
        return r;

    int status = 0;
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec - start.tv_sec > timeout_s) {
            r.timed_out = true;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        usleep(10000);
    }
    if (WIFEXITED(status)) {
        r.exited = true;
        r.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        r.signal = WTERMSIG(status);
    }
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    return r;
}

std::string describe(const RunResult &r)
{
    std::ostringstream s;
    s << "timed_out=" << r.timed_out << " exited=" << r.exited << " status=" << r.exit_status
      << " signal=" << r.signal << "\n--- stdout ---\n" << r.out << "--- stderr ---\n" << r.err;
    return s.str();
}

#if ZV_TOOLS_HAVE_QT

void write_file(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

bool file_exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// "key=value" lines of a shim's report.
std::map<std::string, std::string> parse_report(const std::string &text)
{
    std::map<std::string, std::string> m;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            m[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return m;
}

// Environment of a headless Qt child living in `home`: no display, its own
// configuration and runtime folders, the shim preloaded and reporting there.
EnvChanges qt_environment(const TempDir &home, const std::string &shim)
{
    return {
        {"QT_QPA_PLATFORM", std::string("offscreen")},
        {"DISPLAY", std::nullopt},
        {"HOME", home.path},
        {"XDG_CONFIG_HOME", std::nullopt},
        {"XDG_RUNTIME_DIR", home.sub("runtime")},
        {"QT_MAC_WANTS_LAYER", std::nullopt},
        {"LD_PRELOAD", shim},
        {"ZV_TOOLS_SHIM_REPORT", home.path + "/report"},
        {"ZV_TOOLS_SHIM_OPENGL", std::nullopt},
    };
}

bool has_setting_lines(const std::string &ini)
{
    std::istringstream in(ini);
    std::string line;
    while (std::getline(in, line))
        if (line.find('=') != std::string::npos)
            return true;
    return false;
}

// ---- qjackctl_settings_reset ----

struct ResetCase {
    const char *name;
    bool seeded;                          // QjackCtl has stored settings before the run
    bool via_xdg;                         // the store is found through XDG_CONFIG_HOME, not HOME
    std::vector<std::string> extra_args;  // arguments Qt does not know
};

TEST(SettingsReset, EmptiesTheStoreShowsTheBoxAndExitsZeroWhenItCloses)
{
    const std::vector<ResetCase> cases = {
        {"seeded store under HOME", true, false, {}},
        {"seeded store under XDG_CONFIG_HOME, unknown arguments", true, true, {"--no-such-option", "stray"}},
        {"no stored settings", false, false, {}},
    };
    const std::string seed =
        "[Settings]\nServer=jackd\nSampleRate=48000\n\n[Geometry]\nMainForm\\x=10\n";
    const std::string neighbour = "[General]\nkeep=me\n";

    for (const ResetCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        ASSERT_FALSE(home.path.empty());
        EnvChanges env = qt_environment(home, ZV_TOOLS_SETTINGS_SHIM);
        const std::string config = home.sub(c.via_xdg ? "xdg" : ".config");
        if (c.via_xdg)
            env["XDG_CONFIG_HOME"] = config;
        const std::string org = config + "/rncbc.org";
        mkdir(org.c_str(), 0700);
        const std::string store = org + "/QjackCtl.conf";
        const std::string other = org + "/OtherProgram.conf";
        if (c.seeded)
            write_file(store, seed);
        write_file(other, neighbour);

        std::vector<std::string> argv = {ZV_TOOLS_SETTINGS_RESET};
        argv.insert(argv.end(), c.extra_args.begin(), c.extra_args.end());
        RunResult r = run(argv, env, home.path);

        ASSERT_FALSE(r.timed_out) << "the program did not end once its box was closed\n" << describe(r);
        ASSERT_TRUE(r.exited) << describe(r);
        EXPECT_EQ(r.exit_status, 0) << describe(r);
        EXPECT_EQ(r.out, "");

        auto report = parse_report(read_file(home.path + "/report"));
        ASSERT_EQ(report["box"], "shown") << describe(r);
        EXPECT_EQ(report["text"], "qjackctl settings have now been resetted.");
        // Window | MSWindowsFixedSizeDialogHint | WindowStaysOnTopHint added to the box's own flags.
        unsigned long plain = strtoul(report["plain_flags"].c_str(), nullptr, 16);
        unsigned long flags = strtoul(report["flags"].c_str(), nullptr, 16);
        EXPECT_EQ(flags, plain | 0x40101UL) << report["flags"] << " vs " << report["plain_flags"];
        EXPECT_EQ(report["has_parent"], "0");
        EXPECT_EQ(report["ok_button"], "1");

        if (c.seeded) {
            ASSERT_TRUE(file_exists(store));
        }
        if (file_exists(store)) {
            EXPECT_FALSE(has_setting_lines(read_file(store))) << read_file(store);
        }
        EXPECT_EQ(read_file(other), neighbour) << "another program's settings were touched";
    }
}

// ---- ondrel_check_opengl ----

struct OpenGLCase {
    const char *name;
    const char *shim_mode;     // nullptr: no shim at all
    bool no_glx;               // Qt's offscreen platform told to do without GLX
    int expect_version_calls;  // -1: not checked
};

// Offscreen with no display, no OpenGL context can be made, whether Qt claims
// OpenGL (it does unless told to do without GLX) or not: the probe then asks
// for no versions, where Qt's query would crash, and ends normally. Real
// queries run under Xvfb below.
TEST(CheckOpenGL, AsksForVersionsOnlyWhenOpenGLIsPresentAndExitsZeroSilently)
{
    const std::vector<OpenGLCase> cases = {
        {"no OpenGL (forced)", "absent", true, 0},
        {"OpenGL claimed (forced), no context", "present", true, 0},
        {"no OpenGL (Qt's own answer)", "real", true, 0},
        {"no shim", nullptr, true, -1},
        {"OpenGL claimed by Qt, no context", "real", false, 0},
        {"OpenGL claimed by Qt, no context, no shim", nullptr, false, -1},
    };
    for (const OpenGLCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        ASSERT_FALSE(home.path.empty());
        EnvChanges env = qt_environment(home, ZV_TOOLS_OPENGL_SHIM);
        env["QT_QPA_OFFSCREEN_NO_GLX"] = c.no_glx ? std::optional<std::string>("1") : std::nullopt;
        if (c.shim_mode == nullptr)
            env["LD_PRELOAD"] = std::nullopt;
        else
            env["ZV_TOOLS_SHIM_OPENGL"] = std::string(c.shim_mode);
        RunResult r = run({ZV_TOOLS_CHECK_OPENGL}, env, home.path);

        ASSERT_FALSE(r.timed_out) << describe(r);
        ASSERT_TRUE(r.exited) << describe(r);
        EXPECT_EQ(r.exit_status, 0) << describe(r);
        EXPECT_EQ(r.out, "");
        if (c.shim_mode == nullptr)
            continue;

        auto report = parse_report(read_file(home.path + "/report"));
        ASSERT_EQ(report["has_opengl_calls"], "1") << describe(r);
        if (!c.no_glx) {
            EXPECT_EQ(report["has_opengl_answer"], "1") << "Qt no longer claims OpenGL offscreen: the case tests nothing";
        }
        EXPECT_EQ(report["version_flags_calls"], std::to_string(c.expect_version_calls));
        EXPECT_EQ(report["mac_wants_layer"], "(unset)");
    }
}

// Under a real X server with Mesa, Qt's OpenGL queries run for real.
TEST(CheckOpenGL, RunsQtsRealQueriesUnderXvfb)
{
    const std::string xvfb = ZV_TOOLS_XVFB;
    if (xvfb.empty())
        GTEST_SKIP() << "Xvfb was not found when the build was configured; only the offscreen runs are tested";

    TempDir home;
    ASSERT_FALSE(home.path.empty());
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t server = fork();
    if (server == 0) {
        close(fds[0]);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::string fd = std::to_string(fds[1]);
        execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
              (char *)nullptr);
        _exit(127);
    }
    ASSERT_GT(server, 0);
    close(fds[1]);
    std::string display;
    char ch;
    while (read(fds[0], &ch, 1) == 1 && ch != '\n')
        display += ch;
    close(fds[0]);
    if (display.empty()) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        GTEST_SKIP() << "Xvfb did not start";
    }

    for (bool with_shim : {true, false}) {
        SCOPED_TRACE(with_shim ? "with the counting shim" : "no shim");
        EnvChanges env = qt_environment(home, ZV_TOOLS_OPENGL_SHIM);
        env["QT_QPA_PLATFORM"] = std::string("xcb");
        env["DISPLAY"] = ":" + display;
        env["ZV_TOOLS_SHIM_OPENGL"] = std::string("real");
        if (!with_shim)
            env["LD_PRELOAD"] = std::nullopt;
        unlink((home.path + "/report").c_str());
        RunResult r = run({ZV_TOOLS_CHECK_OPENGL}, env, home.path);

        EXPECT_FALSE(r.timed_out) << describe(r);
        EXPECT_TRUE(r.exited) << describe(r);
        EXPECT_EQ(r.exit_status, 0) << describe(r);
        EXPECT_EQ(r.out, "");
        if (with_shim) {
            auto report = parse_report(read_file(home.path + "/report"));
            EXPECT_EQ(report["has_opengl_calls"], "1") << describe(r);
            EXPECT_EQ(report["version_flags_calls"], report["has_opengl_answer"]);
            EXPECT_EQ(report["mac_wants_layer"], "(unset)");
            if (report["has_opengl_answer"] != "1")
                std::printf("note: Qt reports no OpenGL under this Xvfb, so openGLVersionFlags was not reached\n");
        }
    }
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
}

#endif // ZV_TOOLS_HAVE_QT

// ---- ondrel_check_recent_libxcb ----

struct XcbCase {
    const char *name;
    std::string library_dir;  // holds the stand-in libxcb.so.1
    const char *line;
    int status;
};

TEST(CheckRecentLibxcb, ReportsWhatTheLoaderFinds)
{
    const std::vector<XcbCase> cases = {
        {"recent library", ZV_TOOLS_XCB_RECENT_DIR, "libxcb is recent enough. We can use it\n", 0},
        {"library without xcb_discard_reply64", ZV_TOOLS_XCB_OLD_DIR, "No xcb_discard_reply64 in libxcb\n", 254},
        // Loads lazily but not with every symbol resolved at once: the probe
        // must fail to open it rather than take it as usable.
        {"library that cannot be loaded", ZV_TOOLS_XCB_UNRESOLVABLE_DIR, "Could not find libxcb\n", 255},
    };
    for (const XcbCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir scratch;
        ASSERT_FALSE(scratch.path.empty());
        RunResult r = run({ZV_TOOLS_CHECK_LIBXCB, "ignored", "--arguments"},
                          {{"LD_LIBRARY_PATH", c.library_dir}, {"LD_PRELOAD", std::nullopt}}, scratch.path);
        ASSERT_TRUE(r.exited) << describe(r);
        EXPECT_EQ(r.exit_status, c.status) << describe(r);
        EXPECT_EQ(r.out, c.line);
        EXPECT_EQ(r.err, "");
    }
}

TEST(CheckRecentLibxcb, SaysSoWhenNoLibraryIsInstalled)
{
    TempDir scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::string empty_dir = scratch.sub("empty");
    // The loader would still find the system's own copy after the empty folder.
    if (void *system_copy = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL)) {
        dlclose(system_copy);
        GTEST_SKIP() << "libxcb.so.1 is installed on this system, so its absence cannot be staged here; "
                        "the probe's failed-open path is covered by the unloadable stand-in";
    }
    RunResult r = run({ZV_TOOLS_CHECK_LIBXCB}, {{"LD_LIBRARY_PATH", empty_dir}, {"LD_PRELOAD", std::nullopt}},
                      scratch.path);
    ASSERT_TRUE(r.exited) << describe(r);
    EXPECT_EQ(r.exit_status, 255) << describe(r);
    EXPECT_EQ(r.out, "Could not find libxcb\n");
}

} // namespace
