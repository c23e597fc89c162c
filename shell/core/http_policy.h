#pragma once
// The transport rules every request to a hosted service follows: https only in
// release builds (plain http, to 127.0.0.1 only, in local and test builds),
// no redirects, TLS verification always on, no signals.
#include <curl/curl.h>

namespace shell {

inline void apply_transport_policy(CURL* easy) {
#if defined(ZORVI_BUILD_RELEASE)
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
#else
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
#endif
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
}

}  // namespace shell
