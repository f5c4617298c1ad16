/*
 * Turns a message into length-prefixed text and back: a single field "ok" becomes "1:2:ok,".
 * feed() only gathers bytes; next() parses from the front of the buffer each time and removes
 * bytes only once a whole message is there, so a message may arrive in any number of pieces. A
 * format error sets a flag that stays set; when next() gives nothing, failed() tells an error from
 * missing bytes.
 */
#include "officeprotocol.h"

namespace ostrel::office::protocol {

std::string encode(const Message &message)
{
    std::string out = std::to_string(message.size()) + ':';
    for (const std::string &field : message) {
        out += std::to_string(field.size());
        out += ':';
        out += field;
        out += ',';
    }
    return out;
}

void Decoder::feed(const char *data, std::size_t size)
{
    if (!m_failed) {
        m_buffer.append(data, size);
    }
}

std::optional<std::size_t> Decoder::readNumber(std::size_t &pos)
{
    std::size_t value = 0;
    std::size_t digits = 0;
    while (pos < m_buffer.size()) {
        const char c = m_buffer[pos];
        if (c == ':') {
            if (digits == 0) {
                m_failed = true;
                return std::nullopt;
            }
            ++pos;
            return value;
        }
        // At most eight digits, so the value stays below 100,000,000 and cannot overflow.
        if (c < '0' || c > '9' || digits >= 8) {
            m_failed = true;
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::size_t>(c - '0');
        ++digits;
        ++pos;
    }
    return std::nullopt;
}

std::optional<Message> Decoder::next()
{
    if (m_failed) {
        return std::nullopt;
    }
    std::size_t pos = 0;
    const auto count = readNumber(pos);
    if (!count) {
        return std::nullopt;
    }
    if (*count > maxFields) {
        m_failed = true;
        return std::nullopt;
    }
    Message message;
    message.reserve(*count);
    for (std::size_t i = 0; i < *count; ++i) {
        const auto length = readNumber(pos);
        if (!length) {
            return std::nullopt;
        }
        if (*length > maxFieldBytes) {
            m_failed = true;
            return std::nullopt;
        }
        // The extra byte is the comma: for "2:ok," three bytes must follow the colon.
        if (m_buffer.size() < pos + *length + 1) {
            return std::nullopt;
        }
        if (m_buffer[pos + *length] != ',') {
            m_failed = true;
            return std::nullopt;
        }
        message.emplace_back(m_buffer, pos, *length);
        pos += *length + 1;
    }
    m_buffer.erase(0, pos);
    return message;
}

} // namespace ostrel::office::protocol
