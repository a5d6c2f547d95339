/*
 * Uploads one local file to an FTP server with libcurl and can forward the control-connection
 * dialogue line by line. ftpStore builds the URL with ftpUrl, opens the file, queues TYPE A and
 * CWD / to run before the transfer, and sets active mode, the timeouts and the cancel flag. A
 * failure becomes a NetworkError that carries the last server reply code.
 */
#include "publish/targets/ftp/ftp_upload.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "core/errors.h"
#include "core/safe_file.h"
#include "publish/curl_support.h"

namespace nembra {

namespace {

constexpr long kReplyTimeoutSeconds = 60;
constexpr long kAcceptTimeoutMs = 10'000;

// These deleters let unique_ptr release the curl handle, the command list and the file on every
// exit, thrown errors included.
struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

void emitLines(const FtpTranscript& transcript, const char* prefix, std::string_view data) {
    while (!data.empty()) {
        auto end = data.find('\n');
        std::string_view line = data.substr(0, end);
        // A last piece with no newline is still emitted; blank lines are skipped below.
        data = end == std::string_view::npos ? std::string_view() : data.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        std::string text = prefix;
        // The password command is masked whatever follows it, so the transcript never shows the
        // secret.
        if (line.substr(0, 5) == "PASS " || line == "PASS")
            text += "PASS ****";
        else
            text += line;
        transcript(text);
    }
}

// Opened for reading only, with no lock: other programs may read or write it
// meanwhile. Anything but a regular file is refused rather than waited on (a
// FIFO would wait for a writer for ever).
std::unique_ptr<std::FILE, FileCloser> openLocalFile(const std::filesystem::path& path) {
    Fd fd;
    try {
        fd = openRegularFile(path);
    } catch (const FileError& e) {
        throw NetworkError(std::string("FTP upload: ") + e.what());
    }
    // fdopen takes over the descriptor only on success, so Fd gives it up only after that; on
    // failure Fd still closes it.
    std::unique_ptr<std::FILE, FileCloser> file(::fdopen(fd.get(), "rb"));
    if (!file) throw NetworkError("FTP upload: cannot open " + path.string());
    fd.release();
    return file;
}

int forwardDebug(CURL*, curl_infotype type, char* data, std::size_t size, void* target) {
    const auto& transcript = *static_cast<const FtpTranscript*>(target);
    if (type == CURLINFO_HEADER_OUT)
        emitLines(transcript, "> ", std::string_view(data, size));
    else if (type == CURLINFO_HEADER_IN)
        emitLines(transcript, "< ", std::string_view(data, size));
    // libcurl expects 0 from a debug callback; data types other than sent and received headers are
    // ignored.
    return 0;
}

}  // namespace

void ftpStore(const FtpTarget& target, const std::filesystem::path& localFile, const std::string& remotePath,
              const std::atomic<bool>* cancelled, const FtpTranscript& transcript) {
    const std::string url = ftpUrl(target, remotePath);
    if (url.empty()) throw NetworkError("FTP upload: no usable FTP_host");

    const std::unique_ptr<std::FILE, FileCloser> file = openLocalFile(localFile);
    struct stat st {};
    // Without a size the upload still goes out; libcurl is just not told the length in advance.
    const bool sized = ::fstat(::fileno(file.get()), &st) == 0;

    // libcurl's own ASCII mode would turn LF into CR LF; the type is announced
    // by hand instead, so the file goes out byte for byte.
    std::unique_ptr<curl_slist, SlistDeleter> prequote(curl_slist_append(nullptr, "TYPE A"));
    // Appends to the list that prequote owns, so both commands run before the transfer, in this
    // order.
    curl_slist_append(prequote.get(), "CWD /");

    curl::ensureGlobalInit();
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle) throw NetworkError("FTP upload: the FTP client cannot be created");
    CURL* curl = handle.get();

    // Keeps libcurl from using signals for its timeouts, which matters in a multi-threaded
    // program.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_USERNAME, target.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, target.password.c_str());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READDATA, file.get());
    if (sized) curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(st.st_size));
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(curl, CURLOPT_PREQUOTE, prequote.get());
    // NOCWD sends the remote path directly with the transfer command, after the CWD / above, so
    // the path counts from the root.
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
    // A missing remote directory is not created; the upload fails instead.
    curl_easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_NONE));
    curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");  // active, on the control connection's address
    // With EPRT off, the active-mode address goes out with PORT.
    curl_easy_setopt(curl, CURLOPT_FTP_USE_EPRT, 0L);
    curl_easy_setopt(curl, CURLOPT_ACCEPTTIMEOUT_MS, kAcceptTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, kReplyTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kReplyTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);  // QUIT right after the transfer
    curl::watchCancelFlag(curl, cancelled);
    if (transcript) {
        curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &forwardDebug);
        curl_easy_setopt(curl, CURLOPT_DEBUGDATA, const_cast<FtpTranscript*>(&transcript));
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    }

    const CURLcode code = curl_easy_perform(curl);
    // The last reply code is attached only when the server sent one.
    if (code != CURLE_OK) {
        long reply = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply);
        throw NetworkError(curl::describe("FTP upload to " + target.host, code, nullptr) +
                           (reply ? " (last reply " + std::to_string(reply) + ")" : ""));
    }
}

}  // namespace nembra
