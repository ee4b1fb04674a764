/*
 * Turns the text of parsed XML elements into typed values. A public reader fetches a text from a
 * child element, from the element itself or from an attribute, and usually hands it to one of
 * three shared helpers, ReadChildValue, ReadText or ReadString, which choose between the default,
 * a missing-value report and a conversion. The converters write the output only once the text has
 * been accepted, so a refused text leaves the caller's value alone. The readers keep nothing in
 * the object between calls, so they can be called in whatever order the document needs.
 * GetExcludes and GetReportData build on the same pieces to read whole structures.
 */
#include "xml/ZOR_XmlImporter.h"
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"
#include "formats/ZOR_XmlElement.h"
#include "text/ZOR_ShownName.h"

namespace {

// Names are compared exactly, including case, so they have to be spelled here as they stand in the
// document. The row with the null name ends the search in LookUp, whatever its value.
const tagZOR_XML_ENUM kScanningModes[] = {{0, "SEQUENTIAL"}, {1, "PARALLEL"}, {0, nullptr}};
// The writer's "XML" (5) is read back too, so that an exported report reads in again.
const tagZOR_XML_ENUM kReportTypes[] = {{0, "HTML"}, {1, "TEXT"}, {2, "CSV"}, {5, "XML"}, {8, "TEST"}, {0, nullptr}};

// Only a null or zero-length text is missing. A text made of blanks counts as present and goes on
// to the converter, where ParseDecimal refuses it for having no digit.
bool IsMissing(const char* text) { return !text || !*text; }

// A decimal number up to max and nothing else (blanks around it aside): no
// sign, no other character, no value that would wrap.
bool ParseDecimal(const char* text, uint64_t max, uint64_t* out) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    const char* p = text;
    while (blank(*p)) ++p;
    // At least one digit is required here, which also turns away a leading sign, an empty text and
    // a text of blanks.
    if (*p < '0' || *p > '9') return false;
    uint64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        uint64_t digit = uint64_t(*p - '0');
        // Tests before multiplying, so value never passes max and never wraps. With max 4294967295
        // and value 429496729, a digit 5 gives the limit (4294967295 - 5) / 10 = 429496729 and is
        // accepted, while a digit 6 lowers the limit to 429496728 and is refused.
        if (value > (max - digit) / 10) return false;
        value = value * 10 + digit;
    }
    while (blank(*p)) ++p;
    // Whatever follows the digits and blanks spoils the number: "12 " is read as 12, but "12a" and
    // "1 2" fail with *out untouched.
    if (*p) return false;
    *out = value;
    return true;
}

void ReportMissing(const char* method, const char* name) {
    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_XmlImporter::%s: %s value is missing", method, name ? name : "");
}

void ReportMissingProperty(const char* method, const char* elem, const char* attr) {
    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_XmlImporter::%s: %s.%s property value is missing", method, elem ? elem : "",
               attr ? attr : "");
}

void ReportInvalid(const char* method, const char* name, const char* text) {
    ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_XmlImporter::%s: Invalid %s value - %s", method, name ? name : "",
               text ? text : "");
}

// Returns 0 for an unknown name without reporting it and without touching *out; InTable adds the
// report. If a name stood twice in a table, the first row would win.
int LookUp(const tagZOR_XML_ENUM* table, const char* text, uint32_t* out) {
    if (!table || !text) return 0;
    for (const tagZOR_XML_ENUM* row = table; row->name; ++row) {
        if (strcmp(row->name, text) == 0) {
            *out = row->value;
            return 1;
        }
    }
    return 0;
}

// Cuts a text that is too long without telling the caller, and terminates the buffer in each case:
// "abcdef" into 4 bytes gives "abc". A null text gives an empty string, and a null or zero-sized
// buffer is left alone.
void CopyText(const char* text, char* dst, uint32_t size) {
    if (!dst || !size) return;
    size_t len = text ? strlen(text) : 0;
    if (len >= size) len = size - 1;
    if (len) memcpy(dst, text, len);
    dst[len] = '\0';
}

