#include "x11harness.h"

#include "support/testsupport.h"

namespace ostrel::test {

DragSourceProcess::DragSourceProcess(const QStringList &arguments)
{
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] {
        m_partial += m_process.readAllStandardOutput();
        qsizetype end;
        while ((end = m_partial.indexOf('\n')) >= 0) {
            m_lines << QString::fromUtf8(m_partial.left(end));
            m_partial.remove(0, end + 1);
        }
    });
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(OSTREL_DRAGSOURCE), arguments);
}

DragSourceProcess::~DragSourceProcess()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

bool DragSourceProcess::waitForLine(const QString &line, std::chrono::milliseconds timeout)
{
    return waitUntil([&] { return m_lines.contains(line); }, timeout);
}

bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

} // namespace ostrel::test
