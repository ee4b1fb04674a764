/*
 * Compares the lookup functions for products, signatures, scanning modes and report states with
 * literal tables, so a changed row shows up as a failed comparison. Product and signature types
 * are checked in both directions: from the number to its texts and values, and from the short name
 * back to the number. Values outside the tables must give a fixed fallback text or zero, and a
 * failed search by name gives 0xFFFFFFFF. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>
#include <string>
#include "base/libixo.h"

TEST(ProductTable, EveryRow) {
    // Types come in pairs: a server and a network product share the three family strings but
    // differ in short name and port. The port follows the type, 9140 + (type - 200), so 205 has
    // 9145. Type 201 has INV as its executable although it is a known product, so that text alone
    // does not prove a type unknown.
    struct Row {
        uint32_t type;
        const char *name, *sname, *familyName, *family, *ffamily, *exe;
        uint16_t port;
    } rows[] = {
        {200, "Korvell Server", "korvellsrv", "Korvell", "korvelld", "korvell", "korvelld.exe", 9140},
        {201, "Korvell Network", "korvellnet", "Korvell", "korvelld", "korvell", "INV", 9141},
        {202, "Brisol Server", "brisolsrv", "Brisol", "brisln", "brisol", "brislsrv.exe", 9142},
        {203, "Brisol Network", "brisolnet", "Brisol", "brisln", "brisol", "brislnet.exe", 9143},
        {204, "Tamrin Server", "tamrinsrv", "Tamrin", "tamrn", "tamrin", "tamrns.exe", 9144},
        {205, "Tamrin Network", "tamrinnet", "Tamrin", "tamrn", "tamrin", "tamrnn.exe", 9145},
        {206, "Ostrel Server", "ostrelsrv", "Ostrel", "ostrl", "ostrel", "ostrl.exe", 9146},
        {207, "Ostrel Network", "ostrelnet", "Ostrel", "ostrl", "ostrel", "ostrln.exe", 9147},
    };
    for (const Row& r : rows) {
        EXPECT_STREQ(ZOR_GetProductName(r.type), r.name);
        // The service name is the same text as the product name in each row.
        EXPECT_STREQ(ZOR_GetServiceName(r.type), r.name);
        EXPECT_STREQ(ZOR_GetProductSName(r.type), r.sname);
        EXPECT_STREQ(ZOR_GetFamilyName(r.type), r.familyName);
        EXPECT_STREQ(ZOR_GetProductFamily(r.type), r.family);
        EXPECT_STREQ(ZOR_GetProductFFamily(r.type), r.ffamily);
        EXPECT_STREQ(ZOR_GetServerExeName(r.type), r.exe);
        EXPECT_EQ(ZOR_GetServerControlPort(r.type), r.port);
        // The way back goes by short name, so two rows must not share one.
        EXPECT_EQ(ZOR_GetProductType(r.sname), r.type);
        // The network products count as servers too, and none of the eight as a client.
        EXPECT_EQ(ZOR_IsServer(r.type), 1);
        EXPECT_EQ(ZOR_IsClient(r.type), 0);
    }
}

TEST(ProductTable, UnknownTypes) {
    // 199 and 208 are the direct neighbours of the table and catch a bound that is off by one. 0
    // catches an index computed as type - 200 without a lower check, because the unsigned result
    // wraps to a huge number.
    for (uint32_t type : {0u, 199u, 208u, 0xFFFFFFFFu}) {
        EXPECT_STREQ(ZOR_GetProductName(type), "INV") << type;
        EXPECT_STREQ(ZOR_GetServiceName(type), "INV");
        EXPECT_STREQ(ZOR_GetProductSName(type), "INV");
        EXPECT_STREQ(ZOR_GetFamilyName(type), "INV");
        EXPECT_STREQ(ZOR_GetProductFamily(type), "INV");
        EXPECT_STREQ(ZOR_GetProductFFamily(type), "INV");
        EXPECT_STREQ(ZOR_GetServerExeName(type), "INV");
        EXPECT_EQ(ZOR_GetServerControlPort(type), 0);
        // An unknown type is neither server nor client, so a zero from one function must not be
        // read as a yes from the other.
        EXPECT_EQ(ZOR_IsServer(type), 0);
        EXPECT_EQ(ZOR_IsClient(type), 0);
    }
}

TEST(ProductTable, ShortNameLookupIsExact) {
    // Different case, a trailing space, a family name, the fallback text itself and an empty
    // string must all miss.
    for (const char* name : {"KorvellSrv", "korvellsrv ", "korvell", "INV", ""})
        EXPECT_EQ(ZOR_GetProductType(name), 0xFFFFFFFFu) << name;
    // A null name is an accepted input and counts as not found.
    EXPECT_EQ(ZOR_GetProductType(nullptr), 0xFFFFFFFFu);
}

TEST(SignatureTable, KindsNamesAndLengths) {
    struct Row {
        // The length is that of the raw digest in bytes, not of its hex text: SHA256 has 256 / 8 =
        // 32.
        uint32_t type, length;
        const char *sname, *name;
    } rows[] = {
        {0, 32, "SHA256", "SHA256 Signature"},
        {1, 20, "SHA1", "SHA1 Signature"},
        {2, 16, "MD5", "MD5 Signature"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ZOR_GetSignatureLength(r.type), r.length);
        EXPECT_STREQ(ZOR_GetSignatureSName(r.type), r.sname);
        EXPECT_STREQ(ZOR_GetSignatureName(r.type), r.name);
        EXPECT_EQ(ZOR_GetSignatureType(r.sname), r.type);
    }
    // 3 is the first type past the table. Its length of 0 is the value to test for, as the name
    // functions return a readable text instead of null.
    EXPECT_EQ(ZOR_GetSignatureLength(3), 0u);
    EXPECT_STREQ(ZOR_GetSignatureName(3), "Invalid Signature Type");
    EXPECT_STREQ(ZOR_GetSignatureSName(0xFFFFFFFFu), "Invalid Signature Type");
    // The search is exact, so other case or an added hyphen misses.
    for (const char* name : {"md5", "Sha1", "SHA-256", ""}) EXPECT_EQ(ZOR_GetSignatureType(name), 0xFFFFFFFFu);
}

TEST(SignatureTable, ScanningModesAndReportStatus) {
    EXPECT_STREQ(ZOR_GetFileScanningModeName(0), "SEQUENTIAL");
    EXPECT_STREQ(ZOR_GetFileScanningModeName(1), "PARALLEL");
    // A mode outside the two named ones gets the parallel name rather than an error text.
    EXPECT_STREQ(ZOR_GetFileScanningModeName(9), "PARALLEL");
    // The position in the array is the status value; 4 and 5 both read Unknown.
    const char* status[] = {"Loading", "Ready", "Warning", "Error", "Unknown", "Unknown"};
    for (uint32_t s = 0; s < 6; ++s) EXPECT_STREQ(ZOR_GetReportStatusDescr(s), status[s]);
}
