// Incremental MD5, SHA-1 and SHA-256 (OpenSSL EVP). One object may make many
// digests one after the other (Restart), on the context it allocated once.
#pragma once
#include <cstddef>
#include <memory>
#include "core/ZOR_Object.h"
#include "core/ZOR_Types.h"

struct evp_md_ctx_st;
class ZOR_DigestText;

enum : uint32_t {
    ZOR_DIGEST_SHA256 = 0,
    ZOR_DIGEST_SHA1 = 1,
    ZOR_DIGEST_MD5 = 2,
};

constexpr uint32_t ZOR_DIGEST_MAX_LENGTH = 32;

class ZOR_Digest : public ZOR_Object {
public:
    explicit ZOR_Digest(uint32_t type);  // valid only for a known type
    ~ZOR_Digest() override;
    ZOR_Digest(const ZOR_Digest&) = delete;
    ZOR_Digest& operator=(const ZOR_Digest&) = delete;

    // Drops what was digested and starts a digest of type; 0 (and invalid)
    // for an unknown type.
    int Restart(uint32_t type);
    int Update(const void* data, size_t len);
    // Writes the digest into out (at least GetLength bytes); 0 when too small or finished.
    int Final(unsigned char* out, uint32_t size);
    // The digest as upper-case hex; 0 (out empty) when finished.
    int FinalHex(ZOR_DigestText* out);
    uint32_t GetLength() const { return GetLength(m_type); }

    static uint32_t GetLength(uint32_t type);  // 32, 20, 16, or 0 for an unknown type

private:
    struct CtxFree {
        void operator()(evp_md_ctx_st* ctx) const;
    };
    uint32_t m_type;
    std::unique_ptr<evp_md_ctx_st, CtxFree> m_ctx;
    bool m_done = false;
};
