// The microblog client: one login at start-up, then one status post per
// publishing round, through the station's HTTPS client. It works as a
// browser would: the login form's hidden token, the form post with the
// account, the home page as proof, and later each status through the site's
// own form with that token and the login's cookies.
#pragma once

#include <atomic>
#include <string>

#include "publish/targets/microblog/microblog_logic.h"

namespace nembra {

class HttpClient;

class Microblog {
public:
    // hostSetting: the value of `Twitter_host`, looked at by the login only.
    Microblog(HttpClient& http, std::string hostSetting);

    // True when the home page answers after the login. Throws NetworkError
    // when an exchange fails, `Twitter_host` is no host or `cancelled` turns
    // true; the token is taken once and never renewed.
    bool microblogLogin(const std::string& login, const std::string& password,
                        const std::atomic<bool>* cancelled = nullptr);

    // Posts a status text (Windows-1251); the response is not looked at.
    // Throws NetworkError.
    void postStatus(const std::string& text, const std::atomic<bool>* cancelled = nullptr);

    const std::string& authToken() const { return authToken_; }

private:
    std::string url(const char* path) const { return baseUrl_ + path; }

    HttpClient& http_;
    std::string hostSetting_;
    std::string baseUrl_;
    std::string authToken_;
};

}  // namespace nembra
