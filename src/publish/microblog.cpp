/*
 * Drives a microblog through the shared HttpClient, which holds the session cookies. The login
 * must run first: it sets the base URL and the authentication token that every later status post
 * reuses.
 */
#include "publish/microblog.h"

#include "publish/http_client.h"

namespace nembra {

Microblog::Microblog(HttpClient& http, std::string hostSetting) : http_(http), hostSetting_(std::move(hostSetting)) {}

bool Microblog::microblogLogin(const std::string& login, const std::string& password) {
    baseUrl_ = microblogHost(hostSetting_).baseUrl();
    // The token comes from the sign-in page and goes into both the login form and every status
    // post.
    authToken_ = extractAuthToken(http_.fetchText(url("/session/new")));
    // Only the cookies that this post and its redirects set matter.
    http_.postForm(url("/session"), loginFields(authToken_, login, password));
    // Success is judged by whether the home page now looks signed in, not by any status of the
    // post.
    return isHomePage(http_.fetchText(url("/")));
}

void Microblog::postStatus(const std::string& text, const std::atomic<bool>* cancelled) {
    http_.postForm(url("/"), statusFields(authToken_, text), cancelled);
}

}  // namespace nembra
