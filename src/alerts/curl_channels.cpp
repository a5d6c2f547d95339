/*
 * Sends alerts through libcurl over three channels that share one transfer wrapper. The wrapper
 * owns the easy handle and its lists, sets the TLS checks, timeouts and a cancel hook, and turns
 * any failure into NetworkError. Push and webhook go through post, which also demands a 2xx
 * answer. Mail builds the whole message, then streams it as an SMTP upload.
 */
#include "alerts/curl_channels.h"

#include <curl/curl.h>

#include <chrono>
#include <mutex>
#include <random>

#include "alerts/alert_texts.h"
#include "core/errors.h"

namespace nembra {

namespace {

// Both post and the mail send call this before they make a Transfer, so the global set-up runs
// once, before any easy handle exists.
void ensureCurl() {
    static std::once_flag once;  // libcurl's set-up is process-wide
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Progress hook: a nonzero return makes libcurl abort the running transfer, so setting the flag
// from another thread stops a send at libcurl's next progress call.
int cancelOnFlag(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

// Discards the server's answer. Reporting every byte as consumed keeps libcurl from writing the
// answer to standard output or failing the transfer.
std::size_t ignoreBody(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// One easy handle for one transfer, with the settings every channel shares.
class Transfer {
public:
    Transfer(const std::string& url, const std::string& ca, TransferLimits limits, const std::atomic<bool>& cancelled)
        : curl_(curl_easy_init()) {
        if (!curl_) throw NetworkError("libcurl cannot make a transfer");
        errors_[0] = '\0';
        set(CURLOPT_URL, url.c_str());
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_ERRORBUFFER, errors_);
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        if (!ca.empty()) set(CURLOPT_CAINFO, ca.c_str());
        set(CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
        set(CURLOPT_TIMEOUT, limits.totalSeconds);
        set(CURLOPT_XFERINFOFUNCTION, &cancelOnFlag);
        set(CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&cancelled));
        set(CURLOPT_NOPROGRESS, 0L);
        set(CURLOPT_WRITEFUNCTION, &ignoreBody);
    }
    // The lists are freed only here, after the handle is done, because libcurl reads them in place
    // during the transfer.
    ~Transfer() {
        if (headers_) curl_slist_free_all(headers_);
        if (recipients_) curl_slist_free_all(recipients_);
        curl_easy_cleanup(curl_);
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    template <class Value>
    void set(CURLoption option, Value value) {
        curl_easy_setopt(curl_, option, value);
    }
    void addHeader(const std::string& header) { headers_ = curl_slist_append(headers_, header.c_str()); }
    void addRecipient(const std::string& address) { recipients_ = curl_slist_append(recipients_, address.c_str()); }

    // Runs it; throws NetworkError naming `what` and libcurl's reason, which
    // names hosts and codes, never a password.
    void perform(const std::string& what) {
        if (headers_) set(CURLOPT_HTTPHEADER, headers_);
        if (recipients_) set(CURLOPT_MAIL_RCPT, recipients_);
        const CURLcode code = curl_easy_perform(curl_);
        if (code == CURLE_OK) return;
        // For example, a refused connection gives "push: Couldn't connect to server", followed by
        // libcurl's detail in brackets when it wrote one.
        std::string reason = what + ": " + curl_easy_strerror(code);
        if (errors_[0]) reason += std::string(" (") + errors_ + ")";
        throw NetworkError(reason);
    }
    long httpStatus() {
        long status = 0;
        curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
        return status;
    }

private:
    CURL* curl_;
    char errors_[CURL_ERROR_SIZE];
    curl_slist* headers_ = nullptr;
    curl_slist* recipients_ = nullptr;
};

// An HTTP(S) POST whose answer must be 2xx.
void post(const std::string& what, const std::string& url, const std::string& ca, TransferLimits limits,
          const std::vector<std::string>& headers, const std::string& body, const std::atomic<bool>& cancelled) {
    ensureCurl();
    Transfer transfer(url, ca, limits, cancelled);
    // Limits the schemes libcurl will speak, so a push or webhook URL of any other scheme fails
    // instead of being sent.
    transfer.set(CURLOPT_PROTOCOLS_STR, "http,https");
    // libcurl reads the body in place, so `body` must stay alive until perform returns. The size
    // is passed so that libcurl does not measure the body itself.
    transfer.set(CURLOPT_POSTFIELDS, body.c_str());
    transfer.set(CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    for (const std::string& header : headers) transfer.addHeader(header);
    transfer.addHeader("Expect:");  // no 100-continue round trip
    transfer.perform(what);
    const long status = transfer.httpStatus();
    // A 3xx, 4xx or 5xx answer, or a status of 0, ends as a NetworkError such as "webhook: the
    // server answered 404".
    if (status < 200 || status > 299) throw NetworkError(what + ": the server answered " + std::to_string(status));
}

class NtfyChannel final : public AlertChannel {
public:
    explicit NtfyChannel(const ChannelSettings& s) : settings_(s) {}
    const char* name() const override { return "push"; }
    void send(const Alert& alert, const std::atomic<bool>& cancelled) override {
        std::vector<std::string> headers = ntfyHeaders(alert, settings_.ntfyToken);
        headers.push_back("Content-Type: text/plain; charset=utf-8");
        post("push", settings_.ntfyUrl, settings_.ca, settings_.limits, headers, alert.message, cancelled);
    }

private:
    ChannelSettings settings_;
};

class WebhookChannel final : public AlertChannel {
public:
    explicit WebhookChannel(const ChannelSettings& s) : settings_(s) {}
    const char* name() const override { return "webhook"; }
    void send(const Alert& alert, const std::atomic<bool>& cancelled) override {
        post("webhook", settings_.webhookUrl, settings_.ca, settings_.limits,
             {"Content-Type: application/json; charset=utf-8"}, webhookJson(alert), cancelled);
    }

private:
    ChannelSettings settings_;
};

struct MailReader {
    const std::string& text;
    std::size_t sent = 0;
};

std::size_t readMail(char* buffer, std::size_t size, std::size_t count, void* source) {
    auto* reader = static_cast<MailReader*>(source);
    // Copies as much as fits and returns 0 once everything is sent, which ends the upload. With a
    // 5000-byte message and a 16384-byte buffer, the first call gives 5000 and the second gives 0.
    const std::size_t n = std::min(size * count, reader->text.size() - reader->sent);
    reader->text.copy(buffer, n, reader->sent);
    reader->sent += n;
    return n;
}

// "<seconds.random@nembra>": unique enough for one station's alerts.
std::string newMessageId(std::int64_t utcSeconds) {
    // Shared by every call and seeded once. The lock keeps concurrent calls from drawing from the
    // generator at the same time.
    static std::mutex mutex;
    static std::mt19937_64 random{std::random_device{}()};
    std::lock_guard guard(mutex);
    return "<" + std::to_string(utcSeconds) + "." + std::to_string(random()) + "@nembra>";
}

class MailChannel final : public AlertChannel {
public:
    // The checks run at construction, so a bad mail setting makes makeCurlChannels throw rather
    // than fail at the first alert.
    explicit MailChannel(const ChannelSettings& s) : settings_(s), to_(mailRecipients(s.mailTo)) {
        if (settings_.mailUrl.rfind("smtp://", 0) != 0 && settings_.mailUrl.rfind("smtps://", 0) != 0)
            throw ConvertError("Alert_mail_url must start with smtp:// or smtps://");
        if (settings_.mailFrom.empty()) throw ConvertError("Alert_mail_from is empty: e-mail has no sender");
        if (to_.empty()) throw ConvertError("Alert_mail_to is empty: e-mail has no recipient");
    }
    const char* name() const override { return "e-mail"; }
    void send(const Alert& alert, const std::atomic<bool>& cancelled) override {
        ensureCurl();
        // Each call of send stamps its own Date and message id from the wall clock.
        const std::int64_t now =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        const std::string text = mailText(alert, {settings_.mailFrom, to_, now, newMessageId(now)});
        MailReader reader{text};
        Transfer transfer(settings_.mailUrl, settings_.ca, settings_.limits, cancelled);
        transfer.set(CURLOPT_PROTOCOLS_STR, "smtp,smtps");
        transfer.set(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));  // STARTTLS or no mail
        if (!settings_.mailLogin.empty()) transfer.set(CURLOPT_USERNAME, settings_.mailLogin.c_str());
        if (!settings_.mailPass.empty()) transfer.set(CURLOPT_PASSWORD, settings_.mailPass.c_str());
        transfer.set(CURLOPT_MAIL_FROM, ("<" + settings_.mailFrom + ">").c_str());
        for (const std::string& address : to_) transfer.addRecipient("<" + address + ">");
        transfer.set(CURLOPT_READFUNCTION, &readMail);
        transfer.set(CURLOPT_READDATA, &reader);
        // Upload mode makes libcurl send what readMail yields as the message, after the MAIL FROM
        // and RCPT TO set above.
        transfer.set(CURLOPT_UPLOAD, 1L);
        transfer.perform("e-mail");
    }

private:
    ChannelSettings settings_;
    std::vector<std::string> to_;
};

}  // namespace

// The order is push, e-mail, webhook, and with no address set the list is empty. If MailChannel's
// constructor throws, the channels made so far are freed along with the vector.
std::vector<std::unique_ptr<AlertChannel>> makeCurlChannels(const ChannelSettings& settings) {
    std::vector<std::unique_ptr<AlertChannel>> channels;
    if (!settings.ntfyUrl.empty()) channels.push_back(std::make_unique<NtfyChannel>(settings));
    if (!settings.mailUrl.empty()) channels.push_back(std::make_unique<MailChannel>(settings));
    if (!settings.webhookUrl.empty()) channels.push_back(std::make_unique<WebhookChannel>(settings));
    return channels;
}

}  // namespace nembra
