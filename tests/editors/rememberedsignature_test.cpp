/*
 * Checks how a signature is kept in the secret store and read back, against an in-memory fake. The
 * early tests drive the store through the editor model and read the item again through loadFrom,
 * with the shared itemName giving direct access to the raw entry. The later ones go further out:
 * the loader that combines a PDF with the keyring's answer, then a complete signing run whose
 * stores and telemetry are searched for the signature text. Loads and runs answer through
 * callbacks, so those tests wait for the answer before they check it.
 */
#include "editors/rememberedsignature.h"
#include "editors/signeditorloader.h"
#include "editors/signeditormodel.h"

#include "catalogue/builtinactions.h"
#include "desktop/fakesecretstore.h"
#include "pdf/pdfsigner.h"
#include "run/actionrunner.h"
#include "run/preferencestore.h"
#include "run/recentstore.h"
#include "run/toastcontroller.h"

#include "runner/fakes.h"
#include "runner/manualscheduler.h"
#include "support/fixtures.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace ostrel::editors;
using ostrel::desktop::FakeSecretStore;
using ostrel::pdf::PDFSigner;

namespace {

QImage signature(QColor colour = Qt::darkBlue)
{
    QImage image(240, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.fill(colour);
    return image;
}

// The name the fake files the item under, built from the real key, so the tests can plant or
// inspect the entry in store.secrets directly.
const QString itemName = FakeSecretStore::name(RememberedSignature::key());

// What the keyring gives the next editor.
RememberedSignature::Loaded loadFrom(RememberedSignature &remembered)
{
    // Declared before context, so it is destroyed after it. The callback writes through a
    // reference to this local.
    std::optional<RememberedSignature::Loaded> loaded;
    QObject context;
    remembered.load(&context, [&loaded](RememberedSignature::Loaded answer) { loaded = std::move(answer); });
    // A fatal ASSERT cannot be used in a function that returns a value. On a timeout this records
    // a failure and the caller gets a default Loaded.
    EXPECT_TRUE(ostrel::test::waitUntil([&] { return loaded.has_value(); }));
    return loaded.value_or(RememberedSignature::Loaded {});
}

} // namespace

TEST(RememberedSignature, OneItemUnderTheApplicationsName)
{
    // A saved item is looked up by these strings, so changing one would leave signatures that are
    // already stored out of reach.
    const auto key = RememberedSignature::key();
    EXPECT_EQ(key.schema, u"ostreltools.signature");
    EXPECT_EQ(key.service, u"ostreltools.signature");
    EXPECT_EQ(key.account, u"default");
}

TEST(RememberedSignature, OnRemembersOffForgets)
{
    FakeSecretStore store;
    RememberedSignature remembered(store);
    SignEditorModel model(SignDocument::withPageSizes({ QSizeF(612, 792) }),
                          QStringLiteral("Sign"),
                          QStringLiteral("signature"),
                          std::nullopt,
                          true,
                          &remembered);

    // The second argument is the user's choice to remember. The store is checked straight
    // afterwards without waiting, so the write must have reached the fake when the call returns.
    model.useSignature(signature(), true);
    ASSERT_TRUE(store.secrets.contains(itemName));
    // The same text the sign action receives.
    EXPECT_EQ(QString::fromUtf8(store.secrets.value(itemName)), *PDFSigner::signaturePNGBase64(signature()));
    const auto loaded = loadFrom(remembered);
    EXPECT_TRUE(loaded.keyringAvailable);
    ASSERT_TRUE(loaded.signature);
    // The picture is stored as Base64 text of a PNG, and its pixel size survives the round trip.
    EXPECT_EQ(loaded.signature->size(), QSize(240, 80));

    // A new signature replaces the old in place, never deleting it first.
    model.useSignature(signature(Qt::darkRed), true);
    EXPECT_EQ(store.clears, 0);
    EXPECT_EQ(store.stores, 2);

    // With the choice off, the signature is still used in the editor, but the item saved earlier
    // is deleted with a single clear.
    model.useSignature(signature(), false);
    EXPECT_FALSE(store.secrets.contains(itemName));
    EXPECT_EQ(store.clears, 1);
    // No item and no keyring are different answers: here the keyring is available and simply holds
    // nothing.
    const auto gone = loadFrom(remembered);
    EXPECT_TRUE(gone.keyringAvailable);
    EXPECT_FALSE(gone.signature);
}

TEST(RememberedSignature, UnusableItemsLoadAsNothing)
{
    FakeSecretStore store;
    RememberedSignature remembered(store);
    // The undamaged text is also the first case in the table, which shows that the setup itself
    // loads.
    const QByteArray good = PDFSigner::signaturePNGBase64(signature())->toUtf8();
    const struct {
        const char *name;
        QByteArray data;
        bool usable;
    } cases[] = {
        { "the signature", good, true },
        { "not UTF-8", QByteArray("\xff\xfe") + good, false },
        { "not Base64", QByteArray("not base64 at all!"), false },
        { "too large", QByteArray(PDFSigner::maxSignatureBytes + 3, '\0').toBase64(), false },
        { "empty", QByteArray(), false },
    };
    for (const auto &c : cases) {
        // Inserting under the same name replaces the item of the previous case, so one store
        // serves the whole table.
        store.secrets.insert(itemName, c.data);
        EXPECT_EQ(loadFrom(remembered).signature.has_value(), c.usable) << c.name;
    }
    // Decoding wipes what the keyring gave.
    QByteArray secret = good;
    // decode takes its argument by reference and empties it. It is given a copy, so good stays
    // whole.
    EXPECT_TRUE(RememberedSignature::decode(secret));
    EXPECT_TRUE(secret.isEmpty());

    store.secrets.clear();
    EXPECT_TRUE(loadFrom(remembered).keyringAvailable);
    // Only now does keyringAvailable turn false; the empty store above still counted as available.
    store.available = false;
    EXPECT_FALSE(loadFrom(remembered).keyringAvailable);
}

TEST(RememberedSignature, TheEditorOpensOnceTheKeyringHasAnswered)
{
    ostrel::test::TempDir dir;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    ostrel::test::makePdf(pdf, { QStringLiteral("one"), QStringLiteral("two") });
    const QString locked = dir.filePath(QStringLiteral("locked.pdf"));
    ostrel::test::encryptPdf(pdf, locked, { QStringLiteral("secret"), QStringLiteral("owner"), true });

    FakeSecretStore store;
    store.secrets.insert(itemName, PDFSigner::signaturePNGBase64(signature())->toUtf8());
    RememberedSignature remembered(store);
    const auto load = [&](const QString &path) {
        // Two levels of absence: an empty optional means no answer has come yet, while an answer
        // holding a null pointer means the document was refused.
        std::optional<std::unique_ptr<SignEditorModel>> answer;
        SignEditorLoader loader(QUrl::fromLocalFile(path),
                                QStringLiteral("Sign"),
                                QStringLiteral("signature"),
                                &remembered,
                                [&answer](std::unique_ptr<SignEditorModel> model) { answer = std::move(model); });
        // The loader stays in scope during the wait, because destroying it would cancel the
        // answer.
        EXPECT_TRUE(ostrel::test::waitUntil([&] { return answer.has_value(); }));
        return answer ? std::move(*answer) : nullptr;
    };

    const auto opened = load(pdf);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->pageCount(), 2);
    EXPECT_TRUE(opened->signature());
    // A signature from the keyring lets the editor open straight on the page instead of in the
    // pad.
    EXPECT_FALSE(opened->showPad());
    EXPECT_TRUE(opened->keyringAvailable());

