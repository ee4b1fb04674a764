/*
 * Keeps an amount in use under a limit with compare-and-swap loops, so threads can share it
 * without a lock.
 */
#include "command/ZOR_FrameBudget.h"

int ZOR_FrameBudget::Take(uint64_t size) {
    uint64_t used = m_inUse.load();
    for (;;) {
        if (size > m_limit.load() || used > m_limit.load() - size) return 0;
        if (m_inUse.compare_exchange_weak(used, used + size)) return 1;
    }
}

void ZOR_FrameBudget::Give(uint64_t size) {
    uint64_t used = m_inUse.load();
    // Giving back more than is in use ends at 0 instead of wrapping.
    while (!m_inUse.compare_exchange_weak(used, used >= size ? used - size : 0)) {
    }
}
