// One ODBC statement with the storage of its bound parameters and the
// bindings of its result columns.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include "sql/ZOR_SqlHandle.h"

struct tagZOR_SQL_TIMESTAMP;

// Return values are 1 for success and 0 for failure; without a statement handle the operations
// return 0 and do not reach the driver.
class ZOR_SqlStatement {
public:
    explicit ZOR_SqlStatement(SQLHDBC dbc);
    // A copy would leave the driver with addresses inside the maps of the other object.
    ZOR_SqlStatement(const ZOR_SqlStatement&) = delete;
    ZOR_SqlStatement& operator=(const ZOR_SqlStatement&) = delete;

    int IsReady() const { return bool(m_stmt); }

    int ExecuteDirect(const char* text);
    int Prepare(const char* text);
    int ExecutePrepared();
    int CloseCursor();

    int BindText(uint32_t index, const char* text);
    int BindUInt32(uint32_t index, uint32_t value);
    int BindUInt64(uint32_t index, uint64_t value);
    int ResetParameters();

    int BindColumn(uint32_t column, uint32_t* out);
    int BindColumn(uint32_t column, uint64_t* out);
    int BindColumn(uint32_t column, tagZOR_SQL_TIMESTAMP* out);
    int BindColumn(uint32_t column, char* buf, uint32_t size);

    // 1 on success with *gotRow set; 0 when the fetch failed.
    int Fetch(int* gotRow);

    std::string GetDiagnostics() const { return m_stmt.GetDiagnostics(); }
    std::string GetFirstState(SQLINTEGER* native = nullptr) const { return m_stmt.GetFirstState(native); }

private:
    // Storage the driver reads at execution, not at binding, so it has to stay in place until the
    // parameter is rebound or reset.
    struct Param {
        std::string text;
        uint64_t number = 0;
        // Byte length of a text, SQL_NULL_DATA for NULL, 0 for a number.
        SQLLEN indicator = 0;
    };
    struct Column {
        SQLSMALLINT cType = SQL_C_CHAR;
        // Owned by the caller; written by the driver and by Fetch.
        void* buffer = nullptr;
        SQLLEN size = 0;
        // Set by the driver on a fetch: a length or SQL_NULL_DATA.
        SQLLEN indicator = 0;
    };

    Param* ParamAt(uint32_t index);
    int BindNumber(uint32_t index, uint64_t value, SQLSMALLINT cType, SQLSMALLINT sqlType);
    int BindColumnBuffer(uint32_t column, SQLSMALLINT cType, void* buffer, SQLLEN size);
    void ClearNullColumns();

    ZOR_SqlHandle m_stmt;
    std::map<uint32_t, Param> m_params;  // nodes stay put while bound
    std::map<uint32_t, Column> m_columns;
    // Set by a successful Prepare, cleared by ExecuteDirect.
    bool m_prepared = false;
};
