// Where the report goes: the FTP settings turned into what the FTP client
// needs. Plain logic.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nembra {

struct FtpTarget {
    std::string host;
    std::uint16_t port = 21;
    std::string user;
    std::string password;  // never part of a URL, a message or a log
};

// `FTP_host` (see parseHostPort), `FTP_port`, `FTP_login`, `FTP_pass`. The
// port: one given in FTP_host, else FTP_port by the station's integer
// conversion, else 21 (FTP_port empty, not a number or no port). Throws
// ConvertError naming FTP_host when it is empty or cannot be read.
FtpTarget ftpTarget(std::string_view host, std::string_view port, std::string_view user, std::string_view password);

// "ftp://host:port/" followed by the remote path, with an IPv6 address in
// brackets. Empty when the host is empty or holds characters that a host
// name or address cannot hold (so a setting can never reshape the URL).
std::string ftpUrl(const FtpTarget& target, std::string_view remotePath);

}  // namespace nembra
