/*
 * Turns error codes, dates, paths, file contents and product types into text, and some of that
 * text back into values. The digest and product tables are indexed by position, by digest kind and
 * by product type less 200, so their row order is fixed by the type numbers. File digests share
 * one path: the arguments are checked and the output cleared, a block buffer is obtained, then the
 * file is read block by block, digested and written as hex. The variants differ in where that
 * buffer lives: freed after the call, or kept for the thread. Text results go into the caller's
 * buffer or come back as pointers to constant strings.
 */
#include "base/libixo.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include "core/ZOR_Report.h"
#include "core/ZOR_Sync.h"
#include "crypto/ZOR_Digest.h"
#include "os/ZOR_File.h"
#include "os/ZOR_Path.h"
#include "text/ZOR_ShownName.h"
#include "text/ZOR_Token.h"

namespace {

// ---- small helpers

int CopyText(const char* text, char* buf, uint32_t size) {
    if (!buf || size == 0) return 0;
    // snprintf cuts text that is too long and still terminates it, so a shortened copy also counts
    // as success.
    snprintf(buf, size, "%s", text);
    return 1;
}

// Refuses a short buffer instead of cutting the text, since part of a digest is useless: 32 bytes
// need 65 characters with the NUL. Nothing is written on refusal.
int HexOf(const unsigned char* bytes, uint32_t len, char* out, uint32_t size) {
    if (!out || size < len * 2 + 1) return 0;
    static const char kHex[] = "0123456789ABCDEF";
    for (uint32_t i = 0; i < len; ++i) {
        // The high half of the byte comes first, so 0xA7 becomes "A7".
        out[2 * i] = kHex[bytes[i] >> 4];
        out[2 * i + 1] = kHex[bytes[i] & 0x0F];
    }
    out[2 * len] = '\0';
    return 1;
}

// Last component of a "/" path.
const char* BaseName(const char* path) {
    const char* slash = strrchr(path, '/');
    // The result points into path and lives only as long as it does. A path ending in "/" gives an
    // empty string.
    return slash ? slash + 1 : path;
}

// ---- error texts

struct ErrorText {
    uint32_t code;
    const char* text;
};

// The codes have gaps (124 and 129, for example), so this table is searched by code and not
// indexed. Row order does not matter here.
constexpr ErrorText kErrorTexts[] = {
    {101, "Error Accessing Source File"},
    {102, "Error Reading Source File"},
    {103, "Error Accessing Destination File"},
    {104, "Error Writing Destination File"},
    {105, "Error Reading Destination File"},
    {106, "Disk Full"},
    {107, "Path Not Found"},
    {108, "Device Does Not Exist"},
    {109, "Access Denied"},
    {110, "Network Error"},
    {111, "File In Use"},
    {112, "Invalid File Name"},
    {113, "File Not Found"},
    {114, "File Name is Too Long"},
    {115, "Error Executing Command"},
    {116, "Directory Parsing Aborted"},
    {117, "Invalid Directory Name"},
    {118, "Device is Not Ready"},
    {119, "Invalid Parameter"},
    {120, "Operation Canceled"},
    {121, "Operation Aborted"},
    {122, "File Scanning Error"},
    {123, "Directory Parsing Canceled"},
    {125, "Directory Name is Too Long"},
    {126, "Error Accessing File"},
    {127, "Directory is Not Empty"},
    {128, "File Already Exists"},
    {130, "Too Many Errors"},
    {131, "Too Many Consecutive Errors"},
    {132, "Read-Only File System"},
    {133, "End Of File"},
    {134, "No More Files"},
    {135, "Too Many Nested Folders"},
    {136, "Recursive Directory Detected"},
    {137, "Error Allocating Memory Buffer"},
    {145, "Cannot Create PDH Object"},
    {148, "Directory Changed While Read"},
};

// ---- digest tables

struct SignatureKind {
    // Size of the raw digest in bytes; its hex text takes twice that plus the NUL.
    uint32_t length;
    const char* sname;
    const char* name;
};

// A row's position is its ZOR_SIGNATURE_* value: 0 is SHA256, 1 is SHA1, 2 is MD5. Reordering the
// rows would make every lookup by type return another kind's data.
constexpr SignatureKind kSignatures[] = {
    {32, "SHA256", "SHA256 Signature"},
    {20, "SHA1", "SHA1 Signature"},
    {16, "MD5", "MD5 Signature"},
};
constexpr uint32_t kSignatureCount = sizeof kSignatures / sizeof kSignatures[0];

// ---- product table

struct ProductRow {
    const char* name;
    const char* sname;
    const char* familyName;
    const char* family;
    const char* ffamily;
    const char* exeName;
};

// Type number of the first row below. Row i belongs to type 200 + i, and the control port is
// derived from the same offset, so new products go at the end.
constexpr ZOR_PRODUCT_TYPE kFirstProduct = 200;
constexpr ProductRow kProducts[] = {
    {"Korvell Server", "korvellsrv", "Korvell", "korvelld", "korvell", "korvelld.exe"},
    {"Korvell Network", "korvellnet", "Korvell", "korvelld", "korvell", nullptr},
    {"Brisol Server", "brisolsrv", "Brisol", "brisln", "brisol", "brislsrv.exe"},
    {"Brisol Network", "brisolnet", "Brisol", "brisln", "brisol", "brislnet.exe"},
    {"Tamrin Server", "tamrinsrv", "Tamrin", "tamrn", "tamrin", "tamrns.exe"},
    {"Tamrin Network", "tamrinnet", "Tamrin", "tamrn", "tamrin", "tamrnn.exe"},
    {"Ostrel Server", "ostrelsrv", "Ostrel", "ostrl", "ostrel", "ostrl.exe"},
    {"Ostrel Network", "ostrelnet", "Ostrel", "ostrl", "ostrel", "ostrln.exe"},
};
constexpr uint32_t kProductCount = sizeof kProducts / sizeof kProducts[0];
constexpr const char* kInvalid = "INV";

const ProductRow* ProductOf(ZOR_PRODUCT_TYPE type) {
    // The lower bound is tested first so that the subtraction cannot wrap below zero. With eight
    // rows, 207 is the last type found and 208 gives nullptr.
    if (type < kFirstProduct || type - kFirstProduct >= kProductCount) return nullptr;
    return &kProducts[type - kFirstProduct];
}

// Shared by the identity getters, which pass the column as a pointer to member. A known product
// with an empty cell, such as the executable name of type 201, gives "INV" just as an unknown type
// does.
const char* ProductText(ZOR_PRODUCT_TYPE type, const char* ProductRow::*column) {
    const ProductRow* row = ProductOf(type);
    if (!row || !(row->*column)) return kInvalid;
    return row->*column;
}

// ---- file digests

constexpr uint32_t kBlockSize = 512000;

// Digests an open regular file through buf (kBlockSize bytes).
int DigestFile(ZOR_SIGNATURE_TYPE type, const char* path, uint32_t waitMs, ZOR_Event* cancel, uint32_t* err, char* out,
               uint32_t size, unsigned char* buf) {
    const char* sname = ZOR_GetSignatureSName(type);
    ZOR_File file;
    uint32_t code = 0;
    if (!file.Open(path, ZOR_FILE_READ | ZOR_FILE_REGULAR, &code)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable to open file - %s", ZOR_ShownName(path).c_str());
        *err = ZOR_ERR_OPEN_FILE;
        return 0;
    }
    // The size is taken once and sets how much is read; data appended later is not part of the
    // digest.
    uint64_t remaining = 0;
    if (!file.GetFileSize(&remaining, &code)) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable to access file - %s", ZOR_ShownName(path).c_str());
        *err = ZOR_ERR_FILE_SIZE;
        return 0;
    }
    // An empty file is reported as an error with its own code, although a digest of no bytes could
    // be computed.
    if (remaining == 0) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable calculate %s for zero-length file - %s", sname,
                   ZOR_ShownName(path).c_str());
        *err = ZOR_ERR_ZERO_LENGTH;
        return 0;
    }
    ZOR_Digest digest(type);
    if (!digest.IsValid()) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot create %s context", sname);
        *err = ZOR_ERR_ALLOC;
        return 0;
    }
    while (remaining > 0) {
        // The last block is usually shorter: a file of 1,200,000 bytes is asked for as 512,000,
        // 512,000 and 176,000.
        uint32_t want = remaining < kBlockSize ? static_cast<uint32_t>(remaining) : kBlockSize;
        uint32_t done = 0;
        // A file that shrank while being read ends early: that is a read error, not a digest.
        if (!file.Read(buf, want, &done, &code) || done == 0) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "Unable to read file - %s", ZOR_ShownName(path).c_str());
            *err = ZOR_ERR_READ_FILE;
            return 0;
        }
        digest.Update(buf, done);
        // Counts down by what was really read, so a short read just leads to another pass for the
        // rest.
        remaining -= done;
        // The wait doubles as a pause between blocks, so a larger waitMs slows the reading when an
        // event is given. It also follows the last block, so a cancel at that point still discards
        // the finished work.
        if (cancel && cancel->Wait(waitMs) == ZOR_WAIT_OBJECT) {
            *err = ZOR_ERR_CANCELED;
            return 0;
        }
    }
    file.Close();
    unsigned char raw[ZOR_DIGEST_MAX_LENGTH];
    if (!digest.Final(raw, sizeof raw)) {
        *err = ZOR_ERR_FILE_SCAN;
        return 0;
    }
    return HexOf(raw, digest.GetLength(), out, size);
}

