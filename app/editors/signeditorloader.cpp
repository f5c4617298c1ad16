/*
 * Starts two requests, the PDF on a job thread and the keyring for the remembered signature, and
 * builds the editor's model from their answers. Each answer is written to Pending and then calls
 * finishIfReady, which decides whether enough is known, so they may arrive in either order. An
 * empty m_ready marks the loader as finished or cancelled.
 */
#include "signeditorloader.h"

#include "rememberedsignature.h"
#include "signdocument.h"
#include "signeditormodel.h"

#include <optional>

namespace ostrel::editors {

// The flags are separate from the values because an answer may carry nothing: opened without a
// document means the PDF failed.
struct SignEditorLoader::Pending {
    bool opened = false;
    std::optional<SignDocument> document;
    bool keyringAnswered = false;
    RememberedSignature::Loaded remembered;
};

SignEditorLoader::SignEditorLoader(QUrl pdf,
                                   QString title,
                                   QString symbol,
                                   RememberedSignature *remembered,
                                   Ready ready,
                                   QObject *parent)
    : QObject(parent)
    , m_title(std::move(title))
    , m_symbol(std::move(symbol))
    , m_remembered(remembered)
    , m_ready(std::move(ready))
    , m_pending(std::make_unique<Pending>())
{
    m_open = foundation::runTask<SignDocument>(
        this,
        [pdf](const foundation::TaskControl &control) { return SignDocument::open(pdf, control.cancellation); },
        {},
        [this](foundation::TaskOutcome<SignDocument> outcome) {
            m_pending->opened = true;
            if (outcome.hasValue()) {
                m_pending->document.emplace(std::move(outcome.value()));
            }
            finishIfReady();
        });
    if (m_remembered) {
        m_remembered->load(this, [this](RememberedSignature::Loaded loaded) {
            m_pending->keyringAnswered = true;
            m_pending->remembered = std::move(loaded);
            finishIfReady();
        });
    } else {
        // With no store there is nothing to wait for, and the model gets a default-constructed
        // answer.
        m_pending->keyringAnswered = true;
    }
}

SignEditorLoader::~SignEditorLoader()
{
    cancel();
}

void SignEditorLoader::cancel()
{
    // A keyring answer that still arrives finds this empty and goes no further.
    m_ready = {};
    m_open.discard();
}

void SignEditorLoader::finishIfReady()
{
    if (!m_ready || !m_pending->opened) {
        return;
    }
    // A PDF that cannot be opened is said at once, whatever the keyring.
    if (!m_pending->document) {
        std::exchange(m_ready, {})(nullptr);
        return;
    }
    if (!m_pending->keyringAnswered) {
        return;
    }
    // Taken out before the call, so a later answer cannot run it again and the callback stays
    // alive even if it destroys the loader.
    Ready ready = std::exchange(m_ready, {});
    ready(std::make_unique<SignEditorModel>(std::move(*m_pending->document),
                                            m_title,
                                            m_symbol,
                                            std::move(m_pending->remembered.signature),
                                            m_pending->remembered.keyringAvailable,
                                            m_remembered));
}

} // namespace ostrel::editors
