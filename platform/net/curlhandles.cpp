#include "curlhandles.h"

#include <mutex>

namespace ostrel::net
{

void ensureCurlInitialised()
{
    // curl_global_init is not thread-safe on its own; the clean-up is left to
    // process exit because handles may live in static objects.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace ostrel::net
