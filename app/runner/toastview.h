#pragma once

#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;
class QPainterPath;

namespace ostrel::desktop {
class ClipboardWriter;
class FileManager;
class UrlOpener;
} // namespace ostrel::desktop
namespace ostrel::run {
class ToastModel;
}

namespace ostrel::runner {

// What the toast's buttons reach. Every pointer must outlive the view.
struct ToastActions {
    // Quick Look on the outputs of a finished run.
    std::function<void(const QList<QUrl> &)> preview {};
    desktop::FileManager *fileManager = nullptr;
    desktop::ClipboardWriter *clipboard = nullptr;
    desktop::UrlOpener *opener = nullptr;
    // Where "E-mail support" writes to (empty: the button is not shown), and
    // the name its subject gives.
    QString supportAddress {};
    QString appName {};
};

// The toast's card: a dark rounded card, 380 wide or wider for a title that
// needs it, with the state's icon, its texts and its buttons in one row,
// drawn from the model whenever it changes. Right to left in Arabic; the
// reference code always reads left to right. Main thread only.
class ToastView final : public QWidget {
    Q_OBJECT
public:
    // `model` must outlive the view; `close` hides the toast.
    ToastView(run::ToastModel &model, ToastActions actions, std::function<void()> close, QWidget *parent = nullptr);
    ~ToastView() override;

    // The buttons' operations, each on what the current state holds.
    void preview();
    void revealOutputs();
    void copyCode();
    void contactSupport();
    void runOffer();

    // "mailto:" the address, with the subject "toast.supportSubject" made of
    // the application's name and the code.
    static QUrl supportMailUrl(const QString &address, const QString &appName, const QString &code);

    static constexpr int radius = 18;

    // Where no compositor shows the window's alpha the card is drawn on an
    // opaque ground filling the whole view (the window is cut to the card's
    // outline), so no pixel it shows is translucent.
    void setOpaque(bool opaque);
    bool isOpaque() const { return m_opaque; }
    // The card's outline in the view's coordinates.
    QPainterPath outline() const;

    // The card's width for the current state: 380, or what its title needs
    // to show whole beside the buttons, up to `limit`.
    int preferredWidth(int limit) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Parts;
    enum class RevealLook { words, symbol };

    void refresh();
    // The card's width less the title's: everything else on the row.
    int chromeWidth(RevealLook reveal) const;
    // The width left for the title beside the shown buttons, on a card of
    // the standard width (a failure's card never grows).
    int titleRoom() const;
    // The files the card offers: a finished run's, or what a failed run
    // wrote before it stopped.
    QList<QUrl> outputs() const;
    void fitDoneTitle();
    void fitSavedRow();

    run::ToastModel &m_model;
    ToastActions m_actions;
    std::function<void()> m_close;
    std::unique_ptr<Parts> d;
    bool m_opaque = false;
};

} // namespace ostrel::runner