// The missing-value reports of the readers with a required value.
auto MissingValue(const char* method, ZOR_XmlElement* elem) {
    // The element is asked for its name only when the report is really made, so the pointer must
    // still be valid when ReadText or ReadString calls this.
    return [=] { ReportMissing(method, elem->GetName()); };
}
auto MissingProperty(const char* method, ZOR_XmlElement* elem, const char* attr) {
    return [=] { ReportMissingProperty(method, elem->GetName(), attr); };
}
// Converts a name of the table; an unknown one is reported as invalid.
auto InTable(const tagZOR_XML_ENUM* table, const char* method, const char* name) {
    // Keeps the table and name pointers, not copies, so the converter must be used while both are
    // still valid. The readers here use it within the same call.
    return [=](const char* text, uint32_t* out) {
        if (LookUp(table, text, out)) return 1;
        ReportInvalid(method, name, text);
        return 0;
    };
}

// Reader of a child element's text: an absent child gives def, an empty one
// is missing; convert(text, out) takes a present one.
template <typename T, typename Convert>
int ReadChildValue(ZOR_XmlElement* elem, const char* name, const char* method, T def, T* out, Convert convert) {
    if (!elem || !out) return 0;
    ZOR_XmlElement* child = nullptr;
    // Absent and empty are kept apart: a document may leave the element out and get def, but an
    // element that is written must carry a value.
    if (!elem->GetElement(name, &child)) {
        *out = def;
        return 1;
    }
    const char* text = child->GetValue();
    if (IsMissing(text)) {
        ReportMissing(method, name);
        return 0;
    }
    // The converter's result becomes the reader's result, so a converter must return 0 or 1 and
    // write *out only when it returns 1.
    return convert(text, out);
}

// Reader of an element's own text or attribute: an empty text gives def,
// unless def is the required sentinel: then missing() reports and it fails.
template <typename T, typename Missing, typename Convert>
int ReadText(const char* text, T def, T required, T* out, Missing missing, Convert convert) {
    if (IsMissing(text)) {
        // The default doubles as the switch for required values. With def 10 an empty text stores
        // 10 and succeeds; with def equal to required it reports and fails, so the sentinel itself
        // can never be handed out as a default.
        if (def == required) {
            missing();
            return 0;
        }
        *out = def;
        return 1;
    }
    return convert(text, out);
}

// A text into a buffer: an empty text takes def, or fails (missing()
// reports) when there is none.
template <typename Missing>
int ReadString(const char* text, const char* def, char* dst, uint32_t size, Missing missing) {
    if (IsMissing(text)) {
        // A null def marks the text as required, while "" is a real default that produces an empty
        // buffer and success.
        if (!def) {
            missing();
            return 0;
        }
        text = def;
    }
    CopyText(text, dst, size);
    return 1;
}

// Only these two spellings give 1. Any other present text, such as "no", gives 0 and still counts
// as success, so this converter never fails.
int TakeYes(const char* text, int* out) {
    *out = (strcmp(text, "yes") == 0 || strcmp(text, "YES") == 0) ? 1 : 0;
    return 1;
}

// Converts a decimal number of the value's width; anything else is reported
// as invalid, with the name of the element (or element.attribute).
template <typename T>
auto Decimal(const char* method, std::string name) {
    // The closure owns its copy of name because callers pass temporaries, such as the result of
    // PropertyName. The limit comes from T, so the cast after a successful parse cannot lose
    // digits: 4294967296 is invalid for a 32-bit value and fine for a 64-bit one.
    return [=](const char* text, T* out) {
        uint64_t value = 0;
        if (ParseDecimal(text, std::numeric_limits<T>::max(), &value)) {
            *out = T(value);
            return 1;
        }
        ReportInvalid(method, name.c_str(), text);
        return 0;
    };
}

