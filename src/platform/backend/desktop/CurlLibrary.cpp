// libcurl, loaded when the game first needs it rather than at start-up. libcurl and the chain
// of libraries it needs (TLS, Kerberos, LDAP, SSH, IDN, ...) are more than half of what the
// dynamic loader maps and relocates before the first frame, and a run that never uploads never
// needs them. The functions the HTTP client calls are defined here with libcurl's own
// signatures and forward to the library opened with dlopen at the first call. When it cannot be
// opened, the calls fail the way libcurl's do when it cannot get going (null handles, error
// codes), so the client reports its requests as failed and the game goes on.

#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>
#include <mutex>

#include <dlfcn.h>

namespace {

struct Curl {
    bool loaded = false;
    CURLcode (*global_init)(long) = nullptr;
    void (*global_cleanup)() = nullptr;
    CURL* (*easy_init)() = nullptr;
    void (*easy_cleanup)(CURL*) = nullptr;
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
    const char* (*easy_strerror)(CURLcode) = nullptr;
    char* (*easy_escape)(CURL*, const char*, int) = nullptr;
    void (*free_)(void*) = nullptr;
    CURLM* (*multi_init)() = nullptr;
    CURLMcode (*multi_cleanup)(CURLM*) = nullptr;
    CURLMcode (*multi_add_handle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multi_perform)(CURLM*, int*) = nullptr;
    CURLMcode (*multi_poll)(CURLM*, struct curl_waitfd*, unsigned int, int, int*) = nullptr;
    CURLMsg* (*multi_info_read)(CURLM*, int*) = nullptr;
    struct curl_slist* (*slist_append)(struct curl_slist*, const char*) = nullptr;
    void (*slist_free_all)(struct curl_slist*) = nullptr;
    CURLU* (*url)() = nullptr;
    void (*url_cleanup)(CURLU*) = nullptr;
    CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int) = nullptr;
    CURLUcode (*url_get)(CURLU*, CURLUPart, char**, unsigned int) = nullptr;
};

template <class F>
bool bind(void* lib, const char* name, F& f) {
    f = reinterpret_cast<F>(dlsym(lib, name));
    return f != nullptr;
}