// Checks the arguments common to every file digest; clears the output.
int CheckFileSigArgs(ZOR_SIGNATURE_TYPE type, const char* path, uint32_t* err, char* out, uint32_t size,
                     const char* fn) {
    // Cleared before any check, so a caller that ignores the return value finds an empty string
    // and not old text.
    if (out && size) out[0] = '\0';
    // An unknown type has length 0, which makes need 1; the test below uses that to reject it.
    // Valid kinds need 65, 41 or 33 characters.
    uint32_t need = ZOR_GetSignatureLength(type) * 2 + 1;
    if (!path || !out || need == 1) {
        *err = ZOR_ERR_INVALID_PARAMETER;
        return 0;
    }
    if (size < need) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "%s: signature buffer is too small", fn);
        *err = ZOR_ERR_INVALID_PARAMETER;
        return 0;
    }
    return 1;
}

int CalcFileSig(ZOR_SIGNATURE_TYPE type, const char* path, uint32_t waitMs, ZOR_Event* cancel, uint32_t* err, char* out,
                uint32_t size, const char* fn) {
    uint32_t dummy = 0;
    // Lets the code below write *err without testing it each time.
    if (!err) err = &dummy;
    if (!CheckFileSigArgs(type, path, err, out, size, fn)) return 0;
    // The block is too large to put on the stack with confidence, and nothrow turns a failed
    // allocation into an error code instead of an exception.
    std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[kBlockSize]);
    if (!buf) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot alloc %ld bytes of memory", static_cast<long>(kBlockSize));
        *err = ZOR_ERR_ALLOC;
        return 0;
    }
    return DigestFile(type, path, waitMs, cancel, err, out, size, buf.get());
}

