#pragma once

#include "sheetdialog.h"
#include "sheetservices.h"

#include "downloads/downloadmodel.h"

class QAbstractButton;
class QComboBox;
class QLabel;
class QPlainTextEdit;

namespace ostrel::downloadsui {

// Adds every web link of a pasted text at once: the links found (each
// once, http and https only, none with a user name or password), one choice
// of what to fetch and one queue. Plain text only; the text field runs left
// to right in either direction.
class AddDownloadsSheet final : public SheetDialog {
    Q_OBJECT

public:
    AddDownloadsSheet(SheetServices services,
                      const QList<downloads::DownloadQueue> &queues,
                      const QString &text,
                      QWidget *parent);

    // The number of links the text holds now, as the count label says.
    int linkCount() const;
    // The fetch kind: "auto", "video", "audioMP3" or "file".
    QString kind() const;
    void setKind(const QString &kind);
    QString queueID() const;
    void setQueueID(const QString &id);
    void setText(const QString &text);

    // The Add button: adds the links by the chosen kind and closes.
    void add();
    void retranslate() override;

    QPlainTextEdit *textField() const { return m_text; }
    QLabel *countLabel() const { return m_count; }
    QAbstractButton *addButton() const { return m_add; }
    QComboBox *kindPicker() const { return m_kind; }

private:
    void updateCount();

    SheetServices m_services;
    QList<downloads::DownloadQueue> m_queues;
    QLabel *m_help;
    QPlainTextEdit *m_text;
    QLabel *m_kindLabel;
    QComboBox *m_kind;
    QLabel *m_queueLabel;
    QComboBox *m_queue;
    QLabel *m_count;
    QAbstractButton *m_cancel;
    QAbstractButton *m_add;
};

} // namespace ostrel::downloadsui
