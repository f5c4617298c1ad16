// ostrel-action list [--mode MODE] FILE...
// ostrel-action run ACTION_ID [--option KEY=VALUE]... [--option-file KEY=PATH]... [--out FOLDER] [--lang ar|en]
//                   [--progress] FILE...
//
// `--option-file` gives an option the text of a file (UTF-8, line breaks at
// its end dropped), for values longer than one argument may be: a signature
// picture in Base64, say. `run` prints each output path on its own line. On failure it prints the
// localised error to stderr and exits 1; a cancelled run (SIGINT, SIGTERM)
// exits 130. A run that fails or is cancelled part-way still prints the
// outputs it wrote before, which stay on disk.
//
// ostrel-action charge ACTION_ID [--option KEY=VALUE]... FILE...
//
// `charge` prints, a line per file, the bytes the action's work on it would
// be admitted with by the picture memory budget, and the file's path.

#include "actions/actionregistry.h"
#include "image/chargedaction.h"
#include "image/vipsruntime.h"
#include "localisation/l10n.h"
#include "run/headlessrunner.h"
#include "foundation/localpath.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QFile>
#include <QStringDecoder>
#include <QSocketNotifier>
#include <QTextStream>

#include <climits>
#include <csignal>
#include <cstdio>
#include <optional>
#include <utility>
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
             "       ostrel-action run ACTION_ID [--option KEY=VALUE]... [--option-file KEY=PATH]... [--out FOLDER] "
             "[--lang ar|en] [--progress] FILE...\n"
             "       ostrel-action charge ACTION_ID [--option KEY=VALUE]... FILE...\n";
    err().flush();
    return 2;
}

using foundation::LocalPath;

// A path argument made absolute, its bytes kept (names need not be UTF-8).
QString absolutePath(const QString &argument)
{
    if (argument.startsWith(u'/')) {
        return argument;
    }
    char folder[PATH_MAX];
    if (!::getcwd(folder, sizeof folder)) {
        return argument;
    }
    return LocalPath::fromBytes(QByteArray(folder)) + u'/' + argument;
}

// "KEY=VALUE" split at its first "="; none without a key.
std::optional<std::pair<QString, QString>> keyValue(const QString &pair)
{
    const qsizetype eq = pair.indexOf(u'=');
    if (eq <= 0) {
        return std::nullopt;
    }
    return std::pair { pair.left(eq), pair.mid(eq + 1) };
}

// An option's value read from a file: its text without the line breaks at its
// end (as a shell's command substitution gives it). None when it cannot be
// read, is larger than `limit` bytes or is not UTF-8.
std::optional<QString> optionFileText(const QString &path)
{
    constexpr qint64 limit = 64 * 1024 * 1024;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > limit) {
        return std::nullopt;
    }
    const QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit) {
        return std::nullopt;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        return std::nullopt;
    }
    while (text.endsWith(u'\n') || text.endsWith(u'\r')) {
        text.chop(1);
    }
    return text;
}

QUrl urlForArgument(const QString &argument)
{
    if (argument.contains(QStringLiteral("://"))) {
        return QUrl(argument);
    }
    return LocalPath::url(absolutePath(argument));
}

int listCommand(const QStringList &args)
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

// What `run` and `charge` are given: the action, its options and files, and
// how to run it.
struct RunArguments {
    QString id;
    actions::ActionOptions options;
    std::optional<QUrl> folder;
    bool showProgress = false;
    QList<QUrl> urls;
};

// None when the arguments are wrong (said on stderr, or the usage's to say).
std::optional<RunArguments> parseRunArguments(const QStringList &args)
{
    if (args.isEmpty()) {
        return std::nullopt;
    }
    RunArguments parsed;
    parsed.id = args.first();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == u"--option" && i + 1 < args.size()) {
            const auto pair = keyValue(args[++i]);
            if (!pair) {
                return std::nullopt;
            }
            parsed.options.insert(pair->first, pair->second);
        } else if (arg == u"--option-file" && i + 1 < args.size()) {
            const auto pair = keyValue(args[++i]);
            if (!pair) {
                return std::nullopt;
            }
            const auto text = optionFileText(pair->second);
            if (!text) {
                err() << "cannot read the option file " << pair->second << '\n';
                err().flush();
                return std::nullopt;
            }
            parsed.options.insert(pair->first, *text);
        } else if (arg == u"--out" && i + 1 < args.size()) {
            parsed.folder = LocalPath::url(absolutePath(args[++i]));
        } else if (arg == u"--lang" && i + 1 < args.size()) {
            const auto language = localisation::L10n::languageFromRaw(args[++i]);
            if (!language) {
                return std::nullopt;
            }
            localisation::L10n::setLanguage(*language);
        } else if (arg == u"--progress") {
            parsed.showProgress = true;
        } else {
            parsed.urls.append(urlForArgument(arg));
        }
    }
    return parsed;
}

