/*
 * Reads numbers, flags, table words and strings from XML elements into the caller's variables. The
 * readers differ in where the text comes from: a named child element, the element's own text or
 * one of its attributes. They return 1 when the output was set, from the text or from a default,
 * and 0 when a value they need is missing or not in the table, or an argument is null; the output
 * then keeps its old content. GetReportData combines them for a whole structure, while GetExcludes
 * fills a list, which may be left partly filled on failure.
 */
#include "ZOR_XmlImporter.h"
#include <cstdlib>
#include <cstring>
#include "ZOR_ConfigObj.h"
#include "ZOR_Report.h"
#include "ZOR_XmlElement.h"

namespace {

// A row with a null name ends the table for LookUp; the 0 beside it is not a value.
const tagZOR_XML_ENUM kScanningModes[] = {{0, "SEQUENTIAL"}, {1, "PARALLEL"}, {0, nullptr}};
// The writer's "XML" (5) is read back too, so that an exported report reads in again.
const tagZOR_XML_ENUM kReportTypes[] = {{0, "HTML"}, {1, "TEXT"}, {2, "CSV"}, {5, "XML"}, {8, "TEST"}, {0, nullptr}};

// Null and the empty string count alike as missing, so callers can pass the text on to strcmp or
// strtoul without another null test.
bool IsMissing(const char* text) { return !text || !*text; }

// Reads the leading digits and ignores what follows: "12ab" gives 12 and text without digits gives
// 0, with no error.
uint32_t ToNum(const char* text) { return uint32_t(strtoul(text, nullptr, 10)); }
uint64_t ToNum64(const char* text) { return uint64_t(strtoull(text, nullptr, 10)); }

void ReportMissing(const char* method, const char* name) {
    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_XmlImporter::%s: %s value is missing", method, name ? name : "");
}

void ReportMissingProperty(const char* method, const char* elem, const char* attr) {
    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_XmlImporter::%s: %s.%s property value is missing", method,
               elem ? elem : "", attr ? attr : "");
}

void ReportInvalid(const char* method, const char* name, const char* text) {
    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_XmlImporter::%s: Invalid %s value - %s", method, name ? name : "",
               text ? text : "");
}

}  // namespace

// Compares case as well, so "html" does not find "HTML". *out is written only on a match.
int ZOR_XmlImporter::LookUp(const tagZOR_XML_ENUM* table, const char* text, uint32_t* out) {
    if (!table || !text) return 0;
    for (const tagZOR_XML_ENUM* row = table; row->name; ++row) {
        if (strcmp(row->name, text) == 0) {
            *out = row->value;
            return 1;
        }
    }
    return 0;
}

void ZOR_XmlImporter::CopyText(const char* text, char* dst, uint32_t size) {
    if (!dst || !size) return;
    size_t len = text ? strlen(text) : 0;
    // One byte is kept for the terminator: with size 8, a text of 10 bytes is cut to 7.
    if (len >= size) len = size - 1;
    if (len) memcpy(dst, text, len);
    dst[len] = '\0';
}

// ---- child-element readers

int ZOR_XmlImporter::GetBoolValue(ZOR_XmlElement* elem, const char* name, int def, int* out) {
    // A missing child gives the default, but a child that is there without text is an error. Only
    // "yes" and "YES" count as true; "Yes" or "1" gives 0.
    if (!elem || !out) return 0;
    ZOR_XmlElement* child = nullptr;
    if (!elem->GetElement(name, &child)) {
        *out = def;
        return 1;
    }
    const char* text = child->GetValue();
    if (IsMissing(text)) {
        ReportMissing(__func__, name);
        return 0;
    }
    *out = (strcmp(text, "yes") == 0 || strcmp(text, "YES") == 0) ? 1 : 0;
    return 1;
}

// Without a default, a missing or empty child returns 0 and logs nothing, so that the caller can
// decide what it means.
int ZOR_XmlImporter::GetBoolValue(ZOR_XmlElement* elem, const char* name, int* out) {
    if (!elem || !out) return 0;
    ZOR_XmlElement* child = nullptr;
    if (!elem->GetElement(name, &child)) return 0;
    const char* text = child->GetValue();
    if (IsMissing(text)) return 0;
    *out = (strcmp(text, "yes") == 0 || strcmp(text, "YES") == 0) ? 1 : 0;
    return 1;
}