const Curl& curl() {
    static Curl c;
    static std::once_flag once;
    std::call_once(once, [] {
        void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return;
        Curl l;
        const bool ok =
            bind(lib, "curl_global_init", l.global_init) &&
            bind(lib, "curl_global_cleanup", l.global_cleanup) && bind(lib, "curl_easy_init", l.easy_init) &&
            bind(lib, "curl_easy_cleanup", l.easy_cleanup) && bind(lib, "curl_easy_setopt", l.easy_setopt) &&
            bind(lib, "curl_easy_getinfo", l.easy_getinfo) &&
            bind(lib, "curl_easy_strerror", l.easy_strerror) &&
            bind(lib, "curl_easy_escape", l.easy_escape) && bind(lib, "curl_free", l.free_) &&
            bind(lib, "curl_multi_init", l.multi_init) && bind(lib, "curl_multi_cleanup", l.multi_cleanup) &&
            bind(lib, "curl_multi_add_handle", l.multi_add_handle) &&
            bind(lib, "curl_multi_remove_handle", l.multi_remove_handle) &&
            bind(lib, "curl_multi_perform", l.multi_perform) && bind(lib, "curl_multi_poll", l.multi_poll) &&
            bind(lib, "curl_multi_info_read", l.multi_info_read) &&
            bind(lib, "curl_slist_append", l.slist_append) &&
            bind(lib, "curl_slist_free_all", l.slist_free_all) && bind(lib, "curl_url", l.url) &&
            bind(lib, "curl_url_cleanup", l.url_cleanup) && bind(lib, "curl_url_set", l.url_set) &&
            bind(lib, "curl_url_get", l.url_get);
        if (!ok) return; // a libcurl without these is not one we can use; it stays open, unused
        l.loaded = true;
        c = l;
    });
    return c;
}

} // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
    return curl().loaded ? curl().global_init(flags) : CURLE_FAILED_INIT;
}
void curl_global_cleanup(void) {
    if (curl().loaded) curl().global_cleanup();
}
CURL* curl_easy_init(void) {
    return curl().loaded ? curl().easy_init() : nullptr;
}
void curl_easy_cleanup(CURL* h) {
    if (curl().loaded) curl().easy_cleanup(h);
}
// One argument follows the option; its type is given by the option's range, as in libcurl.
CURLcode curl_easy_setopt(CURL* h, CURLoption option, ...) {
    if (!curl().loaded) return CURLE_FAILED_INIT;
    va_list ap;
    va_start(ap, option);
    CURLcode rc;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        rc = curl().easy_setopt(h, option, va_arg(ap, long));
    } else if (option < CURLOPTTYPE_OFF_T) {
        rc = curl().easy_setopt(h, option, va_arg(ap, void*)); // data and function pointers
    } else if (option < CURLOPTTYPE_BLOB) {
        rc = curl().easy_setopt(h, option, va_arg(ap, curl_off_t));
    } else {
        rc = curl().easy_setopt(h, option, va_arg(ap, void*));
    }
    va_end(ap);
    return rc;
}
// Every info is written through one pointer.
CURLcode curl_easy_getinfo(CURL* h, CURLINFO info, ...) {
    if (!curl().loaded) return CURLE_FAILED_INIT;
    va_list ap;
    va_start(ap, info);
    void* out = va_arg(ap, void*);
    va_end(ap);
    return curl().easy_getinfo(h, info, out);
}
const char* curl_easy_strerror(CURLcode code) {
    return curl().loaded ? curl().easy_strerror(code) : "libcurl could not be loaded";
}
char* curl_easy_escape(CURL* h, const char* s, int length) {
    return curl().loaded ? curl().easy_escape(h, s, length) : nullptr;
}
void curl_free(void* p) {
    if (curl().loaded) curl().free_(p);
}
CURLM* curl_multi_init(void) {
    return curl().loaded ? curl().multi_init() : nullptr;
}
CURLMcode curl_multi_cleanup(CURLM* m) {
    return curl().loaded ? curl().multi_cleanup(m) : CURLM_BAD_HANDLE;
}
CURLMcode curl_multi_add_handle(CURLM* m, CURL* h) {
    return curl().loaded ? curl().multi_add_handle(m, h) : CURLM_BAD_HANDLE;
}
CURLMcode curl_multi_remove_handle(CURLM* m, CURL* h) {
    return curl().loaded ? curl().multi_remove_handle(m, h) : CURLM_BAD_HANDLE;
}
CURLMcode curl_multi_perform(CURLM* m, int* running) {
    return curl().loaded ? curl().multi_perform(m, running) : CURLM_BAD_HANDLE;
}
CURLMcode curl_multi_poll(CURLM* m, struct curl_waitfd* extra, unsigned int n, int timeoutMs, int* numfds) {
    return curl().loaded ? curl().multi_poll(m, extra, n, timeoutMs, numfds) : CURLM_BAD_HANDLE;
}
CURLMsg* curl_multi_info_read(CURLM* m, int* left) {
    if (!curl().loaded) {
        if (left) *left = 0;
        return nullptr;
    }
    return curl().multi_info_read(m, left);
}
struct curl_slist* curl_slist_append(struct curl_slist* list, const char* s) {
    return curl().loaded ? curl().slist_append(list, s) : nullptr;
}
void curl_slist_free_all(struct curl_slist* list) {
    if (curl().loaded) curl().slist_free_all(list);
}
CURLU* curl_url(void) {
    return curl().loaded ? curl().url() : nullptr;
}
void curl_url_cleanup(CURLU* u) {
    if (curl().loaded) curl().url_cleanup(u);
}
CURLUcode curl_url_set(CURLU* u, CURLUPart part, const char* content, unsigned int flags) {
    return curl().loaded ? curl().url_set(u, part, content, flags) : CURLUE_OUT_OF_MEMORY;
}
CURLUcode curl_url_get(CURLU* u, CURLUPart part, char** out, unsigned int flags) {
    return curl().loaded ? curl().url_get(u, part, out, flags) : CURLUE_OUT_OF_MEMORY;
}

} // extern "C"
