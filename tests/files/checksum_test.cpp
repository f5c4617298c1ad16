/*
 * Checks SHA-256 hashing on its own, then the action that writes digests into a list file. The
 * hashing functions are first held against fixed digests and Qt's own hash, because the action's
 * tests compute expected lists with the same file hashing. Those tests run a fresh action over
 * files in a temporary folder and look at its outcome and at the list left on disk. One list is
 * also handed to the sha256sum program, which has to be installed for that test to pass.
 */
#include "files/checksumaction.h"
#include "files/filesha256.h"

#include "localisation/l10n.h"

#include "support/languagescope.h"
#include "support/actionrun.h"
#include "support/testsupport.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <system_error>

using namespace ostrel::files;
using ostrel::actions::ActionDeclaration;
using ostrel::actions::ActionInput;
using ostrel::actions::ActionMode;
using ostrel::localisation::L10n;
using ostrel::test::runAction;
using ostrel::test::TempDir;

namespace {

ChecksumAction checksumAction()
{
    return ChecksumAction(ActionDeclaration { QStringLiteral("tools.any.checksum"),
                                              ActionMode::tools,
                                              QStringLiteral("tool.checksum"),
                                              QStringLiteral("number"),
                                              950 });
}

QString hashOf(const QString &path)
{
    return fileSHA256Hex(QUrl::fromLocalFile(path));
}


} // namespace

