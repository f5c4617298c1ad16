// A process that crashes on purpose, for the crash monitor's tests:
//   ostrel-crash-probe FOLDER DEFAULTS MODE [STEP...]
// It starts telemetry over FOLDER and the settings file DEFAULTS, records the
// steps, waits until they are on disk and then ends as MODE says: "segv" (a
// real invalid write), "fpe", "abort", "exception" (an uncaught C++
// exception), "exit" (normally), or "early" (a fault after the handlers are
// installed but before the crash file is open).

#include "services/apptelemetry.h"
#include "shell/userdefaults.h"
#include "telemetry/crashmonitor.h"
#include "telemetry/steplog.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

// A real invalid write. Left to the processor even in the sanitizer build,
// whose null check would otherwise end the process before the signal.
__attribute__((no_sanitize("null"), noinline)) void writeThroughNull()
{
    int *target = nullptr;
    // Hide the null from the optimiser so the write really happens.
    asm volatile("" : "+r"(target));
    *target = 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const char *mode = argv[3];

    if (std::strcmp(mode, "early") == 0) {
        ostrel::telemetry::StepLog steps;
        ostrel::telemetry::CrashMonitor::install(folder, steps);
        std::raise(SIGSEGV);
        return 0;
    }

    ostrel::shell::UserDefaults defaults(QString::fromLocal8Bit(argv[2]));
    QProcessEnvironment quiet;
    quiet.insert(QStringLiteral("OSTREL_NO_TELEMETRY"), QStringLiteral("1"));
    ostrel::services::AppTelemetry telemetry(defaults,
        { .folder = folder,
            .statsURL = {},
            .crashURL = {},
            .environment = quiet,
            .version = QStringLiteral("1.0"),
            .os = QStringLiteral("Probe OS"),
            .language = [] { return QStringLiteral("en"); },
            .now = {},
            .scheduler = nullptr,
            .poster = nullptr,
            .wake = nullptr });
    telemetry.start();
    for (int i = 4; i < argc; ++i) {
        telemetry.recordStep(QString::fromLocal8Bit(argv[i]));
    }
    telemetry.waitForStepWrites();
    defaults.flush();

    if (std::strcmp(mode, "segv") == 0) {
        writeThroughNull();
    } else if (std::strcmp(mode, "fpe") == 0) {
        std::raise(SIGFPE);
    } else if (std::strcmp(mode, "abort") == 0) {
        std::abort();
    } else if (std::strcmp(mode, "exception") == 0) {
        throw std::runtime_error("cannot open /home/samira/plan.pdf");
    }
    return 0;
}
