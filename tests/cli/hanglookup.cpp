// Preloaded (LD_PRELOAD) into the colvetra program by the command-line tests: a name ending in
// ".hang.invalid" is looked up forever, as behind a name server that never answers; any other
// name goes to the C library's own getaddrinfo().

#include <cstring>
#include <dlfcn.h>
#include <netdb.h>
#include <unistd.h>

namespace {

bool hangs(const char *node)
{
    static const char suffix[] = ".hang.invalid";
    const std::size_t length = node ? std::strlen(node) : 0;
    const std::size_t suffixLength = sizeof suffix - 1;
    return length >= suffixLength && std::strcmp(node + length - suffixLength, suffix) == 0;
}

} // namespace

extern "C" int getaddrinfo(const char *node, const char *service, const struct addrinfo *hints,
                           struct addrinfo **result)
{
    if (hangs(node)) {
        for (;;)
            ::sleep(60);
    }
    using Function =
        int (*)(const char *, const char *, const struct addrinfo *, struct addrinfo **);
    static const auto real = reinterpret_cast<Function>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    return real(node, service, hints, result);
}
