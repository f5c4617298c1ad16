#include "filesha256.h"

#include "foundation/uniquefd.h"

#include <QFile>

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <new>
#include <system_error>
#include <unistd.h>

namespace ostrel::files {
namespace {

constexpr size_t kChunk = 1 << 20;

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

[[noreturn]] void fail(int error, const QByteArray &path)
{
    throw std::system_error(error, std::generic_category(), path.toStdString());
}

QString hexText(const unsigned char *digest, unsigned int length)
{
    return sha256HexDigits(QByteArray(reinterpret_cast<const char *>(digest), static_cast<qsizetype>(length)))
        .join(QString());
}

} // namespace

QString fileSHA256Hex(const QUrl &url, const foundation::CancellationToken &cancellation)
{
    const QByteArray path = QFile::encodeName(url.toLocalFile());
    const foundation::UniqueFd file(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        fail(errno, path);
    }
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    const std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        fail(ENOMEM, path);
    }
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kChunk]);
    for (;;) {
        cancellation.throwIfCancelled();
        const ssize_t n = ::read(file.get(), buffer.get(), kChunk);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno, path);
        }
        if (n == 0) {
            break;
        }
        EVP_DigestUpdate(context.get(), buffer.get(), static_cast<size_t>(n));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    return hexText(digest, length);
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
        const auto value = static_cast<unsigned char>(byte);
        const QChar pair[2] = { QChar(hex[value >> 4]), QChar(hex[value & 0xF]) };
        pieces.append(QString(pair, 2));
    }
    return pieces;
}

} // namespace ostrel::files