// The default stands in for a missing child only. A child without text fails, whatever the default
// is, and ZOR_INVALID_ID has no special meaning here.
int ZOR_XmlImporter::GetNumValue(ZOR_XmlElement* elem, const char* name, uint32_t def, uint32_t* out) {
    if (!elem || !out) return 0;
    ZOR_XmlElement* child = nullptr;
    if (!elem->GetElement(name, &child)) {
        *out = def;
        return 1;
    }
    if (IsMissing(child->GetValue())) {
        ReportMissing(__func__, name);
        return 0;
    }
    *out = ToNum(child->GetValue());
    return 1;
}

int ZOR_XmlImporter::GetNumValue(ZOR_XmlElement* elem, const char* name, uint64_t def, uint64_t* out) {
    if (!elem || !out) return 0;
    ZOR_XmlElement* child = nullptr;
    if (!elem->GetElement(name, &child)) {
        *out = def;
        return 1;
    }
    if (IsMissing(child->GetValue())) {
        ReportMissing(__func__, name);
        return 0;
    }
    *out = ToNum64(child->GetValue());
    return 1;
}

int ZOR_XmlImporter::GetStringValue(ZOR_XmlElement* elem, const char* name, const char* def, char* dst,
                                    uint32_t size) {
    if (!elem || !dst) return 0;
    ZOR_XmlElement* child = nullptr;
    // A missing child and an empty one are treated alike here, unlike in the number and flag
    // readers.
    const char* text = elem->GetElement(name, &child) ? child->GetValue() : nullptr;
    if (IsMissing(text)) {
        // A null default marks the value as required; an empty string is a normal default.
        if (!def) {
            ReportMissing(__func__, name);
            return 0;
        }
        CopyText(def, dst, size);
        return 1;
    }
    CopyText(text, dst, size);
    return 1;
}

// Lets the caller tell a missing child, which returns 0, from an empty one, which returns 1 and an
// empty string; neither is logged.
int ZOR_XmlImporter::GetStringValueEx(ZOR_XmlElement* elem, const char* name, char* dst, uint32_t size) {
    if (!elem || !dst) return 0;
    ZOR_XmlElement* child = nullptr;
    if (!elem->GetElement(name, &child)) return 0;
    CopyText(child->GetValue(), dst, size);
    return 1;
}

int ZOR_XmlImporter::GetEnumValue(ZOR_XmlElement* elem, const char* name, const tagZOR_XML_ENUM* table,
                                  uint32_t def, uint32_t* out) {
    if (!elem || !out) return 0;
    ZOR_XmlElement* child = nullptr;
    if (!elem->GetElement(name, &child)) {
        *out = def;
        return 1;
    }
    const char* text = child->GetValue();
    if (IsMissing(text)) {
        ReportMissing(__func__, name);
        return 0;
    }
    // Text outside the table is an error and does not fall back to the default.
    if (!LookUp(table, text, out)) {
        ReportInvalid(__func__, name, text);
        return 0;
    }
    return 1;
}

int ZOR_XmlImporter::GetNumProperty(ZOR_XmlElement* elem, const char* name, const char* attr, uint32_t def,
                                    uint32_t* out) {
    if (!elem || !out) return 0;
    ZOR_XmlElement* child = nullptr;
    if (!elem->GetElement(name, &child)) {
        *out = def;
        return 1;
    }
    const char* text = child->GetAttribute(attr);
    // The default covers a missing child; once the child exists, the attribute must have text.
    if (IsMissing(text)) {
        ReportMissingProperty(__func__, child->GetName(), attr);
        return 0;
    }
    *out = ToNum(text);
    return 1;
}

// ---- own-text readers

int ZOR_XmlImporter::GetNumValue(ZOR_XmlElement* elem, uint32_t def, uint32_t* out) {
    if (!elem || !out) return 0;
    const char* text = elem->GetValue();
    if (IsMissing(text)) {
        // ZOR_INVALID_ID as default marks the number as required, so it cannot serve as a real
        // default.
        if (def == ZOR_INVALID_ID) {
            ReportMissing(__func__, elem->GetName());
            return 0;
        }
        *out = def;
        return 1;
    }
    *out = ToNum(text);
    return 1;
}

