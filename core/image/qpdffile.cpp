#include "qpdffile.h"

#include "foundation/localpath.h"
#include "foundation/uniquefd.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace ostrel::image {
namespace {

// The end of qpdf's output: every byte written, or the system's reason.
class FilePipeline final : public Pipeline {
public:
    explicit FilePipeline(int fd)
        : Pipeline("ostrel output", nullptr)
        , m_fd(fd)
    {
    }

    void write(unsigned char const *data, size_t length) override
    {
        if (!foundation::writeAll(m_fd, data, length)) {
            throw std::system_error(errno, std::generic_category(), "write");
        }
    }

    void finish() override {}

private:
    int m_fd;
};

} // namespace

void writeQPDFFile(QPDF &pdf, const QString &path, const std::function<void(QPDFWriter &)> &settings)
{
    const QByteArray name = foundation::LocalPath::bytes(path);
    foundation::UniqueFd file(::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!file.isValid()) {
        throw std::system_error(errno, std::generic_category(), name.toStdString());
    }
    FilePipeline output(file.get());
    QPDFWriter writer(pdf);
    writer.setOutputPipeline(&output);
    writer.setPreserveEncryption(false);
    if (settings) {
        settings(writer);
    }
    writer.write();
    if (file.close() != 0) {
        throw std::system_error(errno, std::generic_category(), name.toStdString());
    }
}

} // namespace ostrel::image
