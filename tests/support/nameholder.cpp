// ostrel-test-nameholder FOLDER BASE EXTENSION
//
// Another run, in a process of its own: reserves a name in FOLDER through
// the output planner, as an action's run does, writes the name it got on a
// line, and holds it until it is killed or its standard input closes (then
// it ends without writing, and the name is free again). Exits 1 with the
// reason when no name can be reserved.

#include "actions/outputplanner.h"
#include "foundation/localpath.h"

#include <cstdio>
#include <exception>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: ostrel-test-nameholder FOLDER BASE EXTENSION\n");
        return 2;
    }
    using ostrel::foundation::LocalPath;
    const ostrel::actions::OutputPlanner planner;
    QUrl reserved;
    try {
        reserved = planner.uniqueURL(
            LocalPath::url(LocalPath::fromBytes(argv[1])), QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::printf("%s\n", LocalPath::bytes(LocalPath::fileName(LocalPath::ofUrl(reserved))).constData());
    std::fflush(stdout);
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) { }
    return 0;
}
