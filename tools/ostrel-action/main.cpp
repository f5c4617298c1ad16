// ostrel-action list [--mode MODE] FILE...
// ostrel-action run ACTION_ID [--option KEY=VALUE]... [--out FOLDER] [--lang ar|en] [--progress] FILE...
//
// `run` prints each output path on its own line. On failure it prints the
// localised error to stderr and exits 1; a cancelled run (SIGINT, SIGTERM)
// exits 130.

#include "actions/actionerror.h"
#include "actions/actionexecution.h"
#include "actions/actionregistry.h"
#include "localisation/l10n.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

using namespace ostrel;
using actions::ActionMode;

namespace {

int signalPipe[2] = { -1, -1 };

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] auto n = ::write(signalPipe[1], &byte, 1);
}

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

int usage()
{
    err() << "usage: ostrel-action list [--mode MODE] FILE...\n"
             "       ostrel-action run ACTION_ID [--option KEY=VALUE]... [--out FOLDER] [--lang ar|en] [--progress] "
             "FILE...\n";
    err().flush();
    return 2;
}

QUrl urlForArgument(const QString &argument)
{
    if (argument.contains(QStringLiteral("://"))) {
        return QUrl(argument);
    }
    return QUrl::fromLocalFile(QFileInfo(argument).absoluteFilePath());
}

int list(const QStringList &args)
{
    std::optional<ActionMode> only;
    QList<QUrl> urls;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == u"--mode" && i + 1 < args.size()) {
            only = ActionMode::fromRaw(args[++i]);
            if (!only) {
                err() << "unknown mode: " << args[i] << '\n';
                return 2;
            }
        } else {
            urls.append(urlForArgument(args[i]));
        }
    }
    const actions::ActionInput input(urls);
    for (ActionMode mode : ActionMode::allCases()) {
        if (only && *only != mode) {
            continue;
        }
        const auto found = actions::ActionRegistry::shared().acceptingActions(mode, input, {});
        for (const auto &action : found) {
            out() << action->id() << '\t' << action->title() << '\n';
        }
    }
    out().flush();
    return 0;
}

int run(const QStringList &args)
{
    if (args.isEmpty()) {
        return usage();
    }
    const QString id = args.first();
    actions::ActionOptions given;
    std::optional<QUrl> folder;
    bool showProgress = false;
    QList<QUrl> urls;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == u"--option" && i + 1 < args.size()) {
            const QString pair = args[++i];
            const qsizetype eq = pair.indexOf(u'=');
            if (eq <= 0) {
                return usage();
            }
            given.insert(pair.left(eq), pair.mid(eq + 1));
        } else if (arg == u"--out" && i + 1 < args.size()) {
            folder = QUrl::fromLocalFile(QFileInfo(args[++i]).absoluteFilePath());
        } else if (arg == u"--lang" && i + 1 < args.size()) {
            const auto language = localisation::L10n::languageFromRaw(args[++i]);
            if (!language) {
                return usage();
            }
            localisation::L10n::setLanguage(*language);
        } else if (arg == u"--progress") {
            showProgress = true;
        } else {
            urls.append(urlForArgument(arg));
        }
    }
    const actions::ActionPtr action = actions::ActionRegistry::shared().action(id);
    if (!action) {
        err() << "no action with id " << id << '\n';
        return 2;
    }
    actions::ActionRunRequest request {
        action,
        actions::ActionInput(urls),
        action->resolvedOptions(given),
        actions::OutputPlanner(folder, actions::OutputPlanner::standardFallbackFolder()),
    };
    int status = 0;
    auto handle = actions::ActionExecution::start(
        nullptr,
        std::move(request),
        [showProgress](double fraction) {
            if (showProgress) {
                err() << "progress " << QString::number(fraction, 'f', 3) << '\n';
                err().flush();
            }
        },
        [&status](foundation::TaskOutcome<actions::ActionResult> outcome) {
            if (outcome.hasValue()) {
                for (const QUrl &output : outcome.value().outputs) {
                    out() << output.toLocalFile() << '\n';
                }
                out().flush();
                status = 0;
            } else if (actions::isCancellation(outcome.error())) {
                status = 130;
            } else {
                err() << actions::describeError(outcome.error()) << '\n';
                err().flush();
                status = 1;
            }
            QCoreApplication::exit(status);
        });

    if (::pipe(signalPipe) == 0) {
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
        QObject::connect(notifier, &QSocketNotifier::activated, qApp, [handle]() mutable { handle.cancel(); });
    }
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    // Text layout (document conversion, drawn text) needs the GUI application's
    // fonts, but no display: the offscreen platform serves unless one is chosen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        return usage();
    }
    const QString command = args.takeFirst();
    if (command == u"list") {
        return list(args);
    }
    if (command == u"run") {
        return run(args);
    }
    return usage();
}
