// Opens a transaction and rolls it back when the scope ends uncommitted.
#pragma once
#include "sql/ZOR_SqlInterface.h"

class ZOR_SqlTransactionScope {
public:
    explicit ZOR_SqlTransactionScope(ZOR_SqlInterface* sql) : m_sql(sql) {
        m_open = m_sql && m_sql->BeginTransaction();
    }
    ~ZOR_SqlTransactionScope() {
        if (m_open) m_sql->RollbackTransaction();
    }
    ZOR_SqlTransactionScope(const ZOR_SqlTransactionScope&) = delete;
    ZOR_SqlTransactionScope& operator=(const ZOR_SqlTransactionScope&) = delete;

    int IsOpen() const { return m_open; }
    // 1 when committed; 0 when the commit failed (nothing of it stays).
    int Commit() {
        if (!m_open) return 0;
        m_open = 0;
        return m_sql->CommitTransaction();
    }

private:
    ZOR_SqlInterface* m_sql;
    int m_open = 0;
};
