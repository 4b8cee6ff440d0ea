// The start-up connectivity check, read from the kernel's interface flags (getifaddrs) and
// its main route tables (/proc/net/route, /proc/net/ipv6_route). A default route counts
// when it is up, not an "unreachable" route, and leaves through a non-loopback interface
// that is up. Stateless and thread-safe.
#pragma once

class CNetworkCheck {
public:
    enum Result {
        Connected = 0,        // an interface that is up has a default route (IPv4 or IPv6)
        NotConnected = 1,     // only loopback is up (or no interface at all)
        LocalNetworkOnly = 2, // non-loopback interfaces are up with addresses, no default route
        CheckFailed = 3       // the IPv4 route table or the interface list could not be read
    };
    // One of the results above; never fails otherwise.
    static int InternetCheck();
};
