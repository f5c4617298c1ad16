// The signing editor through the editor presenter: a PDF that cannot be
// opened is said in a toast and opens nothing; otherwise the editor opens
// once the keyring has answered, and Apply answers with the stamps.

#include "runner/fakes.h"
#include "runner/manualscheduler.h"

#include "editors/editorwindow.h"
#include "editors/editorwindowcontroller.h"
#include "editors/rememberedsignature.h"
#include "editors/signaturepad.h"
#include "editors/signeditormodel.h"
#include "editors/signeditorview.h"

#include "catalogue/builtinactions.h"
#include "desktop/fakesecretstore.h"
#include "foundation/task.h"
#include "localisation/l10n.h"
#include "pdf/pdfsigner.h"
#include "pdf/signatureplacement.h"
#include "run/toastcontroller.h"

#include "support/fixtures.h"
#include "support/languagescope.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace ostrel;
using actions::ActionInput;
using actions::ActionOptions;
using actions::EditorKind;
using editors::EditorWindowController;
using editors::SignEditorView;

namespace {

using Answer = std::optional<ActionOptions>;
using Answers = std::shared_ptr<QList<Answer>>;

// Members are built from top to bottom and destroyed in reverse, so their order counts: the toast
// takes the clock, the signatures take the keyring, and the services hold pointers to the
// telemetry, toast and signatures. Whatever is used must stand above its user.
struct SignPresenterFixture : ::testing::Test {
    test::TempDir dir;
    test::FakeTelemetry telemetry;
    test::ManualScheduler clock;
    run::ToastController toast { [](run::ToastController &) { return std::make_unique<test::FakeToastPanel>(); },
                                 clock };
    desktop::FakeSecretStore keyring;
    editors::RememberedSignature signatures { keyring };
    editors::EditorServices services {
        .telemetry = &telemetry, .eventTime = {}, .toast = &toast, .signatures = &signatures
    };
    // Looks the action up by id in the built-in catalogue, so the tests present the action as it
    // is listed there. An id that isn't found leaves a null pointer.
    actions::ActionPtr sign = [] {
        for (const auto &action : catalogue::BuiltInActions::all()) {
            if (action->id() == u"tools.pdf.sign") {
                return action;
            }
        }
        return actions::ActionPtr();
    }();
    test::LanguageScope english { localisation::L10n::Language::en };

