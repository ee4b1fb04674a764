/*
 * Feeds bytes into an OpenSSL digest context and hands out the result as raw bytes or hex. Restart
 * arms the object, Update calls add data, and one Final or FinalHex ends the digest; after that
 * further calls give 0 until Restart is called again. m_valid and m_done carry this state between
 * the methods.
 */
#include "crypto/ZOR_Digest.h"
#include <openssl/evp.h>
#include <iterator>
#include "crypto/ZOR_DigestText.h"

void ZOR_Digest::CtxFree::operator()(evp_md_ctx_st* ctx) const { EVP_MD_CTX_free(ctx); }

namespace {

// The digests are fetched once: OpenSSL looks a digest up under a process-wide
// lock at every start by EVP_sha256() and the like, which many threads
// digesting small files contend for.
const EVP_MD* DigestOf(uint32_t type) {
    static EVP_MD* const kFetched[] = {EVP_MD_fetch(nullptr, "SHA256", nullptr), EVP_MD_fetch(nullptr, "SHA1", nullptr),
                                       EVP_MD_fetch(nullptr, "MD5", nullptr)};
    // kFetched is indexed by the type itself, so its order has to match the enum.
    static_assert(ZOR_DIGEST_SHA256 == 0 && ZOR_DIGEST_SHA1 == 1 && ZOR_DIGEST_MD5 == 2);
    return type < std::size(kFetched) ? kFetched[type] : nullptr;
}

}  // namespace

ZOR_Digest::ZOR_Digest(uint32_t type) : m_type(type) { Restart(type); }

ZOR_Digest::~ZOR_Digest() = default;

uint32_t ZOR_Digest::GetLength(uint32_t type) {
    switch (type) {
    case ZOR_DIGEST_SHA256: return 32;
    case ZOR_DIGEST_SHA1: return 20;
    case ZOR_DIGEST_MD5: return 16;
    default: return 0;
    }
}

int ZOR_Digest::Restart(uint32_t type) {
    m_type = type;
    m_done = false;
    m_valid = 0;
    const EVP_MD* md = DigestOf(type);
    if (!md) return 0;
    // The context is made on first use and kept; the init below discards an unfinished digest in
    // it.
    if (!m_ctx) m_ctx.reset(EVP_MD_CTX_new());
    if (!m_ctx || EVP_DigestInit_ex2(m_ctx.get(), md, nullptr) != 1) return 0;
    m_valid = 1;
    return 1;
}

int ZOR_Digest::Update(const void* data, size_t len) {
    if (!m_valid || m_done || (!data && len)) return 0;
    if (len == 0) return 1;
    return EVP_DigestUpdate(m_ctx.get(), data, len) == 1 ? 1 : 0;
}

int ZOR_Digest::Final(unsigned char* out, uint32_t size) {
    if (!m_valid || m_done || !out || size < GetLength()) return 0;
    // Set before the OpenSSL call, so even a failed finish cannot be repeated without Restart.
    m_done = true;
    unsigned int len = 0;
    return EVP_DigestFinal_ex(m_ctx.get(), out, &len) == 1 && len == GetLength() ? 1 : 0;
}

int ZOR_Digest::FinalHex(ZOR_DigestText* out) {
    static const char kHex[] = "0123456789ABCDEF";
    unsigned char raw[ZOR_DIGEST_MAX_LENGTH];
    const uint32_t len = GetLength();
    char* hex = nullptr;
    // Final has to succeed before the text is sized; SHA-256 needs 64 characters, exactly the
    // capacity.
    if (!out || !Final(raw, sizeof raw) || !(hex = out->overwrite(size_t{len} * 2))) {
        if (out) out->clear();
        return 0;
    }
    for (uint32_t i = 0; i < len; ++i) {
        // High half first: the byte 0x3F becomes "3F".
        hex[2 * i] = kHex[raw[i] >> 4];
        hex[2 * i + 1] = kHex[raw[i] & 0xF];
    }
    return 1;
}
