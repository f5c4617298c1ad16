/*
 * Moves one signature picture between memory and the desktop keyring, as PNG in Base64 text.
 * Saving encodes the picture and hands its bytes to the store; loading asks for the item, waits
 * for the answer, decodes it and calls back. Both address the item by the same fixed key.
 */
#include "rememberedsignature.h"

#include "foundation/wipe.h"
#include "pdf/pdfsigner.h"
#include "shell/appinfo.h"

#include <QStringDecoder>

namespace ostrel::editors {

using desktop::SecretStore;

RememberedSignature::RememberedSignature(desktop::SecretStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
}

desktop::SecretKey RememberedSignature::key()
{
    const QString name = shell::applicationId.toString() + QStringLiteral(".signature");
    return { name, name, QStringLiteral("default"), QStringLiteral("OstrelTools signature") };
}

void RememberedSignature::load(QObject *context, std::function<void(Loaded)> done)
{
    m_store.lookup(key(), context, [done = std::move(done)](SecretStore::Lookup lookup) {
        Loaded loaded;
        // A lookup that finds no item still counts as having a keyring; just the unavailable
        // status does not.
        loaded.keyringAvailable = lookup.status != SecretStore::Status::unavailable;
        if (lookup.status == SecretStore::Status::found) {
            loaded.signature = decode(lookup.secret);
        }
        foundation::wipe(lookup.secret);
        done(std::move(loaded));
    });
}

void RememberedSignature::store(const std::optional<QImage> &signature)
{
    if (!signature) {
        m_store.clear(key(), nullptr, {});
        return;
    }
    const std::optional<QString> text = pdf::PDFSigner::signaturePNGBase64(*signature);
    if (!text) {
        // Nothing that can be remembered: what was remembered is not kept
        // in its place either.
        m_store.clear(key(), nullptr, {});
        return;
    }
    QByteArray bytes = text->toUtf8();
    m_store.store(key(), bytes, nullptr, {});
    foundation::wipe(bytes);
}

std::optional<QImage> RememberedSignature::decode(QByteArray &secret)
{
    std::optional<QImage> image;
    // Stateless makes a sequence cut off at the end an error, instead of being held back for a
    // next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(secret);
    if (!utf8.hasError()) {
        image = pdf::PDFSigner::signatureImage(QStringView(text));
    }
    // The text holds the same signature as the bytes, so its characters are overwritten before the
    // string is released.
    text.fill(u'\0');
    foundation::wipe(secret);
    return image;
}

} // namespace ostrel::editors
