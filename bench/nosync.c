/* The flushes to disk made free: loaded with LD_PRELOAD by
 * bench/output_sync.sh, so that the same build does the same work without
 * waiting for the disk, and the difference is what the flushes cost. For
 * the benchmark only; nothing of the program reads a switch for it. */
#include <unistd.h>

int fsync(int fd)
{
    (void)fd;
    return 0;
}

int fdatasync(int fd)
{
    (void)fd;
    return 0;
}

int syncfs(int fd)
{
    (void)fd;
    return 0;
}
