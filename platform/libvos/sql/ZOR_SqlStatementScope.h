// Creates a numbered statement and deletes it when the scope ends.
#pragma once
#include "sql/ZOR_SqlInterface.h"

// The interface must outlive the scope, because the destructor calls it; copying is barred so that
// an id is deleted once.
class ZOR_SqlStatementScope {
public:
    explicit ZOR_SqlStatementScope(ZOR_SqlInterface* sql) : m_sql(sql) {
        // Resetting the id after a failed creation makes IsValid return 0 and the destructor skip
        // the deletion.
        if (m_sql && !m_sql->CreateSqlStatement(&m_id)) m_id = ZOR_INVALID_ID;
    }
    ~ZOR_SqlStatementScope() {
        if (m_sql && m_id != ZOR_INVALID_ID) m_sql->DeleteSqlStatement(m_id);
    }
    ZOR_SqlStatementScope(const ZOR_SqlStatementScope&) = delete;
    ZOR_SqlStatementScope& operator=(const ZOR_SqlStatementScope&) = delete;

    int IsValid() const { return m_id != ZOR_INVALID_ID; }
    uint32_t GetId() const { return m_id; }

private:
    ZOR_SqlInterface* m_sql;
    uint32_t m_id = ZOR_INVALID_ID;
};
