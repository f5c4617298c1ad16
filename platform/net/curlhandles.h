#pragma once

#include <curl/curl.h>
#include <memory>

namespace ostrel::net
{

// RAII owners of libcurl's handles. Every handle we make is held by one of
// these from the moment it exists.
struct CurlEasyDeleter {
    void operator()(CURL *handle) const noexcept { curl_easy_cleanup(handle); }
};
struct CurlMultiDeleter {
    void operator()(CURLM *handle) const noexcept { curl_multi_cleanup(handle); }
};
struct CurlShareDeleter {
    void operator()(CURLSH *handle) const noexcept { curl_share_cleanup(handle); }
};
struct CurlSlistDeleter {
    void operator()(curl_slist *list) const noexcept { curl_slist_free_all(list); }
};

using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;
using CurlShare = std::unique_ptr<CURLSH, CurlShareDeleter>;
using CurlSlist = std::unique_ptr<curl_slist, CurlSlistDeleter>;

// libcurl's process-wide set-up, done once before the first handle is made.
// Safe from any thread.
void ensureCurlInitialised();

} // namespace ostrel::net