int CalcSigHex(ZOR_SIGNATURE_TYPE type, const unsigned char* data, uint32_t len, char* out, uint32_t size) {
    if (out && size) out[0] = '\0';
    unsigned char raw[ZOR_DIGEST_MAX_LENGTH];
    // The raw digest goes into a local array first, so out only ever receives complete hex text or
    // stays empty.
    if (!ZOR_CalcSignature(type, data, len, raw, sizeof raw)) return 0;
    return HexOf(raw, ZOR_GetSignatureLength(type), out, size);
}

}  // namespace

// ---- error texts

int ZOR_GetErrorDescr(uint32_t code, char* buf, uint32_t size) {
    // errno is saved before anything else runs, because later library calls may change it. It
    // appears only for codes outside the table: code 124 with errno 2 gives "ERR 124:2".
    int osError = errno;
    if (!buf || size == 0) return 1;
    for (const ErrorText& e : kErrorTexts) {
        if (e.code == code) {
            CopyText(e.text, buf, size);
            return 1;
        }
    }
    snprintf(buf, size, "ERR %ld:%ld", static_cast<long>(code), static_cast<long>(osError));
    return 1;
}

// ---- dates and times

int ZOR_FormatDateString(const tagZOR_DATE* date, uint32_t style, const char* sep, char* buf, uint32_t size) {
    if (!date || !buf || size == 0) return 0;
    const char* s = sep ? sep : "";
    switch (style) {
    case 1: snprintf(buf, size, "%.2d%s%.2d%s%.4d", date->day, s, date->month, s, date->year); break;
    case 2: snprintf(buf, size, "%.4d%s%s%s%.2d", date->year, s, ZOR_GetMonthName(date->month), s, date->day); break;
    case 3: snprintf(buf, size, "%.4d%s%.2d%s%.2d", date->year, s, date->month, s, date->day); break;
    // Catches style 0 and every unlisted number. 5 April 2013 with "-" gives 05-Apr-2013 here,
    // 05-04-2013 in style 1 and 2013-04-05 in style 3.
    default: snprintf(buf, size, "%.2d%s%s%s%.4d", date->day, s, ZOR_GetMonthName(date->month), s, date->year); break;
    }
    return 1;
}

