#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The wire format between the document worker and its client: plain C++ so
// the worker links nothing but the C++ library. A message is a list of
// fields written as "<field count>:" followed by "<byte length>:<bytes>," for
// each field. Paths travel as raw bytes, so names with any characters
// (including line breaks) pass unchanged.
namespace ostrel::office::protocol {

using Message = std::vector<std::string>;

std::string encode(const Message &message);

// Collects bytes as they arrive and hands out whole messages.
class Decoder final {
public:
    void feed(const char *data, std::size_t size);
    // The next complete message, or nothing while more bytes are needed.
    std::optional<Message> next();
    // True once the input is not a valid message stream; nothing more will decode.
    bool failed() const { return m_failed; }

private:
    // Reads "<digits>:" at m_pos; std::nullopt while incomplete.
    std::optional<std::size_t> readNumber(std::size_t &pos);

    std::string m_buffer;
    bool m_failed = false;
};

// Field and message bounds: requests carry a few paths and words.
inline constexpr std::size_t maxFields = 16;
inline constexpr std::size_t maxFieldBytes = 1 << 20;

// Commands and replies.
inline constexpr const char *convertCommand = "convert";
inline constexpr const char *readyReply = "ready";
inline constexpr const char *okReply = "ok";
inline constexpr const char *errorReply = "error";
// The stage an error reply names.
inline constexpr const char *startStage = "start";
inline constexpr const char *loadStage = "load";
inline constexpr const char *saveStage = "save";

// File descriptors the worker reads requests from and writes replies to.
inline constexpr int requestFd = 3;
inline constexpr int replyFd = 4;

} // namespace ostrel::office::protocol
