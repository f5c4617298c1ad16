// A stand-in for ostrel-office-worker that speaks its protocol without an
// office, for tests of OfficeWorker's failure handling.
//
// The first argument (the office's program folder for the real worker)
// picks how it starts: "refuse" replies with a start error, "silent" never
// answers, anything else is ready at once. Each conversion reads its source,
// whose text picks what happens: "hang" writes "started" to the output and never answers, "crash" aborts,
// "load-error" and "save-error" reply with that stage's error; anything else
// is copied to the output.

#include "office/officeprotocol.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace protocol = ostrel::office::protocol;

namespace {

void reply(const protocol::Message &message)
{
    const std::string data = protocol::encode(message);
    if (::write(protocol::replyFd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) {
        ::_exit(1);
    }
}

void convert(const protocol::Message &request)
{
    std::ifstream in(request.at(1), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text == "hang") {
        std::ofstream(request.at(2), std::ios::binary) << "started";
        for (;;) {
            ::pause();
        }
    }
    if (text == "crash") {
        std::abort();
    }
    if (text == "load-error") {
        reply({ protocol::errorReply, protocol::loadStage, "cannot load" });
        return;
    }
    if (text == "save-error") {
        reply({ protocol::errorReply, protocol::saveStage, "cannot save" });
        return;
    }
    std::ofstream(request.at(2), std::ios::binary) << text;
    reply({ protocol::okReply });
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "refuse") {
        reply({ protocol::errorReply, protocol::startStage, "refused" });
        return 1;
    }
    if (mode == "silent") {
        for (;;) {
            ::pause();
        }
    }
    reply({ protocol::readyReply });
    protocol::Decoder decoder;
    char buffer[4096];
    for (;;) {
        while (auto request = decoder.next()) {
            convert(*request);
        }
        const ssize_t n = ::read(protocol::requestFd, buffer, sizeof buffer);
        if (n == 0) {
            return 0;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return 1;
        }
        decoder.feed(buffer, static_cast<std::size_t>(n));
    }
}