    // The current editor is reached through a static function and could outlive the test, so it is
    // ended here, while the fixture's members still exist. The order counts: finish the editor,
    // let the pool's jobs end, then deliver what both have posted.
    void TearDown() override
    {
        if (const auto open = EditorWindowController::current()) {
            open->finish(std::nullopt);
        }
        foundation::jobPool().waitForDone();
        for (int i = 0; i < 3; ++i) {
            // processEvents may leave deleteLater requests waiting when no event loop is running,
            // so they are sent explicitly. One round may post more, hence the repeats.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    // The callback holds its own share of the list, so an answer can arrive after this method has
    // returned. An empty list means no answer yet, and a nullopt entry means an answer without
    // options.
    Answers present(const QStringList &paths)
    {
        QList<QUrl> urls;
        for (const QString &path : paths) {
            urls << QUrl::fromLocalFile(path);
        }
        auto answers = std::make_shared<QList<Answer>>();
        EditorWindowController::present(services, EditorKind::sign, sign, ActionInput(urls), [answers](Answer answer) {
            answers->append(std::move(answer));
        });
        return answers;
    }

    static SignEditorView *shownEditor()
    {
        SignEditorView *view = nullptr;
        // Each poll sets the view afresh, so a window that is still hidden, or has other content,
        // counts as not shown. If the wait runs out the result is null, which callers must assert
        // before use.
        test::waitUntil([&view] {
            const auto open = EditorWindowController::current();
            editors::EditorWindow *window = open ? open->window() : nullptr;
            view = window && window->isVisible() ? qobject_cast<SignEditorView *>(window->content()) : nullptr;
            return view != nullptr;
        });
        return view;
    }

    QString pdf(const QString &name, int pages = 1)
    {
        QStringList texts;
        for (int i = 0; i < pages; ++i) {
            texts << u"page %1"_s.arg(i + 1);
        }
        const QString path = dir.filePath(name);
        test::makePdf(path, texts);
        return path;
    }
};

} // namespace

TEST_F(SignPresenterFixture, APDFThatCannotBeOpenedIsSaidForSevenSeconds)
{
    const QString plain = pdf(u"plain.pdf"_s);
    const QString locked = dir.filePath(u"locked.pdf"_s);
    test::encryptPdf(plain, locked, { u"secret"_s, u"owner"_s, true });
    const QString empty = dir.filePath(u"empty.pdf"_s);
    test::makePdf(empty, {});
    const QString damaged = dir.write(u"damaged.pdf"_s, "%PDF-1.4\n");
    const struct {
        const char *name;
        QStringList paths;
    } cases[] = {
        { "a locked PDF", { locked } },
        { "a PDF without pages", { empty } },
        { "a damaged PDF", { damaged } },
        { "no file", {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a hidden toast, so the failure found below comes from this case.
        toast.hide();
        const Answers answers = present(c.paths);
        ASSERT_TRUE(test::waitUntil([&answers] { return !answers->isEmpty(); }));
        EXPECT_EQ(*answers, QList<Answer> { std::nullopt });
        EXPECT_FALSE(EditorWindowController::current());
        const auto *failed = std::get_if<run::ToastModel::Failed>(&toast.model().state());
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->message, u"This PDF cannot be opened. It may be password-protected or damaged.");
        EXPECT_FALSE(failed->code);
        // The clock moves only by hand: at 6999 ms the toast still stands, and one more makes the
        // full 7000 ms.
        clock.advance(6999ms);
        EXPECT_FALSE(toast.model().isHidden());
        clock.advance(1ms);
        EXPECT_TRUE(toast.model().isHidden());
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            EXPECT_FALSE(widget->isVisible()) << widget->metaObject()->className();
        }
    }
    // The four cases share one fixture, so one step from each adds up to 4.
    EXPECT_EQ(telemetry.steps.size(), 4);
}

TEST_F(SignPresenterFixture, WithARememberedSignatureTheEditorOpensOnThePage)
{
    QImage remembered(300, 100, QImage::Format_ARGB32_Premultiplied);
    remembered.fill(Qt::darkBlue);
    // The secret has to be in place before presenting, as a PNG in base64 text.
    keyring.secrets.insert(desktop::FakeSecretStore::name(editors::RememberedSignature::key()),
                           pdf::PDFSigner::signaturePNGBase64(remembered)->toUtf8());
    const Answers answers = present({ pdf(u"contract.pdf"_s, 3) });
    SignEditorView *view = shownEditor();
    ASSERT_TRUE(view);
    EXPECT_EQ(keyring.lookups, 1);
    EXPECT_FALSE(view->pad());
    auto *model = view->findChild<editors::SignEditorModel *>();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->pageCount(), 3);
    EXPECT_EQ(view->window()->windowTitle(), sign->title());

    // Page indexes count from 0, so one step from the first page puts the stamp on index 1, the
    // value decoded below.
    model->nextPage();
    model->addPlacement(QPointF(0.5, 0.5));
    view->apply();
    ASSERT_EQ(answers->size(), 1);
    ASSERT_TRUE(answers->first());
    const auto placements = pdf::SignaturePlacement::decode(answers->first()->value(u"placements"_s));
    ASSERT_EQ(placements.size(), 1);
    EXPECT_EQ(placements.first().page, 1);
    EXPECT_TRUE(pdf::PDFSigner::signatureImage(QStringView(answers->first()->value(u"signature"_s))));
    EXPECT_FALSE(EditorWindowController::current());
}

TEST_F(SignPresenterFixture, WithoutOneThePadOpensFirstAndANewEditorEndsTheOld)
{
    // Nothing was put in the keyring, so there is no signature to load and the pad is needed.
    const Answers first = present({ pdf(u"first.pdf"_s) });
    SignEditorView *view = shownEditor();
    ASSERT_TRUE(view);
    ASSERT_TRUE(test::waitUntil([view] { return view->pad() && view->pad()->isVisible(); }));

    // Another editor: the open one is cancelled first, pad and all.
    QPointer<editors::SignaturePad> pad = view->pad();
    const Answers second = present({ pdf(u"second.pdf"_s) });
    // Checked without waiting, so the first editor must be answered during the second present
    // call.
    EXPECT_EQ(*first, QList<Answer> { std::nullopt });
    ASSERT_TRUE(shownEditor());
    // The guarded pointer turns null once the pad is deleted; a pad that still exists must at
    // least be hidden.
    EXPECT_TRUE(!pad || !pad->isVisible());
    // Closing the window cancels.
    EditorWindowController::current()->window()->close();
    // Comparing the whole list also catches a second answer, should closing report twice.
    EXPECT_EQ(*second, QList<Answer> { std::nullopt });
}
