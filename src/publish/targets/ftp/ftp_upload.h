// One FTP store on a fresh libcurl handle: connect and log in, "TYPE A" with
// the file's bytes sent unchanged, "CWD /", an active data connection (PORT on
// the control connection's local address), "STOR <remote>" as given without
// creating folders, QUIT. 60 s for each reply, 10 s for the server to connect.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "publish/targets/ftp/ftp_target.h"

namespace nembra {

// Receives each command sent ("> PASS ****", the password masked) and each
// reply line ("< 226 ..."). For tests; without one libcurl stays quiet.
using FtpTranscript = std::function<void(std::string_view line)>;

// Throws NetworkError on any failure (the local file missing included) and
// when `cancelled` turns true meanwhile.
void ftpStore(const FtpTarget& target, const std::filesystem::path& localFile, const std::string& remotePath,
              const std::atomic<bool>* cancelled = nullptr, const FtpTranscript& transcript = {});

}  // namespace nembra
