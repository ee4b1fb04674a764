// libcurl, loaded the first time it is needed: a process that never sends
// mail does not map it, nor the many libraries that it brings along.
#pragma once
#include <curl/curl.h>
#include <string>

class ZOR_CurlLibrary {
public:
    // The library, loaded and initialised once; NULL when it cannot be
    // (GetLoadError tells why).
    static const ZOR_CurlLibrary* Get();
    static std::string GetLoadError();

    CURL* (*easy_init)() = nullptr;
    CURLcode (*easy_setopt)(CURL* curl, CURLoption option, ...) = nullptr;
    CURLcode (*easy_perform)(CURL* curl) = nullptr;
    void (*easy_cleanup)(CURL* curl) = nullptr;
    const char* (*easy_strerror)(CURLcode code) = nullptr;
    curl_slist* (*slist_append)(curl_slist* list, const char* text) = nullptr;
    void (*slist_free_all)(curl_slist* list) = nullptr;

private:
    ZOR_CurlLibrary();
    static const ZOR_CurlLibrary& Instance();
    bool Load();

    void* m_handle = nullptr;  // kept for the life of the process
    bool m_ready = false;
    std::string m_error;
};
