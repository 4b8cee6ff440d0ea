// The start-up connectivity check, read from the kernel's interface and route tables.
#pragma once

class CNetworkCheck {
public:
    enum Result {
        Connected = 0,        // an interface that is up has a default route (IPv4 or IPv6)
        NotConnected = 1,     // only loopback is up
        LocalNetworkOnly = 2, // non-loopback interfaces are up with addresses, no default route
        CheckFailed = 3       // the tables could not be read
    };
    static int InternetCheck();
};