int ZOR_FormatTimeString(const tagZOR_TIME* time, char* buf, uint32_t size) {
    if (!time || !buf || size == 0) return 0;
    snprintf(buf, size, "%.2d:%.2d:%.2d", time->hour, time->minute, time->second);
    return 1;
}

int ZOR_FormatDateTimeString(const tagZOR_DATE* date, const tagZOR_TIME* time, uint32_t style, const char* sep,
                             char* buf, uint32_t size) {
    // A null time is refused before buf is touched; the date and the buffer are checked by the
    // call.
    if (!time || !ZOR_FormatDateString(date, style, sep, buf, size)) return 0;
    // The date text is terminated within size, so used is at most size - 1 and the remaining room
    // is at least 1. With size 12, "05-Apr-2013" fills the buffer and the time is dropped, still
    // returning 1.
    size_t used = strlen(buf);
    snprintf(buf + used, size - used, " %.2d:%.2d:%.2d", time->hour, time->minute, time->second);
    return 1;
}

int ZOR_FormatDateTimeString(const tagZOR_DATE_TIME* dt, uint32_t style, const char* sep, char* buf, uint32_t size) {
    if (!dt) return 0;
    return ZOR_FormatDateTimeString(&dt->date, &dt->time, style, sep, buf, size);
}

int ZOR_FormatDateTimeString(const tagZOR_DATE_TIME* dt, char* buf, uint32_t size) {
    return ZOR_FormatDateTimeString(dt, 0, "-", buf, size);
}

int ZOR_FormatDateStringEx(const tagZOR_DATE* date, char* buf, uint32_t size) {
    if (!date || !buf || size == 0) return 0;
    snprintf(buf, size, "%.2d/%.2d/%.4d", date->day, date->month, date->year);
    return 1;
}

int ZOR_ExtractDate(const char* text, tagZOR_DATE* date) {
    if (!text || !date) return 0;
    std::string parts[3];
    size_t pos = 0;
    std::string input(text);
    for (std::string& part : parts) {
        // All three parts must be found before date is written, so a failed call leaves it
        // unchanged.
        if (!ZOR_GetToken(input, &pos, "/", part)) return 0;
    }
    // strtol gives 0 for a part with no leading digits, and such a part does not make the call
    // fail.
    date->day = static_cast<int16_t>(strtol(parts[0].c_str(), nullptr, 10));
    date->month = static_cast<int16_t>(strtol(parts[1].c_str(), nullptr, 10));
    date->year = static_cast<int16_t>(strtol(parts[2].c_str(), nullptr, 10));
    return 1;
}

// ---- names

int ZOR_IsCompressedFile(const char* path) {
    if (!path) return 0;
    std::string ext = ZOR_GetFileExtension(path);
    if (ext.empty()) return 0;
    // Folds ASCII letters only, independent of the locale, to match the upper-case table.
    for (char& c : ext) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    static const char* const kCompressed[] = {"GZ", "ZIP", "RAR", "7Z", "BZ", "BZ2", "TGZ"};
    for (const char* known : kCompressed) {
        if (ext == known) return 1;
    }
    return 0;
}

