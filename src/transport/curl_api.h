// The libcurl entry points in use, resolved once from libcurl.so.4 by
// loadCurl.  The curl headers supply types and constants only.
#pragma once

#include <curl/curl.h>

#include "transport/curl_library.h"

namespace transport {

struct CurlApi {
  CURLcode (*globalInit)(long flags);
  CURL* (*easyInit)();
  CURLcode (*easySetopt)(CURL* handle, CURLoption option, ...);
  CURLcode (*easyGetinfo)(CURL* handle, CURLINFO info, ...);
  CURLcode (*easyPerform)(CURL* handle);
  void (*easyCleanup)(CURL* handle);
  const char* (*easyStrerror)(CURLcode code);
  curl_slist* (*slistAppend)(curl_slist* list, const char* text);
  void (*slistFreeAll)(curl_slist* list);
};

}  // namespace transport
