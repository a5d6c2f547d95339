// The station's one HTTPS client, on one libcurl handle: cookies kept in
// memory for the whole run, the certificate and the host name always checked,
// redirects followed here (at most 14; a 15th ends the request with an empty
// body and no error). A GET states HTTP/1.1, a form post HTTP/1.0, and a
// request that follows a redirect is a GET stating HTTP/1.1 again.
//
// Not thread-safe: one thread at a time (the login on the main thread at
// start-up, later only the publishing worker).
#pragma once

#include <atomic>
#include <string>
#include <vector>

using CURL = void;

namespace nembra {

class HttpClient {
public:
    // caFile: a CA bundle for a private service; empty for the system's store.
    explicit HttpClient(const std::string& caFile = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // The body of the final response. Throws NetworkError when the connection
    // or the TLS handshake fails, when the final status is not 2xx, and when
    // `cancelled` turns true meanwhile.
    std::string fetchText(const std::string& url, const std::atomic<bool>* cancelled = nullptr);

    // A form post of "name=value" fields (Windows-1251), encoded by formBody.
    std::string postForm(const std::string& url, const std::vector<std::string>& fields,
                         const std::atomic<bool>* cancelled = nullptr);

    static constexpr int kMaxRedirects = 14;

private:
    std::string perform(const std::string& url, const std::string* formBody, const std::atomic<bool>* cancelled);

    CURL* handle();

    std::string caFile_;
    CURL* curl_ = nullptr;
};

}  // namespace nembra
