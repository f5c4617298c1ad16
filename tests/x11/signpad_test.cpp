// The signature pad that the signing editor opens with, under openbox: the
// editor is shown, raised in answer to the drop, and the pad must come above
// it, never behind it where the user cannot find it.

#include "x11harness.h"

#include "editors/editorwindow.h"
#include "editors/signaturepad.h"
#include "editors/signdocument.h"
#include "editors/signeditormodel.h"
#include "editors/signeditorview.h"
#include "support/testsupport.h"
#include "ui/windowplacement.h"
#include "x11/windowraiser.h"
#include "x11/xconnection.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

// The place of `window` among the windows openbox manages, bottom first;
// -1 when it manages none such.
qsizetype stackingPlace(unsigned long window)
{
    const auto x = ostrel::x11::XConnection::open();
    if (!x) {
        return -1;
    }
    const auto stacking = x->readProperty(x->root(), x->atom("_NET_CLIENT_LIST_STACKING"), false);
    return stacking ? stacking->items.indexOf(window) : -1;
}

TEST(SignPad, OpensAboveTheEditorItCameWith)
{
    OpenboxProcess windowManager;
    ASSERT_TRUE(windowManager.start()) << "openbox did not take the screen";
    // A window mapped while openbox is still starting may be left unmapped
    // by it: one window is taken in first.
    QWidget first;
    ASSERT_TRUE(waitUntil(
        [&] {
            first.show();
            return waitUntil([&] { return managedByWindowManager(first.winId()); }, 2s) || (first.hide(), false);
        },
        20s));
    first.hide();
    for (int attempt = 0; attempt < 5; ++attempt) {
        using namespace ostrel::editors;
        SignEditorModel model(SignDocument::withPageSizes({ QSizeF(612, 792) }),
                              QStringLiteral("Sign"),
                              QStringLiteral("signature"),
                              std::nullopt,
                              true,
                              nullptr);
        auto *view = new SignEditorView(&model, [](const ostrel::actions::ActionOptions &) {}, [] {});
        EditorWindow window(QStringLiteral("Sign"), view);
        ostrel::ui::presentCentred(window);
        ostrel::x11::WindowRaiser().raise(window.winId(), 0);

        ASSERT_TRUE(waitUntil([&] { return view->pad() && managedByWindowManager(view->pad()->winId()); }, 10s))
            << "the pad did not come, attempt " << attempt;
        const unsigned long pad = view->pad()->winId();
        const auto padAbove = [&] { return stackingPlace(pad) > stackingPlace(window.winId()); };
        EXPECT_TRUE(waitUntil(padAbove, 10s)) << "attempt " << attempt;
        // Nothing openbox still does with the two puts the editor over it.
        EXPECT_FALSE(waitUntil([&] { return !padAbove(); }, 1s)) << "attempt " << attempt;
    }
}

} // namespace
