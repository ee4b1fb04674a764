// Owner of one ODBC handle (environment, connection or statement).
#pragma once
#include <sql.h>
#include <sqlext.h>
#include <string>
#include <utility>

// Allocates one ODBC handle in its constructor and frees it in its destructor, with the handle
// type kept beside it because both freeing and reading diagnostics need it. Moving passes the
// handle on and leaves the source null, so a handle is freed once. A failed allocation leaves the
// object null, which callers test through operator bool.
class ZOR_SqlHandle {
public:
    ZOR_SqlHandle() = default;
    ZOR_SqlHandle(SQLSMALLINT type, SQLHANDLE parent) : m_type(type) {
        if (!SQL_SUCCEEDED(SQLAllocHandle(type, parent, &m_handle))) m_handle = SQL_NULL_HANDLE;
    }
    ~ZOR_SqlHandle() { Free(); }
    ZOR_SqlHandle(const ZOR_SqlHandle&) = delete;
    ZOR_SqlHandle& operator=(const ZOR_SqlHandle&) = delete;
    ZOR_SqlHandle(ZOR_SqlHandle&& other) noexcept
        : m_type(other.m_type), m_handle(std::exchange(other.m_handle, SQLHANDLE(nullptr))) {}
    ZOR_SqlHandle& operator=(ZOR_SqlHandle&& other) noexcept {
        if (this != &other) {
            // The old handle goes first, while m_type still describes it; the two handles may be
            // of different types.
            Free();
            m_type = other.m_type;
            // With a null handle left behind, the destructor of other frees nothing.
            m_handle = std::exchange(other.m_handle, SQLHANDLE(nullptr));
        }
        return *this;
    }

    SQLHANDLE Get() const { return m_handle; }
    SQLSMALLINT GetType() const { return m_type; }
    explicit operator bool() const { return m_handle != SQL_NULL_HANDLE; }

    // "[SQLSTATE] text" of every diagnostic record, joined by "; ".
    std::string GetDiagnostics() const {
        std::string all;
        if (!m_handle) return all;
        // ODBC numbers the records from 1, and the call stops succeeding after the last one, which
        // ends the loop.
        for (SQLSMALLINT rec = 1;; ++rec) {
            SQLCHAR state[6] = {0};
            SQLCHAR text[1024] = {0};
            SQLINTEGER native = 0;
            SQLSMALLINT len = 0;
            SQLRETURN rc = SQLGetDiagRec(m_type, m_handle, rec, state, &native, text, sizeof(text), &len);
            // A message longer than text arrives cut and ends with SQL_SUCCESS_WITH_INFO, which
            // counts as success here.
            if (!SQL_SUCCEEDED(rc)) break;
            if (!all.empty()) all += "; ";
            all += "[";
            all += reinterpret_cast<const char*>(state);
            all += "] ";
            all += reinterpret_cast<const char*>(text);
        }
        return all;
    }

    // SQLSTATE and native error of the first diagnostic record.
    std::string GetFirstState(SQLINTEGER* native = nullptr) const {
        SQLCHAR state[6] = {0};
        // Only the state and the native code are wanted, so the message may be cut to this small
        // buffer.
        SQLCHAR text[8] = {0};
        SQLINTEGER code = 0;
        SQLSMALLINT len = 0;
        if (!m_handle || !SQL_SUCCEEDED(SQLGetDiagRec(m_type, m_handle, 1, state, &code, text, sizeof(text), &len)))
            return std::string();
        if (native) *native = code;
        return std::string(reinterpret_cast<const char*>(state));
    }

private:
    void Free() {
        if (m_handle) SQLFreeHandle(m_type, m_handle);
        m_handle = SQL_NULL_HANDLE;
    }

    SQLSMALLINT m_type = SQL_HANDLE_ENV;
    SQLHANDLE m_handle = SQL_NULL_HANDLE;
};
