// Abstract page allocator: blocks are handed out and freed all at once.
#pragma once
#include "core/ZOR_Object.h"
#include "core/ZOR_Sync.h"
#include "core/ZOR_Types.h"

class ZOR_MemPool : public ZOR_Object {
public:
    ZOR_MemPool() { m_valid = m_ready.IsValid(); }

    virtual int Init() = 0;      // prepares the pool for use
    virtual int ClearAll() = 0;  // gives every block back
    virtual int Reset() = 0;     // empties the pool for reuse
    virtual void* AllocBuffer(uint32_t len) = 0;
    virtual int ReleaseBuffer(void* buf) = 0;
    virtual uint64_t GetAllocatedLength() = 0;

    // Set while the pool is ready for use.
    ZOR_Event* GetReady() { return &m_ready; }

protected:
    ZOR_Event m_ready{1, 0};
};