int ZOR_ExtractName(const char* path, char* buf, uint32_t size) {
    if (!buf || size == 0) return 1;
    std::string name = path ? BaseName(path) : "";
    // Without a dot, find returns npos and the whole name is kept. "/data/a.tar.gz" gives "a",
    // while ".profile" gives an empty string.
    name = name.substr(0, name.find('.'));
    CopyText(name.c_str(), buf, size);
    return 1;
}

int ZOR_GetSubDirName(const char* path, char* buf, uint32_t size) {
    if (!path || !*path || !buf || size == 0) return 0;
    const char* slash = strrchr(path, '/');
    // A path without "/" or ending in one has no last part to return: "/data/in" gives "in", but
    // "in" and "/data/in/" give 0 and leave buf alone.
    if (!slash || slash[1] == '\0') return 0;
    return CopyText(slash + 1, buf, size);
}

// ---- digest kinds and tables

uint32_t ZOR_GetSignatureLength(ZOR_SIGNATURE_TYPE type) {
    return type < kSignatureCount ? kSignatures[type].length : 0;
}

const char* ZOR_GetSignatureName(ZOR_SIGNATURE_TYPE type) {
    return type < kSignatureCount ? kSignatures[type].name : "Invalid Signature Type";
}

const char* ZOR_GetSignatureSName(ZOR_SIGNATURE_TYPE type) {
    return type < kSignatureCount ? kSignatures[type].sname : "Invalid Signature Type";
}

ZOR_SIGNATURE_TYPE ZOR_GetSignatureType(const char* shortName) {
    if (!shortName) return ZOR_SIGNATURE_INVALID;
    for (uint32_t i = 0; i < kSignatureCount; ++i) {
        // The row index is itself the type value. The comparison is case-sensitive, so "sha1" is
        // not found.
        if (strcmp(kSignatures[i].sname, shortName) == 0) return i;
    }
    return ZOR_SIGNATURE_INVALID;
}

const char* ZOR_GetFileScanningModeName(ZOR_SCANNING_MODE mode) {
    // Any value other than sequential is named "PARALLEL", including undefined ones.
    return mode == ZOR_SCANNING_SEQUENTIAL ? "SEQUENTIAL" : "PARALLEL";
}

const char* ZOR_GetReportStatusDescr(uint32_t status) {
    static const char* const kStatus[] = {"Loading", "Ready", "Warning", "Error"};
    return status < 4 ? kStatus[status] : "Unknown";
}

// ---- digests

int ZOR_CalcFileSigMD5(const char* path, uint32_t waitMs, ZOR_Event* cancel, uint32_t* err, char* out, uint32_t size) {
    return CalcFileSig(ZOR_SIGNATURE_MD5, path, waitMs, cancel, err, out, size, "ZOR_CalcFileSigMD5");
}

int ZOR_CalcFileSigSHA1(const char* path, uint32_t waitMs, ZOR_Event* cancel, uint32_t* err, char* out, uint32_t size) {
    return CalcFileSig(ZOR_SIGNATURE_SHA1, path, waitMs, cancel, err, out, size, "ZOR_CalcFileSigSHA1");
}

int ZOR_CalcFileSigSHA256(const char* path, uint32_t waitMs, ZOR_Event* cancel, uint32_t* err, char* out,
                          uint32_t size) {
    return CalcFileSig(ZOR_SIGNATURE_SHA256, path, waitMs, cancel, err, out, size, "ZOR_CalcFileSigSHA256");
}

int ZOR_CalcFileSigFast(ZOR_SIGNATURE_TYPE type, const char* path, uint32_t waitMs, ZOR_Event* cancel, uint32_t* err,
                        char* out, uint32_t size) {
    uint32_t dummy = 0;
    if (!err) err = &dummy;
    if (!CheckFileSigArgs(type, path, err, out, size, "ZOR_CalcFileSigFast")) return 0;
    // One block buffer per thread, kept for the thread's life.
    thread_local std::unique_ptr<unsigned char[]> t_buf;
    // Allocated on a thread's first call and then reused. After a failed allocation the pointer
    // stays null, so the next call tries again.
    if (!t_buf) t_buf.reset(new (std::nothrow) unsigned char[kBlockSize]);
    if (!t_buf) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "Cannot alloc %ld bytes of memory", static_cast<long>(kBlockSize));
        *err = ZOR_ERR_ALLOC;
        return 0;
    }
    return DigestFile(type, path, waitMs, cancel, err, out, size, t_buf.get());
}