actions::ActionPtr actionNamed(const QString &id)
{
    actions::ActionPtr action = actions::ActionRegistry::shared().action(id);
    if (!action) {
        err() << "no action with id " << id << '\n';
        err().flush();
    }
    return action;
}

// What the action's work would hold for each file, in bytes, as the memory
// budget would be asked for it: "<bytes>\t<path>" a line. 0 for an action
// that admits nothing by the budget.
int chargeCommand(const QStringList &args)
{
    const auto parsed = parseRunArguments(args);
    if (!parsed) {
        return usage();
    }
    const actions::ActionPtr action = actionNamed(parsed->id);
    if (!action) {
        return 2;
    }
    const auto *charged = dynamic_cast<const image::ChargedAction *>(action.get());
    const actions::ActionOptions options = action->resolvedOptions(parsed->options);
    for (const QUrl &url : parsed->urls) {
        const qint64 bytes = charged ? charged->charge(url, options) : 0;
        out() << bytes << '\t' << LocalPath::ofUrl(url) << '\n';
    }
    out().flush();
    return 0;
}

int runCommand(const QStringList &args)
{
    const auto parsed = parseRunArguments(args);
    if (!parsed) {
        return usage();
    }
    const actions::ActionOptions &given = parsed->options;
    const std::optional<QUrl> &folder = parsed->folder;
    const bool showProgress = parsed->showProgress;
    const QList<QUrl> &urls = parsed->urls;
    const actions::ActionPtr action = actionNamed(parsed->id);
    if (!action) {
        return 2;
    }
    // The same run path as the wheel's: the runner resolves the options, runs
    // the action off this thread and reports its end; the toast's model
    // carries the progress and the cancel action.
    run::HeadlessRunner headless(
        [folder] { return actions::OutputPlanner(folder, actions::OutputPlanner::standardFallbackFolder()); });
    if (showProgress) {
        QObject::connect(&headless.toast().model(), &run::ToastModel::progressChanged, qApp, [](double fraction) {
            err() << "progress " << QString::number(fraction, 'f', 3) << '\n';
            err().flush();
        });
    }
    QObject::connect(&headless.runner(), &run::ActionRunner::runFinished, qApp, [](const run::RunReport &report) {
        // The paths' own bytes, so a script can use them as they are.
        for (const QUrl &output : report.outputs) {
            const QByteArray line = LocalPath::bytes(LocalPath::ofUrl(output)) + '\n';
            std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
        }
        std::fflush(stdout);
        int status = 0;
        switch (report.outcome) {
        case run::RunReport::Outcome::succeeded:
            break;
        case run::RunReport::Outcome::cancelled:
            status = 130;
            break;
        case run::RunReport::Outcome::nothingToDo:
        case run::RunReport::Outcome::failed:
            err() << report.message << '\n';
            err().flush();
            status = 1;
            break;
        }
        QCoreApplication::exit(status);
    });
    const actions::ActionInput input(urls);
    headless.runner().perform(action, input.urls(), input.kinds(), given);

    if (::pipe(signalPipe) == 0) {
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
        // What the toast's Cancel button does.
        QObject::connect(notifier, &QSocketNotifier::activated, qApp, [&headless] {
            if (const auto &cancel = headless.toast().model().onCancel()) {
                cancel();
            }
        });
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
    // libvips writes its install prefix to the environment as it starts:
    // before any other thread could read the environment.
    image::VipsRuntime::ensure();
    QGuiApplication app(argc, argv);
    // The arguments' own bytes: QCoreApplication::arguments() would turn
    // names that are not UTF-8 into U+FFFD.
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        args.append(LocalPath::fromBytes(QByteArray(argv[i])));
    }
    if (args.isEmpty()) {
        return usage();
    }
    const QString command = args.takeFirst();
    if (command == u"list") {
        return listCommand(args);
    }
    if (command == u"run") {
        return runCommand(args);
    }
    if (command == u"charge") {
        return chargeCommand(args);
    }
    return usage();
}
