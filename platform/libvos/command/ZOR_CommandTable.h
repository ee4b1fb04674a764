// Command names to handlers: 256 buckets chosen by the 8-bit sum of a name's
// bytes, each a list searched from its head. The first entry of a name wins.
#pragma once
#include <cstring>
#include <memory>
#include "core/ZOR_List.h"

class ZOR_Client;
class ZOR_Message;

template <class Owner>
class ZOR_CommandTable : public ZOR_Object {
public:
    using Handler = int (Owner::*)(ZOR_Client*, ZOR_Message*, ZOR_Message*);
    static constexpr uint32_t kBuckets = 256;

    ZOR_CommandTable() { m_valid = 1; }
    ~ZOR_CommandTable() override = default;
    ZOR_CommandTable(const ZOR_CommandTable&) = delete;
    ZOR_CommandTable& operator=(const ZOR_CommandTable&) = delete;

    static uint32_t Bucket(const char* name) {
        uint8_t sum = 0;
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) sum = uint8_t(sum + *p);
        return sum;
    }

    int Add(const char* name, Handler handler) {
        if (!name || !handler) return 0;
        auto& bucket = m_buckets[Bucket(name)];
        if (!bucket) {
            bucket = std::make_unique<ZOR_List<Handler>>(ZOR_INVALID_ID);
            ++m_bucketsInUse;
        }
        return bucket->AddItemToTail(handler, name);
    }

    // NULL when no entry has exactly that name.
    Handler Find(const char* name) const {
        if (!name) return nullptr;
        const auto& bucket = m_buckets[Bucket(name)];
        if (!bucket) return nullptr;
        for (auto* it = bucket->head; it; it = it->next) {
            const char* key = it->GetKey();
            if (!key || key[0] != name[0]) continue;
            if (std::strcmp(key, name) == 0) return it->item;
        }
        return nullptr;
    }

    uint32_t GetBucketsInUse() const { return m_bucketsInUse; }

private:
    std::unique_ptr<ZOR_List<Handler>> m_buckets[kBuckets];
    uint32_t m_bucketsInUse = 0;
};
