#include "crypto/ZOR_Digest.h"
#include <openssl/evp.h>

void ZOR_Digest::CtxFree::operator()(evp_md_ctx_st* ctx) const { EVP_MD_CTX_free(ctx); }

namespace {
const EVP_MD* DigestOf(uint32_t type) {
    switch (type) {
    case ZOR_DIGEST_SHA256: return EVP_sha256();
    case ZOR_DIGEST_SHA1: return EVP_sha1();
    case ZOR_DIGEST_MD5: return EVP_md5();
    default: return nullptr;
    }
}
}  // namespace

ZOR_Digest::ZOR_Digest(uint32_t type) : m_type(type) {
    const EVP_MD* md = DigestOf(type);
    if (!md) return;
    m_ctx.reset(EVP_MD_CTX_new());
    if (!m_ctx || EVP_DigestInit_ex(m_ctx.get(), md, nullptr) != 1) return;
    m_valid = 1;
}

ZOR_Digest::~ZOR_Digest() = default;

uint32_t ZOR_Digest::GetLength(uint32_t type) {
    switch (type) {
    case ZOR_DIGEST_SHA256: return 32;
    case ZOR_DIGEST_SHA1: return 20;
    case ZOR_DIGEST_MD5: return 16;
    default: return 0;
    }
}

int ZOR_Digest::Update(const void* data, size_t len) {
    if (!m_valid || m_done || (!data && len)) return 0;
    if (len == 0) return 1;
    return EVP_DigestUpdate(m_ctx.get(), data, len) == 1 ? 1 : 0;
}

int ZOR_Digest::Final(unsigned char* out, uint32_t size) {
    if (!m_valid || m_done || !out || size < GetLength()) return 0;
    m_done = true;
    unsigned int len = 0;
    return EVP_DigestFinal_ex(m_ctx.get(), out, &len) == 1 && len == GetLength() ? 1 : 0;
}
