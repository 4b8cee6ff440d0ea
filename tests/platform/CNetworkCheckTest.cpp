// The connectivity check run for real in private network namespaces: a forked child
// leaves the host's network, shapes its own interfaces and routes, and reports what
// InternetCheck() answered through a pipe.
#include "platform/CNetworkCheck.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Both markers are negative so they cannot be mistaken for an answer of InternetCheck(), which the
// first test expects between 0 and 3.
constexpr int kNotPermitted = -100;  // the child could not enter a namespace
constexpr int kNoInterface = -101;   // no test interface could be made

bool SetLoopbackUp(bool up)
{
    // The socket is only a handle for the interface ioctls; nothing is sent through it.
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        return false;
    // The zeroed struct and the copy of at most IFNAMSIZ - 1 characters keep the interface name
    // terminated.
    ifreq req{};
    std::strncpy(req.ifr_name, "lo", IFNAMSIZ - 1);
    // The current flags are read first, so that only IFF_UP changes and the others are written
    // back as they were.
    bool ok = ioctl(s, SIOCGIFFLAGS, &req) == 0;
    if (ok) {
        req.ifr_flags = static_cast<short>(up ? (req.ifr_flags | IFF_UP) : (req.ifr_flags & ~IFF_UP));
        ok = ioctl(s, SIOCSIFFLAGS, &req) == 0;
    }
    close(s);
    return ok;
}

bool RunCommand(const char* command)
{
    // The result is true only for exit status 0. A missing tool also counts as failure, because
    // the shell then exits with a non-zero status.
    return std::system((std::string(command) + " >/dev/null 2>&1").c_str()) == 0;
}

// An interface with an address and no route off the link: a dummy device, or a veth pair
// where dummies are not available.
bool AddLocalInterface()
{
    if (RunCommand("ip link add cvx0 type dummy")) {
        if (!RunCommand("ip link set cvx0 up"))
            return false;
    } else if (RunCommand("ip link add cvx0 type veth peer name cvx1")) {
        // A veth end has a carrier only while its peer is up too, so both ends are raised. After a
        // failure nothing is removed here: the interfaces vanish with the child's namespace.
        if (!RunCommand("ip link set cvx1 up") || !RunCommand("ip link set cvx0 up"))
            return false;
    } else {
        return false;
    }
    return RunCommand("ip addr add 10.99.0.2/24 dev cvx0");
}

// Runs `scenario` in a forked child inside a new network namespace and returns its result.
int InFreshNetworkNamespace(const std::function<int()>& scenario, unsigned extraFlags = 0)
{
    int fds[2];
    if (pipe(fds) != 0)
        return kNotPermitted;
    // unshare() changes the calling process itself, so a child makes the move and the test program
    // stays in the host's network.
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        int result = kNotPermitted;
        if (unshare(CLONE_NEWNET | extraFlags) == 0)
            result = scenario();
        (void)!write(fds[1], &result, sizeof result);
        // _exit() skips the exit handlers and the stdio buffers inherited from the parent, so no
        // test output appears twice.
        _exit(0);
    }
    // The parent gives up its write end before reading. Otherwise a child that died without
    // writing would leave read() waiting forever instead of reporting end of file.
    close(fds[1]);
    int result = kNotPermitted;
    if (pid < 0 || read(fds[0], &result, sizeof result) != static_cast<ssize_t>(sizeof result))
        result = kNotPermitted;
    close(fds[0]);
    // After a failed fork the pid is -1, which waitpid() would take as any child.
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    return result;
}

// This has to be a macro: GTEST_SKIP() returns from the function it stands in, so it must expand
// inside the test body to end the test.
#define SKIP_UNLESS_RUN(result)                                                                  \
    do {                                                                                         \
        if ((result) == kNotPermitted)                                                           \
            GTEST_SKIP() << "cannot enter a private network namespace here (needs root or "     \
                            "CAP_SYS_ADMIN)";                                                    \
        if ((result) == kNoInterface)                                                            \
            GTEST_SKIP() << "cannot create a dummy or veth interface in the namespace";          \
    } while (0)

}  // namespace

