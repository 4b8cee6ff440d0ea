/*
 * Gathers the names of interfaces that hold a usable default route from both tables into one set,
 * then looks those names up while walking the system's interface list. The tables alone can't
 * settle the answer, since a route's interface must also be up and not loopback. Failing to read
 * the IPv4 table ends the check, while a missing IPv6 table just adds no names.
 */
#include "CNetworkCheck.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <set>
#include <sstream>
#include <string>

namespace {

constexpr unsigned long kRouteUp = 0x0001;      // RTF_UP
constexpr unsigned long kRouteReject = 0x0200;  // RTF_REJECT: an "unreachable" route

// Interfaces named by the default routes of one table. False when the table cannot be read.
bool DefaultRouteInterfacesV4(std::set<std::string>& out)
{
    std::ifstream in("/proc/net/route");
    if (!in)
        return false;
    std::string line;
    std::getline(in, line);  // column titles
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string iface, dest, gateway, flags, refcnt, use, metric, mask;
        if (!(fields >> iface >> dest >> gateway >> flags >> refcnt >> use >> metric >> mask))
            continue;
        // Flags are hex text without a prefix: "0003" gives 3, which has the up bit and not the
        // reject bit, so the route counts.
        unsigned long f = std::strtoul(flags.c_str(), nullptr, 16);
        if (dest == "00000000" && mask == "00000000" && (f & kRouteUp) && !(f & kRouteReject))
            out.insert(iface);
    }
    return true;
}

void DefaultRouteInterfacesV6(std::set<std::string>& out)
{
    // Missing when IPv6 is disabled; that is no failure of the check.
    std::ifstream in("/proc/net/ipv6_route");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string dest, destLen, src, srcLen, nextHop, metric, refcnt, use, flags, iface;
        if (!(fields >> dest >> destLen >> src >> srcLen >> nextHop >> metric >> refcnt >> use >>
              flags >> iface))
            continue;
        unsigned long f = std::strtoul(flags.c_str(), nullptr, 16);
        if (dest == std::string(32, '0') && destLen == "00" && (f & kRouteUp) && !(f & kRouteReject))
            out.insert(iface);
    }
}

}  // namespace

int CNetworkCheck::InternetCheck()
{
    std::set<std::string> defaultIfaces;
    if (!DefaultRouteInterfacesV4(defaultIfaces))
        return CheckFailed;
    DefaultRouteInterfacesV6(defaultIfaces);

    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return CheckFailed;
    bool routed = false, localNetwork = false;
    // An interface can appear once per address, so both findings build up over the whole list.
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_name || !(a->ifa_flags & IFF_UP))
            continue;
        if (!(a->ifa_flags & IFF_LOOPBACK) && defaultIfaces.count(a->ifa_name))
            routed = true;
        // The family test leaves out link-layer entries, which exist even without an IP address.
        if (!(a->ifa_flags & IFF_LOOPBACK) && a->ifa_addr &&
            (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6))
            localNetwork = true;
    }
    freeifaddrs(list);
    if (routed)
        return Connected;
    return localNetwork ? LocalNetworkOnly : NotConnected;
}
