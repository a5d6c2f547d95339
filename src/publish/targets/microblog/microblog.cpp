/*
 * Handles the microblog's login and status posts over the shared HttpClient, which carries the
 * cookies from one call to the next. The login must run first, because it fixes baseUrl_ from the
 * host setting and keeps authToken_, and postStatus reuses both.
 */
#include "publish/targets/microblog/microblog.h"

#include "publish/http_client.h"

namespace nembra {

Microblog::Microblog(HttpClient& http, std::string hostSetting) : http_(http), hostSetting_(std::move(hostSetting)) {}

bool Microblog::microblogLogin(const std::string& login, const std::string& password,
                               const std::atomic<bool>* cancelled) {
    // The host setting is parsed here and not in the constructor, so building a Microblog never
    // throws on a bad `Twitter_host`.
    baseUrl_ = microblogHost(hostSetting_).baseUrl();
    authToken_ = extractAuthToken(http_.fetchText(url("/session/new"), cancelled));
    // Only the cookies that this post and its redirects set matter.
    http_.postForm(url("/session"), loginFields(authToken_, login, password), cancelled);
    return isHomePage(http_.fetchText(url("/"), cancelled));
}

void Microblog::postStatus(const std::string& text, const std::atomic<bool>* cancelled) {
    http_.postForm(url("/"), statusFields(authToken_, text), cancelled);
}

}  // namespace nembra
