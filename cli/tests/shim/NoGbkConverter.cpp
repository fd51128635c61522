// A C library without its GBK converter, for the test of the program's start-up check: preloaded into
// the program (LD_PRELOAD), this iconv_open fails for every conversion from or to GBK, as glibc's does
// when its gconv modules are not installed, and hands every other one to the C library's own.
#include <dlfcn.h>
#include <iconv.h>
#include <strings.h>

#include <cerrno>

extern "C" iconv_t iconv_open(const char* to, const char* from) {
    if (strncasecmp(to, "GBK", 3) == 0 || strncasecmp(from, "GBK", 3) == 0) {
        errno = EINVAL;
        return reinterpret_cast<iconv_t>(-1);
    }
    using Open = iconv_t (*)(const char*, const char*);
    static const Open next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "iconv_open"));
    if (!next) {
        errno = ENOSYS;
        return reinterpret_cast<iconv_t>(-1);
    }
    return next(to, from);
}