TEST(NetworkCheck, AnswersAValidResultOnThisHost)
{
    // The state of the host is unknown, so only the range of the answer can be checked.
    const int result = CNetworkCheck::InternetCheck();
    EXPECT_TRUE(result >= 0 && result <= 3) << result;
}

TEST(NetworkCheck, LoopbackDownIsNotConnected)
{
    const int result = InFreshNetworkNamespace([] {
        // The result is ignored because loopback is already down in a new namespace.
        SetLoopbackUp(false);
        return CNetworkCheck::InternetCheck();
    });
    SKIP_UNLESS_RUN(result);
    EXPECT_EQ(result, CNetworkCheck::NotConnected);
}

TEST(NetworkCheck, OnlyLoopbackUpIsNotConnected)
{
    const int result = InFreshNetworkNamespace([] {
        if (!SetLoopbackUp(true))
            return kNotPermitted;
        return CNetworkCheck::InternetCheck();
    });
    SKIP_UNLESS_RUN(result);
    EXPECT_EQ(result, CNetworkCheck::NotConnected);
}

TEST(NetworkCheck, AddressWithoutDefaultRouteIsLocalNetworkOnly)
{
    const int result = InFreshNetworkNamespace([] {
        SetLoopbackUp(true);
        if (!AddLocalInterface())
            return kNoInterface;
        return CNetworkCheck::InternetCheck();
    });
    SKIP_UNLESS_RUN(result);
    EXPECT_EQ(result, CNetworkCheck::LocalNetworkOnly);
}

TEST(NetworkCheck, DefaultRouteIsConnected)
{
    const int result = InFreshNetworkNamespace([] {
        SetLoopbackUp(true);
        if (!AddLocalInterface() || !RunCommand("ip route add default via 10.99.0.1 dev cvx0"))
            return kNoInterface;
        return CNetworkCheck::InternetCheck();
    });
    SKIP_UNLESS_RUN(result);
    EXPECT_EQ(result, CNetworkCheck::Connected);
}

TEST(NetworkCheck, IPv6DefaultRouteIsConnected)
{
    struct stat st;
    if (stat("/proc/net/ipv6_route", &st) != 0)
        GTEST_SKIP() << "IPv6 is disabled on this host";
    const int result = InFreshNetworkNamespace([] {
        SetLoopbackUp(true);
        // With nodad the address is usable at once instead of staying tentative during duplicate
        // address detection. There is no IPv4 default route here, so only the IPv6 one can lead to
        // Connected.
        if (!AddLocalInterface() || !RunCommand("ip -6 addr add fd00:99::2/64 dev cvx0 nodad") ||
            !RunCommand("ip -6 route add default via fd00:99::1 dev cvx0"))
            return kNoInterface;
        return CNetworkCheck::InternetCheck();
    });
    SKIP_UNLESS_RUN(result);
    EXPECT_EQ(result, CNetworkCheck::Connected);
}

TEST(NetworkCheck, UnreadableRouteTableIsCheckFailed)
{
    const int result = InFreshNetworkNamespace(
        [] {
            // In a private mount namespace, hide the route table behind an empty folder.
            if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return kNotPermitted;
            char dir[] = "/tmp/cvx-nonet-XXXXXX";
            if (!mkdtemp(dir))
                return kNotPermitted;
            char net[64];
            // /proc/net is a link to self/net, so covering the folder of the child's own pid
            // covers that path as well.
            std::snprintf(net, sizeof net, "/proc/%d/net", static_cast<int>(getpid()));
            const bool hidden = mount(dir, net, nullptr, MS_BIND, nullptr) == 0;
            const int answer = hidden ? CNetworkCheck::InternetCheck() : kNotPermitted;
            if (hidden)
                umount(net);
            rmdir(dir);
            return answer;
        },
        CLONE_NEWNS);
    SKIP_UNLESS_RUN(result);
    EXPECT_EQ(result, CNetworkCheck::CheckFailed);
}
