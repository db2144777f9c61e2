/*
 * Lists the IPv4 addresses of the interfaces that are up, collecting loopback ones apart so that
 * they can be appended last.
 */
#include "platform/net/local_addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace mv2::net {

std::vector<std::string> LocalIPv4Addresses() {
    std::vector<std::string> outer, loopback;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* i = list; i; i = i->ifa_next) {
            // An interface may have no address at all, so the pointer is tested before its family
            // is read.
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
            ((i->ifa_flags & IFF_LOOPBACK) ? loopback : outer).push_back(text);
        }
        freeifaddrs(list);
    }
    // Also covers a failed getifaddrs, so the result is never empty.
    if (loopback.empty()) loopback.push_back("127.0.0.1");
    outer.insert(outer.end(), loopback.begin(), loopback.end());
    return outer;
}

}  // namespace mv2::net
