// The test build of the application: the real program, plus a petal that
// only tests offer and a probe that tells the tests what happens.

#include "probe.h"
#include "stampaction.h"

#include "launch/appdelegate.h"
#include "launch/programentry.h"

int main(int argc, char **argv)
{
    ostrel::launch::LaunchAdditions additions;
    additions.actions = { std::make_shared<ostrel::test::StampAction>() };
    additions.launched = [](ostrel::launch::AppDelegate &delegate) {
        // Owned by the delegate.
        new ostrel::test::TestProbe(delegate);
    };
    return ostrel::launch::ProgramEntry::run(argc, argv, additions);
}