int ZOR_CalcSigMD5(const unsigned char* data, uint32_t len, char* out, uint32_t size) {
    return CalcSigHex(ZOR_SIGNATURE_MD5, data, len, out, size);
}

int ZOR_CalcSigSHA256(const unsigned char* data, uint32_t len, char* out, uint32_t size) {
    return CalcSigHex(ZOR_SIGNATURE_SHA256, data, len, out, size);
}

int ZOR_CalcSignature(ZOR_SIGNATURE_TYPE type, const unsigned char* data, uint32_t len, unsigned char* out,
                      uint32_t outSize) {
    uint32_t need = ZOR_GetSignatureLength(type);
    if (need == 0) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_CalcSignature: invalid signature type - %lu",
                   static_cast<unsigned long>(type));
        return 0;
    }
    if (!out || outSize < need) {
        ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_CalcSignature: signature buffer is too small");
        return 0;
    }
    // Null data is accepted only with length 0, which stands for an empty message.
    if (!data && len) return 0;
    ZOR_Digest digest(type);
    if (!digest.IsValid() || !digest.Update(data, len)) return 0;
    return digest.Final(out, outSize);
}

// ---- product identity

const char* ZOR_GetProductName(ZOR_PRODUCT_TYPE type) { return ProductText(type, &ProductRow::name); }
// Reads the same column as ZOR_GetProductName, so service and product names are identical.
const char* ZOR_GetServiceName(ZOR_PRODUCT_TYPE type) { return ProductText(type, &ProductRow::name); }
const char* ZOR_GetProductSName(ZOR_PRODUCT_TYPE type) { return ProductText(type, &ProductRow::sname); }
const char* ZOR_GetFamilyName(ZOR_PRODUCT_TYPE type) { return ProductText(type, &ProductRow::familyName); }
uint32_t ZOR_GetAbsVersion(const char* version) {
    uint32_t parts[3] = {0, 0, 0};
    const char* p = version ? version : "";
    for (int i = 0; i < 3 && *p; ++i) {
        char* end = nullptr;
        // The modulo keeps each part within its three decimal digits, so versions compare as plain
        // numbers: "12.3.4567" becomes 12003567. The largest result, 999999999, fits in 32 bits.
        parts[i] = static_cast<uint32_t>(strtoul(p, &end, 10)) % 1000;
        p = end;
        // Parsing ends at the first character after a number that is not a dot; "2.5b.7" gives
        // 2005000.
        if (*p == '.') ++p;
        else break;
    }
    return parts[0] * 1000000 + parts[1] * 1000 + parts[2];
}

const char* ZOR_GetProductFamily(ZOR_PRODUCT_TYPE type) { return ProductText(type, &ProductRow::family); }
const char* ZOR_GetProductFFamily(ZOR_PRODUCT_TYPE type) { return ProductText(type, &ProductRow::ffamily); }
const char* ZOR_GetServerExeName(ZOR_PRODUCT_TYPE type) { return ProductText(type, &ProductRow::exeName); }

ZOR_PRODUCT_TYPE ZOR_GetProductType(const char* shortName) {
    if (!shortName) return ZOR_PRODUCT_INVALID;
    for (uint32_t i = 0; i < kProductCount; ++i) {
        // Case-sensitive match on the short name; "brisolsrv" is row 2 and gives type 202.
        if (strcmp(kProducts[i].sname, shortName) == 0) return kFirstProduct + i;
    }
    return ZOR_PRODUCT_INVALID;
}

uint16_t ZOR_GetServerControlPort(ZOR_PRODUCT_TYPE type) {
    // Consecutive ports by row: type 200 has 9140 and type 207 has 9147.
    return ProductOf(type) ? static_cast<uint16_t>(9140 + (type - kFirstProduct)) : 0;
}

// True for every type in the table, the "Network" products included.
int ZOR_IsServer(ZOR_PRODUCT_TYPE type) { return ProductOf(type) ? 1 : 0; }

int ZOR_IsClient(ZOR_PRODUCT_TYPE) { return 0; }
