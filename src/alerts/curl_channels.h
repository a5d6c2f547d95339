// The three channels over libcurl. Each transfer has its own timeouts, so a
// dead or silent server holds the worker at most that long per attempt.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "alerts/alert_channel.h"

namespace nembra {

struct TransferLimits {
    long connectSeconds = 10;
    long totalSeconds = 30;
};

struct ChannelSettings {
    std::string ntfyUrl, ntfyToken;
    std::string mailUrl, mailLogin, mailPass, mailFrom, mailTo;
    std::string webhookUrl;
    std::string ca;  // PEM bundle; empty: the system's trust store
    TransferLimits limits;
};

// A channel for each address that is set: push, e-mail, webhook. Throws
// ConvertError for an e-mail channel without sender or recipient, or a mail
// address that is neither smtp:// nor smtps://.
std::vector<std::unique_ptr<AlertChannel>> makeCurlChannels(const ChannelSettings& settings);

}  // namespace nembra
