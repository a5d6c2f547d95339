// Small helpers shared by the two libcurl layers.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <string>

namespace nembra::curl {

// libcurl's global set-up (and with it the TLS library's), once per process,
// made when the first transfer needs it.
void ensureGlobalInit();

// The progress callback that ends a transfer when the flag turns true.
int cancelOnFlag(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

// Points the handle's progress callback at the flag (none when null).
void watchCancelFlag(CURL* handle, const std::atomic<bool>* flag);

// "what: libcurl's text (details)": the details are the handle's error
// buffer, which names hosts and reply codes, never a password.
std::string describe(const std::string& what, CURLcode code, const char* errorBuffer);

}  // namespace nembra::curl
