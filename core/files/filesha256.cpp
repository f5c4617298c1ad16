/*
 * Computes SHA-256 digests through OpenSSL's EVP interface, in one call for data in memory and
 * piece by piece for files. fileSHA256Hex() opens the file, feeds it to a Sha256Hasher with
 * addFile() and takes the result from hexDigest(), which finishes the context, so the order is
 * fixed. A hasher owns its context and read buffer and puts no lock around them. Both ways end in
 * hexText(), which joins the pairs made by sha256HexDigits().
 */
#include "filesha256.h"

#include "foundation/uniquefd.h"

#include <QFile>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <new>
#include <system_error>
#include <unistd.h>

namespace ostrel::files {
namespace {

constexpr qint64 kChunk = 1 << 20;

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

QString hexText(const unsigned char *digest, unsigned int length)
{
    return sha256HexDigits(QByteArray(reinterpret_cast<const char *>(digest), static_cast<qsizetype>(length)))
        .join(QString());
}

} // namespace

struct Sha256Hasher::Private {
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context { EVP_MD_CTX_new() };
    std::unique_ptr<unsigned char[]> buffer;
};

Sha256Hasher::Sha256Hasher()
    : d(std::make_unique<Private>())
{
    if (!d->context || EVP_DigestInit_ex(d->context.get(), EVP_sha256(), nullptr) != 1) {
        throw std::system_error(ENOMEM, std::generic_category());
    }
}

Sha256Hasher::~Sha256Hasher() = default;

qint64 Sha256Hasher::addFile(int fd, qint64 offset, qint64 end, const foundation::CancellationToken &cancellation)
{
    if (!d->buffer) {
        d->buffer.reset(new unsigned char[kChunk]);
    }
    while (offset < end) {
        cancellation.throwIfCancelled();
        // min() keeps the last read inside `end`: with 10 bytes left it asks for 10, not 1 MiB. A
        // short read does no harm, since only the n bytes received are hashed and `offset` moves
        // by n.
        const ssize_t n = ::pread(fd, d->buffer.get(), static_cast<size_t>(std::min(kChunk, end - offset)), offset);
        if (n < 0) {
            // A signal came before any data; `offset` is unchanged, so the same range is read
            // again after another look at `cancellation`.
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category());
        }
        if (n == 0) {
            break;
        }
        EVP_DigestUpdate(d->context.get(), d->buffer.get(), static_cast<size_t>(n));
        offset += n;
    }
    return offset;
}

QString Sha256Hasher::hexDigest()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(d->context.get(), digest, &length);
    return hexText(digest, length);
}

QString fileSHA256Hex(const QUrl &url, const foundation::CancellationToken &cancellation)
{
    const QByteArray path = QFile::encodeName(url.toLocalFile());
    const foundation::UniqueFd file(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        throw std::system_error(errno, std::generic_category(), path.toStdString());
    }
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    Sha256Hasher hasher;
    try {
        hasher.addFile(file.get(), 0, std::numeric_limits<qint64>::max(), cancellation);
    } catch (const std::system_error &error) {
        // addFile() knows only a descriptor, so the path joins the error here.
        throw std::system_error(error.code(), path.toStdString());
    }
    return hasher.hexDigest();
}

QString sha256Hex(QByteArrayView data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), static_cast<size_t>(data.size()), digest, &length, EVP_sha256(), nullptr) != 1) {
        throw std::bad_alloc();
    }
    return hexText(digest, length);
}

QStringList sha256HexDigits(const QByteArray &digest)
{
    static constexpr char16_t hex[] = u"0123456789abcdef";
    QStringList pieces;
    pieces.reserve(digest.size());
    for (const char byte : digest) {
        // char may be signed, and a negative value would give a negative index below. As unsigned,
        // 0xA7 gives 10 and 7, so "a7".
        const auto value = static_cast<unsigned char>(byte);
        const QChar pair[2] = { QChar(hex[value >> 4]), QChar(hex[value & 0xF]) };
        pieces.append(QString(pair, 2));
    }
    return pieces;
}

} // namespace ostrel::files
