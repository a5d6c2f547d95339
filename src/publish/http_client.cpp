#include "publish/http_client.h"

#include <curl/curl.h>

#include "core/errors.h"
#include "publish/curl_support.h"
#include "publish/form_encoding.h"

namespace nembra {

namespace {

constexpr const char* kUserAgent = "Mozilla/3.0 (compatible; Indy Library)";

// The service sets no limits; these only keep a dead or trickling peer from
// holding the start-up or the publishing worker for ever. A peer that sends
// a byte now and then passes the stall test, so each request also has a
// total limit.
constexpr long kConnectTimeoutSeconds = 60;
constexpr long kStallSeconds = 60;
constexpr long kRequestTimeoutSeconds = 60;

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// The URL without its query, for messages.
std::string withoutQuery(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

}  // namespace

HttpClient::HttpClient(const std::string& caFile) : caFile_(caFile) {}

// The handle, made at the first request, and with it libcurl's and the TLS
// library's process-wide set-up (the libraries themselves come with the
// publishing module, which a station that never publishes never loads).
CURL* HttpClient::handle() {
    if (curl_) return curl_;
    curl::ensureGlobalInit();
    curl_ = curl_easy_init();
    if (!curl_) throw NetworkError("the HTTP client cannot be created");

    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_COOKIEFILE, "");  // the cookie store, in memory only
    curl_easy_setopt(curl_, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl_, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile_.empty()) curl_easy_setopt(curl_, CURLOPT_CAINFO, caFile_.c_str());
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl_, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT, kRequestTimeoutSeconds);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &appendBody);
    return curl_;
}

HttpClient::~HttpClient() {
    if (curl_) curl_easy_cleanup(curl_);
}

std::string HttpClient::fetchText(const std::string& url, const std::atomic<bool>* cancelled) {
    return perform(url, nullptr, cancelled);
}

std::string HttpClient::postForm(const std::string& url, const std::vector<std::string>& fields,
                                 const std::atomic<bool>* cancelled) {
    const std::string body = formBody(fields);
    return perform(url, &body, cancelled);
}

std::string HttpClient::perform(const std::string& url, const std::string* form, const std::atomic<bool>* cancelled) {
    CURL* const curl = handle();
    char errorBuffer[CURL_ERROR_SIZE];
    std::string response;
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
    curl::watchCancelFlag(curl, cancelled);
    // The handle outlives this call; nothing of it may point here afterwards.
    struct Detach {
        CURL* curl;
        ~Detach() {
            curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
            curl::watchCancelFlag(curl, nullptr);
        }
    } detach{curl};

    std::string current = url;
    for (int followed = 0;; ++followed) {
        if (form) {
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form->data());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(form->size()));
            curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
        } else {
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
            curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        }
        curl_easy_setopt(curl, CURLOPT_URL, current.c_str());
        errorBuffer[0] = '\0';
        response.clear();

        const CURLcode code = curl_easy_perform(curl);
        if (code != CURLE_OK)
            throw NetworkError(curl::describe("HTTPS request to " + withoutQuery(current), code, errorBuffer));

        long status = 0;
        char* location = nullptr;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
        if (status >= 300 && status < 400 && location) {
            if (followed == kMaxRedirects) {  // the 15th redirect: no body, no error
                response.clear();
                break;
            }
            current = location;
            form = nullptr;  // the follow-up is a GET
            continue;
        }
        if (status < 200 || status > 299)
            throw NetworkError("HTTPS request to " + withoutQuery(current) + ": status " + std::to_string(status));
        break;
    }
    return response;
}

}  // namespace nembra
