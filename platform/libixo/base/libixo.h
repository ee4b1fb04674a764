// Free functions of the product platform: error texts, date texts, name helpers,
// digests and the product identity tables.
#pragma once
#include "core/ZOR_DateTime.h"
#include "core/ZOR_ErrorCodes.h"
#include "core/ZOR_Types.h"

class ZOR_Event;

// Digest kinds
using ZOR_SIGNATURE_TYPE = uint32_t;
constexpr ZOR_SIGNATURE_TYPE ZOR_SIGNATURE_SHA256 = 0;
constexpr ZOR_SIGNATURE_TYPE ZOR_SIGNATURE_SHA1 = 1;
constexpr ZOR_SIGNATURE_TYPE ZOR_SIGNATURE_MD5 = 2;
constexpr ZOR_SIGNATURE_TYPE ZOR_SIGNATURE_INVALID = 0xFFFFFFFFu;
constexpr uint32_t ZOR_SIGNATURE_HEX_SIZE = 65;  // longest hex digest and its NUL

// File scanning modes
using ZOR_SCANNING_MODE = uint32_t;
constexpr ZOR_SCANNING_MODE ZOR_SCANNING_SEQUENTIAL = 0;
constexpr ZOR_SCANNING_MODE ZOR_SCANNING_PARALLEL = 1;

// Product types
constexpr ZOR_PRODUCT_TYPE ZOR_PRODUCT_KORVELL_SERVER = 200;
constexpr ZOR_PRODUCT_TYPE ZOR_PRODUCT_INVALID = 0xFFFFFFFFu;

// Error texts: the table's text, or "ERR <code>:<errno>" for any other code. Always 1.
int ZOR_GetErrorDescr(uint32_t code, char* buf, uint32_t size);

// Date and time texts. Styles: 0 (and above 3) dd<sep>Mon<sep>yyyy, 1 dd<sep>mm<sep>yyyy,
// 2 yyyy<sep>Mon<sep>dd, 3 yyyy<sep>mm<sep>dd; a NULL or empty separator means none.
int ZOR_FormatDateString(const tagZOR_DATE* date, uint32_t style, const char* sep, char* buf, uint32_t size);
int ZOR_FormatTimeString(const tagZOR_TIME* time, char* buf, uint32_t size);
int ZOR_FormatDateTimeString(const tagZOR_DATE* date, const tagZOR_TIME* time, uint32_t style, const char* sep,
                             char* buf, uint32_t size);
int ZOR_FormatDateTimeString(const tagZOR_DATE_TIME* dt, uint32_t style, const char* sep, char* buf, uint32_t size);
// Style 0 with "-": 05-Apr-2013 14:03:07
int ZOR_FormatDateTimeString(const tagZOR_DATE_TIME* dt, char* buf, uint32_t size);
// dd/mm/yyyy and its reverse (0 when fewer than three parts).
int ZOR_FormatDateStringEx(const tagZOR_DATE* date, char* buf, uint32_t size);
int ZOR_ExtractDate(const char* text, tagZOR_DATE* date);

// Names
int ZOR_IsCompressedFile(const char* path);
int ZOR_ExtractName(const char* path, char* buf, uint32_t size);    // file name up to its first dot
int ZOR_GetSubDirName(const char* path, char* buf, uint32_t size);  // text after the last "/"

// Digest kinds and tables
uint32_t ZOR_GetSignatureLength(ZOR_SIGNATURE_TYPE type);
const char* ZOR_GetSignatureName(ZOR_SIGNATURE_TYPE type);
const char* ZOR_GetSignatureSName(ZOR_SIGNATURE_TYPE type);
ZOR_SIGNATURE_TYPE ZOR_GetSignatureType(const char* shortName);
const char* ZOR_GetFileScanningModeName(ZOR_SCANNING_MODE mode);
const char* ZOR_GetReportStatusDescr(uint32_t status);

// File digests as upper-case hex. The cancel event (may be NULL) is waited on for waitMs
// after every block; signalled gives 0 with code 120.
int ZOR_CalcFileSigMD5(const char* path, uint32_t waitMs, ZOR_Event* cancel, uint32_t* err, char* out, uint32_t size);
int ZOR_CalcFileSigSHA1(const char* path, uint32_t waitMs, ZOR_Event* cancel, uint32_t* err, char* out, uint32_t size);
int ZOR_CalcFileSigSHA256(const char* path, uint32_t waitMs, ZOR_Event* cancel, uint32_t* err, char* out,
                          uint32_t size);
// The same by digest kind, reusing one block buffer per thread: for scanners that digest
// many files per second.
int ZOR_CalcFileSigFast(ZOR_SIGNATURE_TYPE type, const char* path, uint32_t waitMs, ZOR_Event* cancel, uint32_t* err,
                        char* out, uint32_t size);

// Memory digests: hex text (0 only when out cannot hold it) and raw bytes.
int ZOR_CalcSigMD5(const unsigned char* data, uint32_t len, char* out, uint32_t size);
int ZOR_CalcSigSHA256(const unsigned char* data, uint32_t len, char* out, uint32_t size);
int ZOR_CalcSignature(ZOR_SIGNATURE_TYPE type, const unsigned char* data, uint32_t len, unsigned char* out,
                      uint32_t outSize);

// "a.b.c" as a * 1000000 + b * 1000 + c (each part modulo 1000; missing parts 0).
uint32_t ZOR_GetAbsVersion(const char* version);

// Product identity; "INV" for an unknown type.
const char* ZOR_GetProductName(ZOR_PRODUCT_TYPE type);
const char* ZOR_GetServiceName(ZOR_PRODUCT_TYPE type);
const char* ZOR_GetProductSName(ZOR_PRODUCT_TYPE type);
const char* ZOR_GetFamilyName(ZOR_PRODUCT_TYPE type);
const char* ZOR_GetProductFamily(ZOR_PRODUCT_TYPE type);
const char* ZOR_GetProductFFamily(ZOR_PRODUCT_TYPE type);
const char* ZOR_GetServerExeName(ZOR_PRODUCT_TYPE type);
ZOR_PRODUCT_TYPE ZOR_GetProductType(const char* shortName);  // 0xFFFFFFFF when unknown
uint16_t ZOR_GetServerControlPort(ZOR_PRODUCT_TYPE type);    // 0 when unknown
int ZOR_IsServer(ZOR_PRODUCT_TYPE type);
int ZOR_IsClient(ZOR_PRODUCT_TYPE type);
