#include "shell/programentry.h"

int main(int argc, char **argv)
{
    return ostrel::shell::ProgramEntry::run(argc, argv);
}
