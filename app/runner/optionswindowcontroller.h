#pragma once

#include "run/optionspresenter.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace ostrel::runner {

class OptionsView;

// One options window: a small floating dark panel, centred on the pointer and
// kept 12 inside the screen's free area, asking for an options-driven
// action's settings. "Apply" (Return) hands the values to the completion;
// "Cancel", Escape, closing the window or a newer window hand over nothing.
// The completion is called at most once. Main thread only.
class OptionsWindowController final : public QObject, public std::enable_shared_from_this<OptionsWindowController> {
    Q_OBJECT
public:
    using Completion = run::OptionsPresenter::Completion;

    OptionsWindowController();
    ~OptionsWindowController() override;

    // The controller whose window is open; holding it here is what keeps it.
    static std::shared_ptr<OptionsWindowController> &current();

    void setCompletion(Completion completion) { m_completion = std::move(completion); }
    // Builds the starting values (the remembered texts, else the defaults),
    // the panel and its content, places the panel and shows it with the focus.
    void present(const actions::ActionPtr &action,
                 const QList<actions::OptionField> &fields,
                 const actions::ActionInput &input,
                 const actions::ActionOptions &remembered);
    // Ends the window and calls the completion with `values`. A second call
    // does nothing.
    void finish(std::optional<actions::ActionOptions> values);

    QWidget *window() const;
    OptionsView *view() const;

    // The panel's top-left corner: centred on the pointer, then kept `margin`
    // inside `area`; where it cannot be, the right and top margins win.
    static QPoint placement(const QPoint &pointer, const QSize &size, const QRect &area);
    static constexpr int margin = 12;

    // The runner's way in: ends the open window with nothing, then opens a
    // new one and makes it current.
    class Presenter final : public run::OptionsPresenter {
    public:
        void open(const actions::ActionPtr &action,
                  const QList<actions::OptionField> &fields,
                  const actions::ActionInput &input,
                  const actions::ActionOptions &remembered,
                  Completion completion) override;
    };

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Completion m_completion;
    QPointer<QWidget> m_window;
    QPointer<OptionsView> m_view;
};

} // namespace ostrel::runner
