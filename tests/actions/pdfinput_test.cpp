#include "actions/actionerror.h"
#include "actions/pdfinput.h"

#include "support/fixtures.h"
#include "support/testsupport.h"

#include <poppler-qt6.h>

#include <gtest/gtest.h>

using namespace ostrel::actions;
using ostrel::test::TempDir;

namespace {

std::optional<ActionError> openError(const QString &path)
{
    try {
        PDFInput::open(QUrl::fromLocalFile(path));
    } catch (const ActionError &e) {
        return e;
    }
    return std::nullopt;
}

} // namespace

TEST(PDFInput, LockRules)
{
    TempDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    ostrel::test::makePdf(plain, { QStringLiteral("one"), QStringLiteral("two") });
    const QString openCopyable = dir.filePath(QStringLiteral("copyable.pdf"));
    ostrel::test::encryptPdf(plain, openCopyable, { QString(), QStringLiteral("owner"), true });
    const QString noCopy = dir.filePath(QStringLiteral("nocopy.pdf"));
    ostrel::test::encryptPdf(plain, noCopy, { QString(), QStringLiteral("owner"), false });
    const QString locked = dir.filePath(QStringLiteral("locked.pdf"));
    ostrel::test::encryptPdf(plain, locked, { QStringLiteral("secret"), QStringLiteral("owner"), true });
    const QString empty = dir.filePath(QStringLiteral("empty.pdf"));
    ostrel::test::makePdf(empty, {});
    const QString garbage = dir.write(QStringLiteral("garbage.pdf"), "not a pdf at all");

    EXPECT_EQ(openError(plain), std::nullopt);
    EXPECT_EQ(PDFInput::open(QUrl::fromLocalFile(plain))->numPages(), 2);
    EXPECT_EQ(openError(openCopyable), std::nullopt);
    EXPECT_EQ(openError(noCopy), ActionError::locked(QStringLiteral("nocopy.pdf")));
    EXPECT_EQ(openError(locked), ActionError::locked(QStringLiteral("locked.pdf")));
    EXPECT_EQ(openError(empty), ActionError::cannotRead(QStringLiteral("empty.pdf")));
    EXPECT_EQ(openError(garbage), ActionError::cannotRead(QStringLiteral("garbage.pdf")));
    EXPECT_EQ(openError(dir.filePath(QStringLiteral("missing.pdf"))), ActionError::cannotRead(QStringLiteral("missing.pdf")));
}