TEST(FileSHA256, KnownDigests)
{
    TempDir dir;
    // The 56-byte message is an edge case for padding: with the marker byte and the 8-byte length
    // it needs 65 bytes, one more than a 64-byte block, so a second block follows. The million
    // letters run over many blocks.
    const std::pair<QByteArray, const char *> vectors[] = {
        { QByteArray(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { QByteArray("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
          "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
        { QByteArray(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
    };
    int i = 0;
    for (const auto &[data, digest] : vectors) {
        const QString path = dir.write(QStringLiteral("v%1").arg(i++), data);
        EXPECT_EQ(hashOf(path), QString::fromLatin1(digest));
        EXPECT_EQ(sha256Hex(data), QString::fromLatin1(digest));
    }
}

TEST(FileSHA256, LargeFileEqualsItsOneShotHash)
{
    TempDir dir;
    // Several chunks and a partial last one.
    QByteArray data(5 * 1024 * 1024 + 12345, Qt::Uninitialized);
    // The fixed seed gives the same words in each run. 5255225 bytes hold 1313806 whole 32-bit
    // words, so the last byte isn't filled; the file and the expected hash both come from this one
    // array.
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
    const QString path = dir.write(QStringLiteral("big.bin"), data);
    EXPECT_EQ(hashOf(path), QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex()));
}

TEST(FileSHA256, FailuresAreTheFileSystemsErrors)
{
    TempDir dir;
    try {
        hashOf(dir.filePath(QStringLiteral("missing")));
        ADD_FAILURE() << "hashed a missing file";
    } catch (const std::system_error &e) {
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    }
    try {
        hashOf(dir.mkdir(QStringLiteral("folder")));
        ADD_FAILURE() << "hashed a folder";
    } catch (const std::system_error &e) {
        EXPECT_EQ(e.code(), std::errc::is_a_directory);
    }
    // Cancelled before the call, so even a one-byte file has to end in the cancellation error, not
    // a digest.
    ostrel::foundation::CancellationSource cancel;
    cancel.cancel();
    EXPECT_THROW(fileSHA256Hex(QUrl::fromLocalFile(dir.write(QStringLiteral("x"), "x")), cancel.token()),
                 ostrel::foundation::CancelledError);
}

TEST(FileSHA256, HexDigits)
{
    // Each byte gives two lower-case digits with its leading zero kept, so 0x0a becomes "0a".
    EXPECT_EQ(sha256HexDigits(QByteArray::fromHex("00ff0a")),
              (QStringList { QStringLiteral("00"), QStringLiteral("ff"), QStringLiteral("0a") }));
}

TEST(Checksum, ListLines)
{
    const QString digest(64, u'a');
    const QByteArray hex = digest.toLatin1();
    struct Case {
        QString name;
        QByteArray line;
    };
    // A plain line is the digest, two spaces, the name and a line feed. A backslash, line feed or
    // carriage return in the name is escaped, and a backslash in front of the digest tells the
    // reader to undo that. Spaces and Arabic letters stay as they are.
    const Case cases[] = {
        { QStringLiteral("photo.jpg"), hex + "  photo.jpg\n" },
        { QStringLiteral("with space.txt"), hex + "  with space.txt\n" },
        { QStringLiteral("تقرير.pdf"), hex + "  " + QStringLiteral("تقرير.pdf").toUtf8() + '\n' },
        { QStringLiteral("a\nb"), '\\' + hex + "  a\\nb\n" },
        { QStringLiteral("c\\d"), '\\' + hex + "  c\\\\d\n" },
        { QStringLiteral("e\rf"), '\\' + hex + "  e\\rf\n" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ChecksumAction::listLine(digest, c.name), c.line);
    }
}

TEST(Checksum, OneFileGivesItsOwnList)
{
    TempDir dir;
    const QString photo = dir.write(QStringLiteral("photo.jpg"), "not really a photo");
    const QString empty = dir.write(QStringLiteral("empty"), QByteArray());
    auto outcome = runAction(checksumAction(), { QUrl::fromLocalFile(photo) });
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(outcome.result->outputs, QList<QUrl> { dir.url(QStringLiteral("photo.jpg.sha256")) });
    EXPECT_EQ(ostrel::test::readAll(dir.filePath(QStringLiteral("photo.jpg.sha256"))),
              hashOf(photo).toLatin1() + "  photo.jpg\n");
    EXPECT_FALSE(outcome.result->noteKey);

    // The second run finds the first list in place and must not overwrite it: the number goes
    // before the added extension.
    outcome = runAction(checksumAction(), { QUrl::fromLocalFile(photo) });
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(outcome.result->outputs, QList<QUrl> { dir.url(QStringLiteral("photo.jpg 2.sha256")) });

    outcome = runAction(checksumAction(), { QUrl::fromLocalFile(empty) });
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(ostrel::test::readAll(outcome.result->outputs[0].toLocalFile()),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855  empty\n");
}

TEST(Checksum, ListsAreInDropOrderAndCheckWithSha256sum)
{
    TempDir dir;
    const QString sub = dir.mkdir(QStringLiteral("files"));
    // zeta.bin stands first, so a sorted list would not match. The last three names need escaping.
    const QStringList names { QStringLiteral("zeta.bin"),    QStringLiteral("with space.txt"),
                              QStringLiteral("تقرير.pdf"),   QStringLiteral("line\nfeed"),
                              QStringLiteral("back\\slash"), QStringLiteral("carriage\r") };
    QList<QUrl> urls;
    for (qsizetype i = 0; i < names.size(); ++i) {
        // File i holds 1000 * (i + 1) bytes of the letter 'a' + i, from 1000 times a to 6000 times
        // f, so the digests differ and a swapped line shows.
        urls.append(
            QUrl::fromLocalFile(dir.write(QStringLiteral("files/") + names[i], QByteArray(1000 * (i + 1), 'a' + i))));
    }
    const auto outcome = runAction(checksumAction(), urls);
    ASSERT_TRUE(outcome.result) << ostrel::actions::describeError(outcome.error).toStdString();
    EXPECT_EQ(outcome.result->outputs, QList<QUrl> { QUrl::fromLocalFile(sub + QStringLiteral("/checksums.sha256")) });
    EXPECT_EQ(outcome.progress.size(), names.size());
    EXPECT_EQ(outcome.progress.last(), 1.0);

    const QByteArray list = ostrel::test::readAll(sub + QStringLiteral("/checksums.sha256"));
    QByteArray expected;
    for (qsizetype i = 0; i < names.size(); ++i) {
        expected += ChecksumAction::listLine(hashOf(urls[i].toLocalFile()), names[i]);
    }
    EXPECT_EQ(list, expected);

    QProcess check;
    // The list holds bare names, which sha256sum looks up from its working folder.
    check.setWorkingDirectory(sub);
    // Without --strict a badly formatted line among good ones would only bring a warning, not a
    // failing exit code.
    check.start(QStringLiteral("sha256sum"),
                { QStringLiteral("--strict"), QStringLiteral("-c"), QStringLiteral("checksums.sha256") });
    ASSERT_TRUE(check.waitForFinished(30000));
    // Reading the output empties it, but the message is built only when the check fails, so after
    // a pass the output is still there for the count below.
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString()
                                   << check.readAllStandardError().toStdString();
    EXPECT_EQ(check.readAllStandardOutput().count(": OK\n"), names.size());
}

TEST(Checksum, ArabicListName)
{
    const ostrel::test::LanguageScope arabic(L10n::Language::ar);
    TempDir dir;
    const QList<QUrl> urls { QUrl::fromLocalFile(dir.write(QStringLiteral("a"), "1")),
                             QUrl::fromLocalFile(dir.write(QStringLiteral("b"), "2")) };
    const auto outcome = runAction(checksumAction(), urls);
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(QFileInfo(outcome.result->outputs[0].toLocalFile()).fileName(),
              L10n::text(u"tool.checksum.listName") + QStringLiteral(".sha256"));
    // Both sides above come from the same lookup, so this is what catches an Arabic name that
    // falls back to the English one.
    EXPECT_NE(L10n::text(u"tool.checksum.listName"), u"checksums");
}

TEST(Checksum, AnUnreadableFileMakesNoList)
{
    TempDir dir;
    // The missing file stands between two good ones, so a run that merely skipped it would still
    // write a list.
    const QList<QUrl> urls { QUrl::fromLocalFile(dir.write(QStringLiteral("a"), "1")),
                             dir.url(QStringLiteral("gone")),
                             QUrl::fromLocalFile(dir.write(QStringLiteral("b"), "2")) };
    const auto outcome = runAction(checksumAction(), urls);
    ASSERT_TRUE(outcome.error);
    try {
        std::rethrow_exception(outcome.error);
    } catch (const std::system_error &e) {
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
        EXPECT_NE(std::string(e.what()).find("gone"), std::string::npos);
    } catch (...) {
        ADD_FAILURE() << "not the file system's error";
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("checksums.sha256"))));

    ostrel::test::RunSetup cancelAtOnce;
    cancelAtOnce.cancelWhen = [](double) { return true; };
    // The condition is true at the first progress report. The missing file is left out and the
    // first one given twice instead, so the file system has no error to report before the
    // cancellation.
    EXPECT_TRUE(runAction(checksumAction(), { urls[0], urls[2], urls[0] }, cancelAtOnce).wasCancelled());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("checksums.sha256"))));
}

TEST(Checksum, NotOfferedForFolders)
{
    TempDir dir;
    const QUrl file = QUrl::fromLocalFile(dir.write(QStringLiteral("a"), "1"));
    const QUrl folder = QUrl::fromLocalFile(dir.mkdir(QStringLiteral("sub")));
    EXPECT_TRUE(checksumAction().accepts(ActionInput({ file })));
    // One folder refuses the whole input, even beside a file; an empty input is refused too.
    EXPECT_FALSE(checksumAction().accepts(ActionInput({ file, folder })));
    EXPECT_FALSE(checksumAction().accepts(ActionInput()));
}