int ZOR_XmlImporter::GetNumValue(ZOR_XmlElement* elem, uint64_t def, uint64_t* out) {
    if (!elem || !out) return 0;
    const char* text = elem->GetValue();
    if (IsMissing(text)) {
        if (def == uint64_t(ZOR_INVALID_ID)) {  // the 32-bit sentinel marks it required
            ReportMissing(__func__, elem->GetName());
            return 0;
        }
        *out = def;
        return 1;
    }
    *out = ToNum64(text);
    return 1;
}

int ZOR_XmlImporter::GetStringValue(ZOR_XmlElement* elem, const char* def, char* dst, uint32_t size) {
    if (!elem || !dst) return 0;
    const char* text = elem->GetValue();
    if (IsMissing(text)) {
        if (!def) {
            ReportMissing(__func__, elem->GetName());
            return 0;
        }
        CopyText(def, dst, size);
        return 1;
    }
    CopyText(text, dst, size);
    return 1;
}

int ZOR_XmlImporter::GetEnumValue(ZOR_XmlElement* elem, const tagZOR_XML_ENUM* table, uint32_t def,
                                  uint32_t* out) {
    if (!elem || !out) return 0;
    const char* text = elem->GetValue();
    if (IsMissing(text)) {
        if (def == ZOR_INVALID_ID) {
            ReportMissing(__func__, elem->GetName());
            return 0;
        }
        *out = def;
        return 1;
    }
    if (!LookUp(table, text, out)) {
        ReportInvalid(__func__, elem->GetName(), text);
        return 0;
    }
    return 1;
}

// For signed results the mark for a required value is -1 in place of ZOR_INVALID_ID.
int ZOR_XmlImporter::GetEnumValue(ZOR_XmlElement* elem, const tagZOR_XML_ENUM* table, int def, int* out) {
    if (!elem || !out) return 0;
    const char* text = elem->GetValue();
    if (IsMissing(text)) {
        if (def == -1) {
            ReportMissing(__func__, elem->GetName());
            return 0;
        }
        *out = def;
        return 1;
    }
    // LookUp writes a uint32_t, so the value goes through a local and is converted only after a
    // match.
    uint32_t value = 0;
    if (!LookUp(table, text, &value)) {
        ReportInvalid(__func__, elem->GetName(), text);
        return 0;
    }
    *out = int(value);
    return 1;
}

// Missing text gives 0, the SEQUENTIAL mode; an unknown word fails.
int ZOR_XmlImporter::GetScanningMode(ZOR_XmlElement* elem, uint32_t* out) {
    return GetEnumValue(elem, kScanningModes, uint32_t(0), out);
}

// ---- attribute readers

int ZOR_XmlImporter::GetEnumProperty(ZOR_XmlElement* elem, const char* attr, const tagZOR_XML_ENUM* table,
                                     uint32_t def, uint32_t* out, int reportMissing) {
    if (!elem || !out) return 0;
    const char* text = elem->GetAttribute(attr);
    if (IsMissing(text)) {
        if (def == ZOR_INVALID_ID) {
            // A zero reportMissing silences the log only; the call still returns 0.
            if (reportMissing) ReportMissingProperty(__func__, elem->GetName(), attr);
            return 0;
        }
        *out = def;
        return 1;
    }
    if (!LookUp(table, text, out)) {
        ReportInvalid(__func__, elem->GetName(), text);
        return 0;
    }
    return 1;
}

int ZOR_XmlImporter::GetNumProperty(ZOR_XmlElement* elem, const char* attr, uint32_t def, uint32_t* out) {
    if (!elem || !out) return 0;
    const char* text = elem->GetAttribute(attr);
    if (IsMissing(text)) {
        if (def == ZOR_INVALID_ID) {
            ReportMissingProperty(__func__, elem->GetName(), attr);
            return 0;
        }
        *out = def;
        return 1;
    }
    *out = ToNum(text);
    return 1;
}