    // A refused file still gets an answer, with no model in it.
    EXPECT_FALSE(load(locked));

    // The item is still in the fake but can no longer be read. The document opens all the same,
    // with the pad showing.
    store.available = false;
    const auto withoutKeyring = load(pdf);
    ASSERT_TRUE(withoutKeyring);
    EXPECT_FALSE(withoutKeyring->signature());
    EXPECT_TRUE(withoutKeyring->showPad());
    EXPECT_FALSE(withoutKeyring->keyringAvailable());

    // A loader dropped before it is done answers nothing.
    bool answered = false;
    {
        SignEditorLoader dropped(QUrl::fromLocalFile(pdf),
                                 QStringLiteral("Sign"),
                                 QStringLiteral("signature"),
                                 &remembered,
                                 [&answered](std::unique_ptr<SignEditorModel>) { answered = true; });
    }
    // The loader is already gone here. Handling the pending events gives an answer that was
    // already queued the chance to show itself.
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}

// A real signing, from the editor's answer through the runner: the signed
// copy is written, and the signature is kept nowhere but in the keyring.
TEST(RememberedSignature, ASignRunStoresNoSignatureAnywhere)
{
    ostrel::test::TempDir dir;
    const QString pdf = dir.filePath(QStringLiteral("contract.pdf"));
    ostrel::test::makePdf(pdf, { QStringLiteral("one") });

    ostrel::test::ManualScheduler clock;
    ostrel::run::ToastController toast([](ostrel::run::ToastController &) {
        return std::make_unique<ostrel::test::FakeToastPanel>();
    },
                                       clock);
    // Shared by the recent results and the runner, so what either saves can be searched in one
    // place below.
    ostrel::run::MemoryPreferences preferences;
    ostrel::run::RecentStore recents(preferences);
    ostrel::test::FakeTelemetry telemetry;
    // The runner is given pointers to the objects above. They are declared first and therefore
    // outlive it.
    ostrel::run::ActionRunner runner({
        .toast = &toast,
        .recents = &recents,
        .preferences = &preferences,
        .telemetry = &telemetry,
        .planner = [] { return ostrel::actions::OutputPlanner(); },
        .scheduler = &clock,
    });
    QList<ostrel::run::RunReport> reports;
    QObject::connect(&runner, &ostrel::run::ActionRunner::runFinished, [&reports](const ostrel::run::RunReport &report) {
        reports.append(report);
    });
    ostrel::actions::ActionPtr sign;
    for (const auto &action : ostrel::catalogue::BuiltInActions::all()) {
        if (action->id() == u"tools.pdf.sign") {
            sign = action;
        }
    }
    ASSERT_TRUE(sign);

    FakeSecretStore store;
    RememberedSignature remembered(store);
    SignEditorModel model(SignDocument::withPageSizes({ QSizeF(612, 792) }),
                          sign->title(),
                          sign->symbol(),
                          std::nullopt,
                          true,
                          &remembered);
    // This must come before addPlacement, which opens the pad and places nothing while there is no
    // signature.
    model.useSignature(signature(), true);
    model.addPlacement(QPointF(0.5, 0.8));
    const auto options = model.result();
    ASSERT_TRUE(options);
    const QString secret = options->value(QStringLiteral("signature"));
    ASSERT_FALSE(secret.isEmpty());

    // The hook stands in for the editor window and replies at once with the options built above.
    // It is static, not part of this runner, and refers to a local variable.
    ostrel::run::ActionRunner::setEditorHook(
        [&options](ostrel::actions::EditorKind, const ostrel::actions::ActionPtr &, const QList<QUrl> &,
                   const QList<ostrel::actions::FileKind> &, ostrel::run::ActionRunner::EditorAnswer answer) {
            answer(options);
        });
    runner.run(sign, { QUrl::fromLocalFile(pdf) }, { ostrel::actions::FileKind::pdf }, nullptr, {}, {});
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return !reports.isEmpty(); }));
    // Cleared so that no later run calls a hook whose captured options have gone out of scope.
    ostrel::run::ActionRunner::setEditorHook({});
    ASSERT_EQ(reports.first().outcome, ostrel::run::RunReport::Outcome::succeeded);
    EXPECT_EQ(QFileInfo(reports.first().outputs.first().toLocalFile()).fileName(), u"contract-signed.pdf");

    // Not in the recent results, not in saved options, not in the steps.
    ASSERT_EQ(recents.entries().size(), 1);
    // The run is listed, so the empty options mean they were left out, not that nothing was
    // recorded.
    EXPECT_TRUE(recents.entries().first().options.isEmpty());
    // Characters 100 to 139 of the text, so even a partial copy that includes them is found. Were
    // the text shorter than 100 characters, the fragment would be empty, and since every string
    // contains the empty string, the checks below would fail rather than pass unnoticed.
    const QString fragment = secret.mid(100, 40);
    for (const QString &key : { QStringLiteral("recentResults"), QStringLiteral("actionOptions") }) {
        EXPECT_FALSE(preferences.value(key).toString().contains(fragment)) << key.toStdString();
        EXPECT_FALSE(QString::fromUtf8(preferences.value(key).toByteArray()).contains(fragment)) << key.toStdString();
    }
    EXPECT_TRUE(preferences.childKeys(QStringLiteral("actionOptions")).isEmpty());
    EXPECT_FALSE(telemetry.steps.join(u'\n').contains(fragment));
    EXPECT_TRUE(telemetry.errors.isEmpty());
    // Only the keyring holds it, because the user asked.
    EXPECT_EQ(QString::fromUtf8(store.secrets.value(itemName)), secret);
}
