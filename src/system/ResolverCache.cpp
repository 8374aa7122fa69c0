#include "system/ResolverCache.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace trellowind {

void flushNscdHosts()
{
    static const char* const kNscd[] = {"/usr/sbin/nscd", "/sbin/nscd"};
    for (const char* nscd : kNscd) {
        if (::access(nscd, X_OK) != 0)
            continue;
        // A fixed program with fixed arguments, no shell. Where nscd is not running it says
        // so, and then nothing is cached anyway.
        char* const argv[] = {const_cast<char*>(nscd), const_cast<char*>("--invalidate=hosts"),
                              nullptr};
        posix_spawn_file_actions_t quiet;
        ::posix_spawn_file_actions_init(&quiet);
        // Nothing of this process's open files for nscd, not even its standard input.
        ::posix_spawn_file_actions_addopen(&quiet, 0, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addclosefrom_np(&quiet, 3);
        pid_t pid = 0;
        if (::posix_spawn(&pid, nscd, &quiet, nullptr, argv, environ) == 0) {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        ::posix_spawn_file_actions_destroy(&quiet);
        return;
    }
}

} // namespace trellowind
