// The main of every test executable: an isolated home, then a Qt application,
// then GoogleTest. Tests never see the real home folder, whoever starts them.
// Jobs a test left running are stopped before the application and the
// libraries' globals go, as the application itself does at its end.

#include "foundation/task.h"

#include <QApplication>

#include <gtest/gtest.h>
#include <vips/vips.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

std::string isolatedRoot;

void isolateEnvironment()
{
    char pattern[] = "/tmp/ostrel-test-XXXXXX";
    const char *root = ::mkdtemp(pattern);
    if (!root) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    isolatedRoot = root;
    const auto make = [](const std::string &path) {
        std::filesystem::create_directories(path);
        return path;
    };
    ::setenv("HOME", make(isolatedRoot + "/home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", make(isolatedRoot + "/home/.config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", make(isolatedRoot + "/home/.local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", make(isolatedRoot + "/home/.cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", make(isolatedRoot + "/home/.local/state").c_str(), 1);
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        const std::string runtime = make(isolatedRoot + "/runtime");
        ::chmod(runtime.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    ::setenv("OSTREL_NO_TELEMETRY", "1", 1);
    if (!std::getenv("OSTREL_TEST_X11") && !std::getenv("QT_QPA_PLATFORM")) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) {
            return RUN_ALL_TESTS();
        }
    }
    isolateEnvironment();
    // libvips writes its install prefix to the environment as it starts; the
    // programs start it before any other thread, and so do the tests.
    if (VIPS_INIT(argv[0]) != 0) {
        std::fputs("libvips did not start.\n", stderr);
        return 1;
    }
    int status = 0;
    {
        QApplication app(argc, argv);
        status = RUN_ALL_TESTS();
        if (!ostrel::foundation::stopAllJobs(std::chrono::seconds(30))) {
            std::fputs("A job did not stop within 30 s of the end of the tests.\n", stderr);
            std::fflush(nullptr);
            std::_Exit(status != 0 ? status : 1);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(isolatedRoot, ignored);
    return status;
}
