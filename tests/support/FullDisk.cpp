// Loaded into a program under test (LD_PRELOAD), makes its disk full: the files below
// $HRPAY_TEST_FULL_UNDER take $HRPAY_TEST_FULL_AFTER bytes in all, and every write after that
// fails as on a full disk (ENOSPC). Other files are written as usual.
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using WriteFn = ssize_t (*)(int, const void*, size_t);
using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);

long long g_room = -1; // bytes left; -1: not set up
const char* g_under = nullptr;

void setUp()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    g_under = std::getenv("HRPAY_TEST_FULL_UNDER");
    if (const char* after = std::getenv("HRPAY_TEST_FULL_AFTER"); after && g_under)
        g_room = std::atoll(after);
}

// False (errno ENOSPC) when `count` bytes to `fd` no longer fit.
bool fits(int fd, size_t count)
{
    setUp();
    if (g_room < 0 || count == 0)
        return true;
    char link[64];
    char path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return true;
    path[length] = '\0';
    if (std::strncmp(path, g_under, std::strlen(g_under)) != 0)
        return true;
    if (static_cast<long long>(count) > g_room) {
        g_room = 0;
        errno = ENOSPC;
        return false;
    }
    g_room -= static_cast<long long>(count);
    return true;
}

template <typename Fn>
Fn next(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

ssize_t write(int fd, const void* buffer, size_t count)
{
    static const WriteFn real = next<WriteFn>("write");
    return fits(fd, count) ? real(fd, buffer, count) : -1;
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset)
{
    static const PwriteFn real = next<PwriteFn>("pwrite");
    return fits(fd, count) ? real(fd, buffer, count, offset) : -1;
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off_t offset)
{
    static const PwriteFn real = next<PwriteFn>("pwrite64");
    return fits(fd, count) ? real(fd, buffer, count, offset) : -1;
}

} // extern "C"
