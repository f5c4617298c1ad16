#pragma once

#include "foundation/uniquefd.h"

#include <qpdf/InputSource.hh>

#include <string>
#include <vector>

namespace ostrel::pdf {

// A PDF file as qpdf reads it, through a window of the file held in memory.
// qpdf's own file source asks the C library to seek before almost every
// read, and the tokenizer reads 128 bytes at a time, so parsing a file and
// later copying its streams cost a system call or two per object. Here a
// seek only moves a number, and a read outside the window refills it with
// one positioned read (pread), so no file position is shared either.
//
// The file is opened at construction and stays open, unmodified, until the
// source is destroyed. One thread at a time, like every qpdf document.
class QPDF_DLL_CLASS PdfFileSource final : public InputSource {
public:
    // Throws std::runtime_error when the file cannot be opened.
    explicit PdfFileSource(const std::string &path);

    qpdf_offset_t findAndSkipNextEOL() override;
    const std::string &getName() const override;
    qpdf_offset_t tell() override;
    void seek(qpdf_offset_t offset, int whence) override;
    void rewind() override;
    size_t read(char *buffer, size_t length) override;
    void unreadCh(char ch) override;

private:
    // Makes the window start at `offset`; false at the end of the file.
    bool fill(qpdf_offset_t offset);
    void atEnd();

    std::string m_name;
    foundation::UniqueFd m_fd;
    qpdf_offset_t m_size = 0;
    qpdf_offset_t m_position = 0;
    std::vector<char> m_window;
    qpdf_offset_t m_windowStart = 0;
    qpdf_offset_t m_windowLength = 0;
};

} // namespace ostrel::pdf
