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
#include <vector>

namespace ostrel::image {
namespace {

// The end of qpdf's output: every byte written, or the system's reason.
// qpdf hands over a document in many pieces of a few bytes (a token, a
// number, a line end), so they are gathered into large writes: one system
// call per piece made a merge of a few hundred pages spend more time in
// write(2) than in qpdf.
class FilePipeline final : public Pipeline {
public:
    explicit FilePipeline(int fd)
        : Pipeline("ostrel output", nullptr)
        , m_fd(fd)
    {
        m_buffer.reserve(kCapacity);
    }

    void write(unsigned char const *data, size_t length) override
    {
        if (m_buffer.size() + length > kCapacity) {
            flush();
            if (length >= kCapacity) {
                writeOut(data, length);
                return;
            }
        }
        m_buffer.insert(m_buffer.end(), data, data + length);
    }

    // qpdf also finishes its pipelines while unwinding, where a throw would
    // end the process: the last bytes are written by `flush` once qpdf has
    // returned.
    void finish() override {}

    void flush()
    {
        if (!m_buffer.empty()) {
            writeOut(m_buffer.data(), m_buffer.size());
            m_buffer.clear();
        }
    }

private:
    static constexpr size_t kCapacity = 256 * 1024;

    void writeOut(unsigned char const *data, size_t length)
    {
        if (!foundation::writeAll(m_fd, data, length)) {
            throw std::system_error(errno, std::generic_category(), "write");
        }
    }

    int m_fd;
    std::vector<unsigned char> m_buffer;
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
    output.flush();
    if (file.close() != 0) {
        throw std::system_error(errno, std::generic_category(), name.toStdString());
    }
}

} // namespace ostrel::image