// Builds the name used in reports, for example "DISK.SIZE" for the attribute SIZE of an element
// DISK. A null part becomes empty, because a std::string cannot be built from a null pointer.
std::string PropertyName(ZOR_XmlElement* elem, const char* attr) {
    return std::string(elem->GetName() ? elem->GetName() : "") + "." + (attr ? attr : "");
}

}  // namespace

// ---- child-element readers

int ZOR_XmlImporter::GetBoolValue(ZOR_XmlElement* elem, const char* name, int def, int* out) {
    // __func__ is taken here and passed down, so that a report names the public reader rather than
    // the helper that found the problem.
    return ReadChildValue(elem, name, __func__, def, out, TakeYes);
}

// The form without a default: an absent or empty child returns 0 silently and leaves *out as it
// was, so the caller can tell "not given" from a given "no".
int ZOR_XmlImporter::GetBoolValue(ZOR_XmlElement* elem, const char* name, int* out) {
    if (!elem || !out) return 0;
    ZOR_XmlElement* child = nullptr;
    if (!elem->GetElement(name, &child)) return 0;
    const char* text = child->GetValue();
    if (IsMissing(text)) return 0;
    return TakeYes(text, out);
}

int ZOR_XmlImporter::GetNumValue(ZOR_XmlElement* elem, const char* name, uint32_t def, uint32_t* out) {
    return ReadChildValue(elem, name, __func__, def, out, Decimal<uint32_t>(__func__, name ? name : ""));
}

int ZOR_XmlImporter::GetNumValue(ZOR_XmlElement* elem, const char* name, uint64_t def, uint64_t* out) {
    return ReadChildValue(elem, name, __func__, def, out, Decimal<uint64_t>(__func__, name ? name : ""));
}

// Unlike the readers built on ReadChildValue, this one treats an absent child and an empty child
// alike: both take def, or fail when def is null.
int ZOR_XmlImporter::GetStringValue(ZOR_XmlElement* elem, const char* name, const char* def, char* dst, uint32_t size) {
    if (!elem || !dst) return 0;
    ZOR_XmlElement* child = nullptr;
    const char* text = elem->GetElement(name, &child) ? child->GetValue() : nullptr;
    // The method name is captured as a value because inside the lambda __func__ would name the
    // lambda's own call operator.
    return ReadString(text, def, dst, size, [&, method = __func__] { ReportMissing(method, name); });
}

// Tells presence from content: an absent child returns 0 with dst untouched and no report, while a
// present but empty one returns 1 and leaves an empty string.
int ZOR_XmlImporter::GetStringValueEx(ZOR_XmlElement* elem, const char* name, char* dst, uint32_t size) {
    if (!elem || !dst) return 0;
    ZOR_XmlElement* child = nullptr;
    if (!elem->GetElement(name, &child)) return 0;
    CopyText(child->GetValue(), dst, size);
    return 1;
}

int ZOR_XmlImporter::GetEnumValue(ZOR_XmlElement* elem, const char* name, const tagZOR_XML_ENUM* table, uint32_t def,
                                  uint32_t* out) {
    return ReadChildValue(elem, name, __func__, def, out, InTable(table, __func__, name));
}

int ZOR_XmlImporter::GetNumProperty(ZOR_XmlElement* elem, const char* name, const char* attr, uint32_t def,
                                    uint32_t* out) {
    if (!elem || !out) return 0;
    ZOR_XmlElement* child = nullptr;
    // The default covers only an absent child. Once the child exists its attribute is required,
    // and a missing one fails whatever def is.
    if (!elem->GetElement(name, &child)) {
        *out = def;
        return 1;
    }
    const char* text = child->GetAttribute(attr);
    if (IsMissing(text)) {
        ReportMissingProperty(__func__, child->GetName(), attr);
        return 0;
    }
    return Decimal<uint32_t>(__func__, PropertyName(child, attr))(text, out);
}

// ---- own-text readers

