/*
 * Wraps libcurl's process-wide initialisation, cancels transfers through the progress callback,
 * and formats error text.
 */
#include "publish/curl_support.h"

#include <mutex>

namespace nembra::curl {

void ensureGlobalInit() {
    static std::once_flag once;  // libcurl's own set-up is process-wide too
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

int cancelOnFlag(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancelled = static_cast<const std::atomic<bool>*>(flag);
    // A non-zero return makes libcurl abort the transfer with CURLE_ABORTED_BY_CALLBACK; a null
    // flag never cancels.
    return cancelled && cancelled->load() ? 1 : 0;
}

void watchCancelFlag(CURL* handle, const std::atomic<bool>* flag) {
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &cancelOnFlag);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(flag));
    // libcurl calls the progress callback only while CURLOPT_NOPROGRESS is 0, so a null flag also
    // switches the callback off.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, flag ? 0L : 1L);
}

std::string describe(const std::string& what, CURLcode code, const char* errorBuffer) {
    std::string text = what + ": " + curl_easy_strerror(code);
    // An empty error buffer adds nothing to the text.
    if (errorBuffer && *errorBuffer) text += std::string(" (") + errorBuffer + ")";
    return text;
}

}  // namespace nembra::curl
