#pragma once

#include "foundation/task.h"

#include <QImage>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

namespace ostrel::editors {

class RememberedSignature;
class SignEditorModel;

// Gets the signing editor ready without holding up the GUI thread: opens the
// PDF on a job thread (under the sign action's rules for its input) while
// the keyring is asked for the remembered signature, then makes the model.
// The editor therefore opens once both have answered, so the pad opens only
// when nothing is remembered.
//
// Main thread. `ready` runs once: with the model, or with nothing when the
// PDF cannot be opened (locked, damaged, without pages). Destroying the
// loader first cancels it and `ready` never runs.
class SignEditorLoader final : public QObject {
    Q_OBJECT
public:
    using Ready = std::function<void(std::unique_ptr<SignEditorModel>)>;

    // `remembered` (may be null) outlives the loader and the model.
    SignEditorLoader(QUrl pdf,
                     QString title,
                     QString symbol,
                     RememberedSignature *remembered,
                     Ready ready,
                     QObject *parent = nullptr);
    ~SignEditorLoader() override;

    // `ready` will not run; the work still going is dropped.
    void cancel();

private:
    struct Pending;
    void finishIfReady();

    QString m_title;
    QString m_symbol;
    RememberedSignature *m_remembered;
    Ready m_ready;
    std::unique_ptr<Pending> m_pending;
    foundation::TaskHandle m_open;
};

} // namespace ostrel::editors