int ZOR_XmlImporter::GetNumProperty(ZOR_XmlElement* elem, const char* attr, double def, double* out) {
    if (!elem || !out) return 0;
    const char* text = elem->GetAttribute(attr);
    if (IsMissing(text)) {
        // The comparison is exact, which works because -1.0 has an exact double form. An attribute
        // holding "-1" is still read as a value.
        if (def == -1.0) {
            ReportMissingProperty(__func__, elem->GetName(), attr);
            return 0;
        }
        *out = def;
        return 1;
    }
    *out = atof(text);
    return 1;
}

// Flags in attributes are numbers, not words: "1" gives 1, "2" gives 2 and "yes" gives 0. A
// missing attribute takes the default and is never an error.
int ZOR_XmlImporter::GetBoolProperty(ZOR_XmlElement* elem, const char* attr, int def, int* out) {
    if (!elem || !out) return 0;
    const char* text = elem->GetAttribute(attr);
    *out = IsMissing(text) ? def : int(strtol(text, nullptr, 10));
    return 1;
}

// Base 16 accepts the digits with or without a 0x prefix: "1F" and "0x1F" both give 31.
int ZOR_XmlImporter::GetHexProperty(ZOR_XmlElement* elem, const char* attr, uint32_t def, uint32_t* out) {
    if (!elem || !out) return 0;
    const char* text = elem->GetAttribute(attr);
    if (IsMissing(text)) {
        if (def == ZOR_INVALID_ID) {
            ReportMissingProperty(__func__, elem->GetName(), attr);
            return 0;
        }
        *out = def;
        return 1;
    }
    *out = uint32_t(strtoul(text, nullptr, 16));
    return 1;
}

int ZOR_XmlImporter::GetStringProperty(ZOR_XmlElement* elem, const char* attr, const char* def, char* dst,
                                       uint32_t size) {
    if (!elem || !dst) return 0;
    const char* text = elem->GetAttribute(attr);
    if (IsMissing(text)) {
        if (!def) {
            ReportMissingProperty(__func__, elem->GetName(), attr);
            return 0;
        }
        CopyText(def, dst, size);
        return 1;
    }
    CopyText(text, dst, size);
    return 1;
}

// ---- structure readers

int ZOR_XmlImporter::GetExcludes(ZOR_XmlElement* exclude, ZOR_ConfigObj* dirs) {
    if (!exclude || !dirs) return 0;
    // The list is emptied first, and entries added before a bad child stay in it when the method
    // returns 0.
    dirs->Clear();
    ZOR_XmlElement* child = nullptr;
    for (uint32_t i = 0; exclude->GetElementByPos(i, &child); ++i) {
        if (strcmp(child->GetName(), "DIR") != 0) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_XmlImporter::GetExcludes: Invalid exclude element - %s", child->GetName());
            return 0;
        }
        if (IsMissing(child->GetValue())) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_XmlImporter::GetExcludes: Exclude directory name is missing");
            return 0;
        }
        if (!dirs->AddField(child->GetValue(), "", 1)) return 0;
    }
    return 1;
}

// saveTo and title may be null, which skips them. Otherwise they must have room for ZOR_PATH_SIZE
// and ZOR_NAME_SIZE bytes, because the copies are limited by the sizes of the local buffers.
int ZOR_XmlImporter::GetReportData(ZOR_XmlElement* elem, uint32_t* type, char* saveTo, char* title) {
    if (!elem || !type) return 0;
    uint32_t value = 0;
    // TYPE is required; the local value and buffers keep the caller's variables unchanged until
    // all reads have succeeded.
    if (!GetEnumProperty(elem, "TYPE", kReportTypes, ZOR_INVALID_ID, &value, 1)) return 0;
    char saveBuf[ZOR_PATH_SIZE] = {};
    char titleBuf[ZOR_NAME_SIZE] = {};
    if (saveTo && !GetStringValue(elem, "SAVE-TO", "", saveBuf, sizeof saveBuf)) return 0;
    if (title && !GetStringValue(elem, "TITLE", "", titleBuf, sizeof titleBuf)) return 0;
    *type = value;
    if (saveTo) CopyText(saveBuf, saveTo, sizeof saveBuf);
    if (title) CopyText(titleBuf, title, sizeof titleBuf);
    return 1;
}
