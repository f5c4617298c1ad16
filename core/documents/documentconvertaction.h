#pragma once

#include "documentformat.h"

#include "actions/fileaction.h"

namespace ostrel::documents {

// A convert petal per document target: writes each dropped document that is
// not already in the target format as a new file of that format beside it.
class DocumentConvertAction final : public actions::FileAction {
public:
    // `officeInstalled`: whether Word, Word 97, RTF and ODT can be read and written.
    DocumentConvertAction(DocumentFormat target, bool officeInstalled);

    const DocumentFormat &target() const { return m_target; }

    QString id() const override;
    actions::ActionMode mode() const override { return actions::ActionMode::convert; }
    QString titleKey() const override { return QStringLiteral("convert.to"); }
    std::optional<QString> titleOverride() const override { return m_target.label(); }
    QString symbol() const override;
    int sortOrder() const override;
    // Only documents, at least one not yet in the target format, and every
    // one of those readable by an engine present here.
    bool accepts(const actions::ActionInput &input) const override;
    actions::ActionResult run(const actions::ActionInput &input,
                              const actions::ActionOptions &options,
                              const actions::ActionContext &context) const override;

private:
    DocumentFormat m_target;
    bool m_officeInstalled;
};

// The document list of the catalogue.
class DocumentConvertActions final {
public:
    DocumentConvertActions() = delete;
    // One petal per target whose engine is present here.
    static QList<actions::ActionPtr> all();
    static QList<actions::ActionPtr> all(bool officeInstalled);
};

} // namespace ostrel::documents
