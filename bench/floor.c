/* The least program that makes pelkor's request: it opens Debian's libcurl
 * as pelkor does (dlopen, nothing linked), makes the same POST with the same
 * header fields, body and bearer token, verifies the server as pelkor does,
 * and checks nothing else.  The benchmark's yardstick, not part of pelkor.
 *
 *   floor URL TOKEN TITLE PRIORITY MESSAGE CAFILE CAPATH
 *
 * An empty CAFILE or CAPATH names none (not libcurl's built-in one).  Exit
 * status 0 for an answer 200 to 299, 1 otherwise. */
#include <curl/curl.h>
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

static size_t discard(char *data, size_t size, size_t count, void *user) {
  (void)data;
  (void)user;
  return size * count;
}

int main(int argc, char **argv) {
  if (argc != 8) {
    fputs("usage: floor URL TOKEN TITLE PRIORITY MESSAGE CAFILE CAPATH\n", stderr);
    return 2;
  }
  void *curl = dlopen("libcurl.so.4", RTLD_LAZY | RTLD_LOCAL);
  if (curl == NULL) return 1;
  CURL *(*easy_init)(void) = (CURL * (*)(void)) dlsym(curl, "curl_easy_init");
  CURLcode (*setopt)(CURL *, CURLoption, ...) = (CURLcode(*)(CURL *, CURLoption, ...))dlsym(curl, "curl_easy_setopt");
  CURLcode (*getinfo)(CURL *, CURLINFO, ...) = (CURLcode(*)(CURL *, CURLINFO, ...))dlsym(curl, "curl_easy_getinfo");
  CURLcode (*perform)(CURL *) = (CURLcode(*)(CURL *))dlsym(curl, "curl_easy_perform");
  struct curl_slist *(*append)(struct curl_slist *, const char *) =
      (struct curl_slist * (*)(struct curl_slist *, const char *)) dlsym(curl, "curl_slist_append");
  if (!easy_init || !setopt || !getinfo || !perform || !append) return 1;

  char title[1024], priority[64];
  snprintf(title, sizeof title, "X-Title: %s", argv[3]);
  snprintf(priority, sizeof priority, "X-Priority: %s", argv[4]);
  struct curl_slist *headers = append(NULL, "Content-Type: text/plain; charset=utf-8");
  headers = append(headers, title);
  headers = append(headers, priority);
  headers = append(headers, "Expect:");

  CURL *handle = easy_init();
  if (handle == NULL || headers == NULL) return 1;
  setopt(handle, CURLOPT_URL, argv[1]);
  setopt(handle, CURLOPT_HTTPAUTH, (unsigned long)CURLAUTH_BEARER);
  setopt(handle, CURLOPT_XOAUTH2_BEARER, argv[2]);
  setopt(handle, CURLOPT_HTTPHEADER, headers);
  setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)strlen(argv[5]));
  setopt(handle, CURLOPT_POSTFIELDS, argv[5]);
  setopt(handle, CURLOPT_CAINFO, argv[6][0] != '\0' ? argv[6] : NULL);
  setopt(handle, CURLOPT_CAPATH, argv[7][0] != '\0' ? argv[7] : NULL);
  setopt(handle, CURLOPT_WRITEFUNCTION, discard);
  long status = 0;
  if (perform(handle) != CURLE_OK || getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return 1;
  return status >= 200 && status <= 299 ? 0 : 1;
}