int ZOR_XmlImporter::GetNumValue(ZOR_XmlElement* elem, uint32_t def, uint32_t* out) {
    if (!elem || !out) return 0;
    return ReadText(elem->GetValue(), def, ZOR_INVALID_ID, out, MissingValue(__func__, elem),
                    Decimal<uint32_t>(__func__, elem->GetName() ? elem->GetName() : ""));
}

// Here the sentinel is the 32-bit ZOR_INVALID_ID widened to 64 bits; a 64-bit default of all ones
// would be an ordinary default and not mark the value as required.
int ZOR_XmlImporter::GetNumValue(ZOR_XmlElement* elem, uint64_t def, uint64_t* out) {
    if (!elem || !out) return 0;
    // the 32-bit sentinel marks it required
    return ReadText(elem->GetValue(), def, uint64_t(ZOR_INVALID_ID), out, MissingValue(__func__, elem),
                    Decimal<uint64_t>(__func__, elem->GetName() ? elem->GetName() : ""));
}

int ZOR_XmlImporter::GetStringValue(ZOR_XmlElement* elem, const char* def, char* dst, uint32_t size) {
    if (!elem || !dst) return 0;
    return ReadString(elem->GetValue(), def, dst, size, MissingValue(__func__, elem));
}

int ZOR_XmlImporter::GetEnumValue(ZOR_XmlElement* elem, const tagZOR_XML_ENUM* table, uint32_t def, uint32_t* out) {
    if (!elem || !out) return 0;
    return ReadText(elem->GetValue(), def, ZOR_INVALID_ID, out, MissingValue(__func__, elem),
                    InTable(table, __func__, elem->GetName()));
}

// Signed variant for callers whose "required" mark is -1. The table holds unsigned values, so the
// lookup goes through a temporary and *result is written only after a match.
int ZOR_XmlImporter::GetEnumValue(ZOR_XmlElement* elem, const tagZOR_XML_ENUM* table, int def, int* out) {
    if (!elem || !out) return 0;
    auto inTable = InTable(table, __func__, elem->GetName());
    return ReadText(elem->GetValue(), def, -1, out, MissingValue(__func__, elem), [&](const char* text, int* result) {
        uint32_t value = 0;
        if (!inTable(text, &value)) return 0;
        *result = int(value);
        return 1;
    });
}

// An element without text means mode 0, SEQUENTIAL; an unknown name is reported and fails.
int ZOR_XmlImporter::GetScanningMode(ZOR_XmlElement* elem, uint32_t* out) {
    return GetEnumValue(elem, kScanningModes, uint32_t(0), out);
}

// ---- attribute readers

int ZOR_XmlImporter::GetEnumProperty(ZOR_XmlElement* elem, const char* attr, const tagZOR_XML_ENUM* table, uint32_t def,
                                     uint32_t* out, int reportMissing) {
    if (!elem || !out) return 0;
    // reportMissing only silences the message: a required attribute that is missing still makes
    // the reader return 0. The inner report is built outside the lambda body, so it carries this
    // method's name.
    auto missing = [&, report = MissingProperty(__func__, elem, attr)] {
        if (reportMissing) report();
    };
    return ReadText(elem->GetAttribute(attr), def, ZOR_INVALID_ID, out, missing,
                    InTable(table, __func__, elem->GetName()));
}

int ZOR_XmlImporter::GetNumProperty(ZOR_XmlElement* elem, const char* attr, uint32_t def, uint32_t* out) {
    if (!elem || !out) return 0;
    return ReadText(elem->GetAttribute(attr), def, ZOR_INVALID_ID, out, MissingProperty(__func__, elem, attr),
                    Decimal<uint32_t>(__func__, PropertyName(elem, attr)));
}

// The default -1.0 marks the attribute as required. The conversion is atof, whose decimal point
// follows the program's locale.
int ZOR_XmlImporter::GetNumProperty(ZOR_XmlElement* elem, const char* attr, double def, double* out) {
    if (!elem || !out) return 0;
    return ReadText(elem->GetAttribute(attr), def, -1.0, out, MissingProperty(__func__, elem, attr),
                    [](const char* text, double* value) {
                        *value = atof(text);
                        return 1;
                    });
}

