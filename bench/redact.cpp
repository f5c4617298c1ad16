// Scrubs report texts the way error reports are scrubbed (Redact::scrub) and
// runs `sed -E` with the same kind of substitutions over the same lines, and
// prints the ratio. Usage: ostrel-bench-redact [LINES]   (default 20,000).

#include "telemetry/redact.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Times two scrubbers over one generated list of lines: first scrub, called in this process on one
// line at a time, then a single sed process that reads the whole list from a temporary file.
// Writing that file falls between the two timings and counts for neither. The sed figure does
// include starting the process and collecting its output, so the ratio weighs more heavily against
// sed when there are few lines.
QStringList sampleLines(int count)
{
    const QStringList shapes {
        QStringLiteral(
            "Could not read “%1 holiday.jpg”. The file may be damaged, empty or in a format this action does "
            "not support."),
        QStringLiteral("cannot write /home/samira/Projects/%1/report final, try again later"),
        QStringLiteral("GET https://media.example.com/v/%1?token=abcdef failed for samira.h@mail.example.org"),
        QStringLiteral("encoder said: frame 1234567 of \"clip %1.mov\" is broken (Samira Haddad's Studio Box)"),
    };
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        // The shapes take turns and the index fills %1, so lines differ: i = 5 picks shape 1 (5 %
        // 4) and gives "/home/samira/Projects/5/report final".
        lines.append(shapes.at(i % shapes.size()).arg(i));
    }
    return lines;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 20000;
    const QStringList lines = sampleLines(count);
    const QStringList tokens { QStringLiteral("Samira Haddad"),
        QStringLiteral("samira"),
        QStringLiteral("Haddad"),
        QStringLiteral("Studio Box") };

    QElapsedTimer timer;
    timer.start();
    qsizetype kept = 0;
    for (const QString &line : lines) {
        kept += ostrel::telemetry::Redact::scrub(line, 300, tokens).size();
    }
    const double oursMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;

    QTemporaryDir temporary;
    const QString input = temporary.filePath(QStringLiteral("lines.txt"));
    QFile file(input);
    if (!file.open(QIODevice::WriteOnly)) {
        return 1;
    }
    file.write(lines.join(u'\n').toUtf8());
    file.close();
    const QStringList script {
        QStringLiteral("-E"),
        QStringLiteral("-e"),
        QStringLiteral(R"sed(s#file://[^[:space:]]+#<path>#g)sed"),
        QStringLiteral("-e"),
        QStringLiteral(R"sed(s#[a-z][a-z0-9+.-]{1,15}://[^[:space:]]+#<url>#g)sed"),
        QStringLiteral("-e"),
        QStringLiteral(R"sed(s#[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}#<email>#g)sed"),
        QStringLiteral("-e"),
        QStringLiteral(R"sed(s#(~|/(Users|Volumes|private|var|tmp|home|opt|mnt))/[^()";,']*#<path>#g)sed"),
        QStringLiteral("-e"),
        QStringLiteral(R"sed(s#“[^”]*”#“<file>”#g)sed"),
        QStringLiteral("-e"),
        QStringLiteral(R"sed(s#"[^"]{1,200}"#"<file>"#g)sed"),
        QStringLiteral("-e"),
        QStringLiteral(R"sed(s#[0-9]{6,}#<n>#g)sed"),
        QStringLiteral("-e"),
        QStringLiteral(R"sed(s#[^[:space:]/"']+\.(jpe?g|png|pdf|mov|mp4|zip|txt)\b#<file>#Ig)sed"),
        QStringLiteral("-e"),
        QStringLiteral(R"sed(s#Samira Haddad|Studio Box|samira|Haddad#<user>#Ig)sed"),
        QStringLiteral("-e"),
        QStringLiteral(R"sed(s#[[:space:]]+# #g)sed"),
        input,
    };
    timer.restart();
    QProcess sed;
    sed.start(QStringLiteral("sed"), script);
    sed.waitForFinished(-1);
    const QByteArray sedOut = sed.readAllStandardOutput();
    const double sedMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;

    // The two sizes are in different units: ours counts UTF-16 units without line breaks, sed's
    // counts UTF-8 bytes with them. A “ is one of the former and three of the latter.
    std::printf("redact: %d lines, ours %.1f ms (%lld chars kept), sed -E %.1f ms (%lld bytes), ratio ours/sed %.2f\n",
        count,
        oursMs,
        static_cast<long long>(kept),
        sedMs,
        static_cast<long long>(sedOut.size()),
        oursMs / sedMs);
    return 0;
}
