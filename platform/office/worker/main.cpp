// ostrel-office-worker PROGRAM_FOLDER PROFILE_URL
//
// Converts documents with LibreOfficeKit for OfficeWorker, one at a time:
// requests arrive on descriptor 3, replies leave on descriptor 4 (see
// officeprotocol.h); standard output and error go nowhere, so the office's
// own chatter never mixes with replies. The worker ends when the client
// closes its end, even in the middle of a conversion, and so with the client
// process however that ends; always through _exit: LibreOfficeKit crashes in
// its static destructors at a normal exit.

#include "officeprotocol.h"

#include <LibreOfficeKit/LibreOfficeKit.hxx>
#include <LibreOfficeKit/LibreOfficeKitInit.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

namespace protocol = ostrel::office::protocol;

bool writeAll(int fd, const std::string &data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void reply(const protocol::Message &message)
{
    if (!writeAll(protocol::replyFd, protocol::encode(message))) {
        ::_exit(1);
    }
}

void writeSmallFile(const char *path, const std::string &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        writeAll(fd, text);
        ::close(fd);
    }
}

// Moves the worker into a network namespace of its own, whose only device is
// a loopback that is down: a document cannot make the office fetch anything.
// Needs no privilege where the system allows user namespaces; elsewhere the
// profile's settings (an unreachable proxy, links never updated) stand alone.
void isolateFromNetwork()
{
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0) {
        // Keep our own identity inside the namespace, so files we write are ours.
        writeSmallFile("/proc/self/setgroups", "deny");
        writeSmallFile("/proc/self/uid_map", std::to_string(uid) + ' ' + std::to_string(uid) + " 1");
        writeSmallFile("/proc/self/gid_map", std::to_string(gid) + ' ' + std::to_string(gid) + " 1");
        return;
    }
    ::unshare(CLONE_NEWNET);
}

// Ends the worker as soon as the client's end of the socket is closed: when
// the client exits or is killed (its descriptors go with it), also while a
// conversion keeps the main thread busy, or before the office has started.
// The client's death signal (PR_SET_PDEATHSIG) would not do: it follows the
// client's thread that started the worker, one of its job threads, which
// may end long before the client does.
void endWithTheClient()
{
    std::thread([] {
        pollfd watched { protocol::requestFd, POLLRDHUP, 0 };
        for (;;) {
            if (::poll(&watched, 1, -1) < 0 && errno == EINTR) {
                continue;
            }
            if (watched.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) {
                ::_exit(0);
            }
        }
    }).detach();
}

std::string fileUrl(const std::string &path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/'
            || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 0xF];
        }
    }
    return url;
}

std::string takeError(lok::Office &office)
{
    char *text = office.getError();
    std::string message = text ? text : "";
    if (text) {
        office.freeError(text);
    }
    return message;
}

// Loads for conversion only: never runs macros, never asks anything.
lok::Document *load(lok::Office &office, const std::string &path)
{
    return office.documentLoad(fileUrl(path).c_str(), "Batch=true");
}

// fields: "convert", source, output, format, filter options, via format, via path
void convert(lok::Office &office, const protocol::Message &request)
{
    if (request.size() != 7) {
        reply({ protocol::errorReply, protocol::loadStage, "bad request" });
        return;
    }
    const std::string &source = request[1];
    const std::string &output = request[2];
    const std::string &format = request[3];
    const std::string &options = request[4];
    const std::string &viaFormat = request[5];
    const std::string &viaPath = request[6];

    lok::Document *document = load(office, source);
    if (!document) {
        reply({ protocol::errorReply, protocol::loadStage, takeError(office) });
        return;
    }
    if (!viaFormat.empty()) {
        // Saved once in `viaFormat` and read back, so the document becomes a
        // plain text document (an HTML page opens as a web document, whose
        // OpenDocument form is a different format).
        const bool saved = document->saveAs(fileUrl(viaPath).c_str(), viaFormat.c_str(), nullptr);
        delete document;
        if (!saved) {
            reply({ protocol::errorReply, protocol::saveStage, takeError(office) });
            return;
        }
        document = load(office, viaPath);
        if (!document) {
            reply({ protocol::errorReply, protocol::loadStage, takeError(office) });
            return;
        }
    }
    const bool saved
        = document->saveAs(fileUrl(output).c_str(), format.c_str(), options.empty() ? nullptr : options.c_str());
    delete document;
    if (!saved) {
        reply({ protocol::errorReply, protocol::saveStage, takeError(office) });
        return;
    }
    reply({ protocol::okReply });
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    // A new user namespace wants a process of one thread: before the watcher.
    isolateFromNetwork();
    endWithTheClient();
    ::setenv("SAL_USE_VCLPLUGIN", "svp", 1);

    lok::Office *office = lok::lok_cpp_init(argv[1], argv[2]);
    if (!office) {
        reply({ protocol::errorReply, protocol::startStage, "the office could not start" });
        ::_exit(1);
    }
    reply({ protocol::readyReply });

    protocol::Decoder decoder;
    char buffer[65536];
    for (;;) {
        while (auto request = decoder.next()) {
            if (!request->empty() && (*request)[0] == protocol::convertCommand) {
                convert(*office, *request);
            } else {
                reply({ protocol::errorReply, protocol::loadStage, "unknown request" });
            }
        }
        if (decoder.failed()) {
            ::_exit(1);
        }
        const ssize_t n = ::read(protocol::requestFd, buffer, sizeof buffer);
        if (n == 0) {
            ::_exit(0);
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ::_exit(1);
        }
        decoder.feed(buffer, static_cast<std::size_t>(n));
    }
}
