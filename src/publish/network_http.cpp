/*
 * Sends one request to a weather network on a fresh libcurl handle and returns the status and
 * body, whatever the status is. The handle and the header list are each held by a unique_ptr, so
 * both are freed on every exit, including a throw.
 */
#include "publish/network_http.h"

#include <curl/curl.h>

#include <memory>

#include "core/errors.h"
#include "publish/curl_support.h"

namespace nembra {

namespace {

// Keeps appending only while the body is under 65536 bytes, so the last chunk can take it somewhat
// past that limit. It still reports every byte as taken, because a shorter count would make
// libcurl abort the transfer.
std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* target) {
    auto* body = static_cast<std::string*>(target);
    if (body->size() < 65536) body->append(data, size * count);
    return size * count;
}

std::string withoutQuery(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

}  // namespace

HttpAnswer networkExchange(const NetworkRequest& request, const std::string& caFile,
                           const std::atomic<bool>& cancelled) {
    curl::ensureGlobalInit();
    const std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw NetworkError("the HTTP client cannot be created");
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, curl_slist_free_all);
    // The release()/reset() pair keeps the growing list owned by the unique_ptr between appends.
    for (const std::string& header : request.headers)
        headers.reset(curl_slist_append(headers.release(), header.c_str()));
    if (!request.body.empty())
        headers.reset(curl_slist_append(headers.release(), ("Content-Type: " + request.contentType).c_str()));

    char errorBuffer[CURL_ERROR_SIZE] = "";
    HttpAnswer answer;
    CURL* const h = curl.get();
    // Turns off libcurl's signal-based timeouts, which this worker thread cannot use.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_USERAGENT, "nembra/" NEMBRA_VERSION);
    // Only http and https are allowed, including for any redirect.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kNetworkTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, kNetworkTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    if (!request.body.empty()) {
        // libcurl does not copy the body, so request.body has to stay alive until perform returns;
        // the const reference ensures that.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    }
    // libcurl fills errorBuffer with the detail when a transfer fails; curl::describe folds that
    // detail into the message.
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &appendBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer.body);
    curl::watchCancelFlag(h, &cancelled);
    const CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK)
        throw NetworkError(curl::describe("request to " + withoutQuery(request.url), code, errorBuffer));
    // Reached only on transport success, so a 4xx or 5xx still comes back as an answer for the
    // network's own texts to judge.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
    return answer;
}

}  // namespace nembra