// Attributes carry a number here, not the "yes" of the child readers, and it is stored as it is:
// "1" gives 1 and "2" gives 2. An absent or empty attribute takes def without a report.
int ZOR_XmlImporter::GetBoolProperty(ZOR_XmlElement* elem, const char* attr, int def, int* out) {
    if (!elem || !out) return 0;
    const char* text = elem->GetAttribute(attr);
    *out = IsMissing(text) ? def : int(strtol(text, nullptr, 10));
    return 1;
}

// Base 16 takes the digits with or without a 0x prefix, so "1F" and "0x1F" both give 31.
int ZOR_XmlImporter::GetHexProperty(ZOR_XmlElement* elem, const char* attr, uint32_t def, uint32_t* out) {
    if (!elem || !out) return 0;
    return ReadText(elem->GetAttribute(attr), def, ZOR_INVALID_ID, out, MissingProperty(__func__, elem, attr),
                    [](const char* text, uint32_t* value) {
                        *value = uint32_t(strtoul(text, nullptr, 16));
                        return 1;
                    });
}

int ZOR_XmlImporter::GetStringProperty(ZOR_XmlElement* elem, const char* attr, const char* def, char* dst,
                                       uint32_t size) {
    if (!elem || !dst) return 0;
    return ReadString(elem->GetAttribute(attr), def, dst, size, MissingProperty(__func__, elem, attr));
}

// ---- structure readers

int ZOR_XmlImporter::GetExcludes(ZOR_XmlElement* exclude, ZOR_ConfigObj* dirs) {
    // The list is emptied first, so the directories read here replace those it held instead of
    // being added to them.
    if (!exclude || !dirs) return 0;
    dirs->Clear();
    ZOR_XmlElement* child = nullptr;
    for (uint32_t i = 0; exclude->GetElementByPos(i, &child); ++i) {
        if (strcmp(child->GetName(), "DIR") != 0) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_XmlImporter::GetExcludes: Invalid exclude element - %s",
                       ZOR_ShownName(child->GetName()).c_str());
            return 0;
        }
        if (IsMissing(child->GetValue())) {
            ZOR_REPORT(ZOR_LEVEL_ERROR, "ZOR_XmlImporter::GetExcludes: Exclude directory name is missing");
            return 0;
        }
        // The directory becomes the field's name, with an empty value, so the duplicate check
        // compares directories. A directory listed twice is rejected by AddField and fails the
        // whole read.
        if (!dirs->AddField(child->GetValue(), "", 1)) return 0;
    }
    return 1;
}

// Reads everything into locals and copies it out only after all parts have been accepted, so a bad
// TITLE does not leave a new type or path behind. A null saveTo or title skips that element
// altogether.
int ZOR_XmlImporter::GetReportData(ZOR_XmlElement* elem, uint32_t* type, char* saveTo, char* title) {
    if (!elem || !type) return 0;
    uint32_t value = 0;
    // The sentinel default makes TYPE required, and the last argument asks for a report when it is
    // missing. SAVE-TO and TITLE have "" as default, so leaving them out gives empty strings.
    if (!GetEnumProperty(elem, "TYPE", kReportTypes, ZOR_INVALID_ID, &value, 1)) return 0;
    char saveBuf[ZOR_PATH_SIZE] = {};
    char titleBuf[ZOR_NAME_SIZE] = {};
    if (saveTo && !GetStringValue(elem, "SAVE-TO", "", saveBuf, sizeof saveBuf)) return 0;
    if (title && !GetStringValue(elem, "TITLE", "", titleBuf, sizeof titleBuf)) return 0;
    *type = value;
    // The size given is that of the local buffer, so the caller's buffer must be at least as
    // large; its real size is not known here.
    if (saveTo) CopyText(saveBuf, saveTo, sizeof saveBuf);
    if (title) CopyText(titleBuf, title, sizeof titleBuf);
    return 1;
}
