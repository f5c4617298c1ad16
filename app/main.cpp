/*
 * Runs the application without additions and returns its exit code.
 */
#include "launch/programentry.h"

int main(int argc, char **argv)
{
    return ostrel::launch::ProgramEntry::run(argc, argv);
}
