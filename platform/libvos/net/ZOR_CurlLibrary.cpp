/*
 * Opens libcurl at run time and offers its functions as pointers. The first Get or GetLoadError
 * creates the single instance, which loads, binds and initialises the library; Get hands it out
 * only when all of that worked. The outcome is kept, so a failed load is not tried again.
 */
#include "net/ZOR_CurlLibrary.h"
#include <dlfcn.h>
#include <type_traits>

namespace {
constexpr const char* kLibraryName = "libcurl.so.4";
}  // namespace

ZOR_CurlLibrary::ZOR_CurlLibrary() { m_ready = Load(); }

bool ZOR_CurlLibrary::Load() {
    // RTLD_NOW makes unresolved symbols fail here and not in the middle of a transfer; RTLD_LOCAL
    // keeps the library's symbols out of later lookups by others.
    m_handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* why = dlerror();
        m_error = std::string("cannot load ") + kLibraryName + (why ? std::string(": ") + why : std::string());
        return false;
    }
    bool found = true;
    auto bind = [&](auto* fn, const char* name) {
        *fn = reinterpret_cast<std::remove_pointer_t<decltype(fn)>>(dlsym(m_handle, name));
        // Only the first missing name goes into the error.
        if (!*fn && found) {
            found = false;
            m_error = std::string(kLibraryName) + " lacks " + name;
        }
    };
    CURLcode (*global_init)(long flags) = nullptr;
    bind(&global_init, "curl_global_init");
    bind(&easy_init, "curl_easy_init");
    bind(&easy_setopt, "curl_easy_setopt");
    bind(&easy_perform, "curl_easy_perform");
    bind(&easy_cleanup, "curl_easy_cleanup");
    bind(&easy_strerror, "curl_easy_strerror");
    bind(&slist_append, "curl_slist_append");
    bind(&slist_free_all, "curl_slist_free_all");
    // This has to precede the call below, as global_init may be null.
    if (!found) return false;
    if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        m_error = std::string(kLibraryName) + " could not be initialised";
        return false;
    }
    return true;
}

const ZOR_CurlLibrary* ZOR_CurlLibrary::Get() {
    const ZOR_CurlLibrary& library = Instance();
    return library.m_ready ? &library : nullptr;
}

std::string ZOR_CurlLibrary::GetLoadError() { return Instance().m_error; }

const ZOR_CurlLibrary& ZOR_CurlLibrary::Instance() {
    // The language runs this initialisation once, even when several threads arrive together.
    static const ZOR_CurlLibrary library;
    return library;
}
