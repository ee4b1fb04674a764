// The operator and values of a rule as the rule form shows them, and the
// reading of a posted rule form: every value is checked first, then stored.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "config/ZOR_ConfigObj.h"
#include "http/ZOR_HttpRuleAttributes.h"
#include "http/ZOR_HttpRules.h"
#include "rules/ZOR_SearchRuleAttr.h"
#include "rules/ZOR_SearchRuleClass.h"
#include "rules/ZOR_SearchRuleDate.h"
#include "rules/ZOR_SearchRuleExif.h"
#include "rules/ZOR_SearchRuleExt.h"
#include "rules/ZOR_SearchRuleList.h"
#include "rules/ZOR_SearchRuleName.h"
#include "rules/ZOR_SearchRulePattern.h"
#include "rules/ZOR_SearchRuleSize.h"
#include "rules/ZOR_SearchRuleText.h"
#include "rules/ZOR_SearchRuleTime.h"
#include "rules/ZOR_SearchRuleUser.h"
#include "text/ZOR_RegEx.h"
#include "text/ZOR_Token.h"

namespace {

// The highest number taken from the rule_units field, for sizes and for times alike: 0 to 3 pass,
// 4 is refused.
constexpr uint32_t kUnitsMax = 3;
constexpr size_t kDateTextMax = 11;

// A null buffer is skipped, so a caller may ask for one value only. Any other buffer must hold
// ZOR_HTTP_RULE_VALUE_SIZE bytes; longer text is cut to fit, with its closing zero.
void Put(char* buf, const std::string& text) {
    if (buf) snprintf(buf, ZOR_HTTP_RULE_VALUE_SIZE, "%s", text.c_str());
}

std::string Decimal(uint64_t value) {
    char text[32];
    snprintf(text, sizeof text, "%" PRIu64, value);
    return text;
}

// Only spaces and tabs at the ends go. For " 42 " the start is 1 and the last kept position 2, so
// 2 - 1 + 1 = 2 characters remain. Text of blanks alone has no start and returns early, before
// npos could reach the arithmetic.
std::string Trim(const std::string& text) {
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return "";
    return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

// Empty text is no number. Signs, blanks and decimal points are refused here because atoi and
// strtoull would quietly accept some of them.
bool IsDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// YYYY-MM-DD with a real month and day.
bool IsDateText(const std::string& text) {
    // The length comes first: it guarantees that positions 4 and 7 and the three substrings below
    // exist.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    if (!IsDigits(text.substr(0, 4)) || !IsDigits(text.substr(5, 2)) || !IsDigits(text.substr(8, 2))) return false;
    int year = atoi(text.substr(0, 4).c_str()), month = atoi(text.substr(5, 2).c_str());
    int day = atoi(text.substr(8, 2).c_str());
    // February has 29 days in this table, and the leap test afterwards takes the day back. So
    // 2023-02-29 passes the table and fails at the end, 2000-02-29 is accepted, and 1900-02-29 is
    // refused because 1900 divides by 100 but not by 400.
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month has to be tested before it is used as an index, or month 0 or 13 would read
    // outside the table.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return !(month == 2 && day == 29 && !leap);
}

// Splits on blanks and line ends. SetRuleValueExt needs just the number of words, while
// SetRuleValuePattern reads each word as one byte.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    size_t pos = 0;
    std::string word;
    while (ZOR_GetToken(text, &pos, " \t\r\n", word)) words.push_back(word);
    return words;
}

// Null when the object is not of class T. The type number and the class are separate facts about a
// rule, so a match of the number alone is not enough to use the pointer.
template <typename T>
T* Kind(ZOR_SearchRule* rule) {
    return dynamic_cast<T*>(rule);
}

// These range tests rely on the constants of a family standing next to each other; a new constant
// placed between the two ends joins the family in every dispatch below.
bool IsNameType(uint32_t type) { return type >= ZOR_RULE_NAME && type <= ZOR_RULE_NAMEONLY; }
bool IsTimeType(uint32_t type) { return type >= ZOR_RULE_ATIME && type <= ZOR_RULE_MTIME; }
bool IsDateType(uint32_t type) { return type >= ZOR_RULE_ADATE && type <= ZOR_RULE_MDATE; }

// The operator field of the rule's kind, or NULL for the kinds without one.
struct OperatorField {
    // Plain function pointers: the lambdas stored here cannot capture the rule, which is why it is
    // passed again with each call.
    uint32_t (*get)(ZOR_SearchRule*);
    void (*set)(ZOR_SearchRule*, uint32_t);
};

// The cast is tested once, here. The two lambdas use its result untested, so they must be called
// with the same rule that was given to FieldOf. A rule of another class gets two null pointers,
// the same as a kind without an operator.
template <typename T>
OperatorField FieldOf(ZOR_SearchRule* rule) {
    if (!Kind<T>(rule)) return {nullptr, nullptr};
    return {[](ZOR_SearchRule* r) { return Kind<T>(r)->GetOperator(); },
            [](ZOR_SearchRule* r, uint32_t op) { Kind<T>(r)->SetOperator(op); }};
}

// An owner rule is handled with the names, so its operator is found only if the object is also a
// ZOR_SearchRuleName. List rules end in the default branch.
OperatorField OperatorOf(ZOR_SearchRule* rule) {
    uint32_t type = rule->GetRuleType();
    if (IsNameType(type) || type == ZOR_RULE_USER) return FieldOf<ZOR_SearchRuleName>(rule);
    if (IsTimeType(type)) return FieldOf<ZOR_SearchRuleTime>(rule);
    if (IsDateType(type)) return FieldOf<ZOR_SearchRuleDate>(rule);
    switch (type) {
    case ZOR_RULE_EXTENSION: return FieldOf<ZOR_SearchRuleExt>(rule);
    case ZOR_RULE_SIZE: return FieldOf<ZOR_SearchRuleSize>(rule);
    case ZOR_RULE_ATTR: return FieldOf<ZOR_SearchRuleAttr>(rule);
    case ZOR_RULE_PATTERN: return FieldOf<ZOR_SearchRulePattern>(rule);
    case ZOR_RULE_TEXT: return FieldOf<ZOR_SearchRuleText>(rule);
    case ZOR_RULE_CATEGORY: return FieldOf<ZOR_SearchRuleClass>(rule);
    case ZOR_RULE_EXIF: return FieldOf<ZOR_SearchRuleExif>(rule);
    default: return {nullptr, nullptr};
    }
}

}  // namespace

// The result 0 covers a null rule, a kind without an operator and an object of the wrong class; a
// caller cannot tell these apart.
uint32_t ZOR_HttpRules::GetRuleOperator(ZOR_SearchRule* rule) {
    if (!rule) return 0;
    OperatorField field = OperatorOf(rule);
    return field.get ? field.get(rule) : 0;
}

// Returns 1 even where there is no operator to set. For a posted form the operator has to be
// stored before SetRuleValue runs, because the regular expression check for names and the range
// check for dates read it back from the rule.
int ZOR_HttpRules::SetRuleOperator(ZOR_SearchRule* rule, uint32_t op) {
    if (!rule) return 0;
    OperatorField field = OperatorOf(rule);
    if (field.set) field.set(rule, op);
    return 1;
}

// Both buffers are emptied first, so a null rule, an unknown type or an object of the wrong class
// leaves empty strings and not old content. The result is 0 only for a null rule here; the getters
// below return 1 even when they had nothing to write.
int ZOR_HttpRules::GetRuleValue(ZOR_SearchRule* rule, char* value1, char* value2) {
    Put(value1, "");
    Put(value2, "");
    if (!rule) return 0;
    uint32_t type = rule->GetRuleType();
    if (IsNameType(type) || type == ZOR_RULE_USER) return GetRuleValueName(rule, value1, value2);
    if (IsTimeType(type)) return GetRuleValueTime(rule, value1, value2);
    if (IsDateType(type)) return GetRuleValueDate(rule, value1, value2);
    switch (type) {
    case ZOR_RULE_RULES: {
        auto* list = Kind<ZOR_SearchRuleList>(rule);
        if (list) list->BuildDescription(m_user, value1, ZOR_HTTP_RULE_VALUE_SIZE);
        return 1;
    }
    case ZOR_RULE_EXTENSION: return GetRuleValueExt(rule, value1, value2);
    case ZOR_RULE_SIZE: return GetRuleValueSize(rule, value1, value2);
    case ZOR_RULE_ATTR: return GetRuleValueAttr(rule, value1, value2);
    case ZOR_RULE_PATTERN: return GetRuleValuePattern(rule, value1, value2);
    case ZOR_RULE_TEXT: return GetRuleValueText(rule, value1, value2);
    case ZOR_RULE_CATEGORY: return GetRuleValueClass(rule, value1, value2);
    case ZOR_RULE_EXIF: return GetRuleValueExif(rule, value1, value2);
    default: return 1;
    }
}

// Serves the owner rules too, as GetRuleValue sends them here.
int ZOR_HttpRules::GetRuleValueName(ZOR_SearchRule* rule, char* value1, char*) {
    if (auto* name = Kind<ZOR_SearchRuleName>(rule)) Put(value1, name->GetValue());
    return 1;
}

int ZOR_HttpRules::GetRuleValueExt(ZOR_SearchRule* rule, char* value1, char*) {
    if (auto* ext = Kind<ZOR_SearchRuleExt>(rule)) Put(value1, ext->GetExtData());
    return 1;
}

// The units are not part of the two values; they are posted back in a field of their own,
// rule_units.
int ZOR_HttpRules::GetRuleValueSize(ZOR_SearchRule* rule, char* value1, char* value2) {
    auto* size = Kind<ZOR_SearchRuleSize>(rule);
    if (!size) return 1;
    Put(value1, Decimal(size->GetSize1()));
    Put(value2, Decimal(size->GetSize2()));
    return 1;
}

int ZOR_HttpRules::GetRuleValueTime(ZOR_SearchRule* rule, char* value1, char* value2) {
    auto* time = Kind<ZOR_SearchRuleTime>(rule);
    if (!time) return 1;
    Put(value1, Decimal(time->GetCount1()));
    Put(value2, Decimal(time->GetCount2()));
    return 1;
}

int ZOR_HttpRules::GetRuleValueAttr(ZOR_SearchRule* rule, char* value1, char*) {
    auto* attr = Kind<ZOR_SearchRuleAttr>(rule);
    if (!attr) return 1;
    std::string words;
    // The words come out in the order of the table, whatever the order in which they were chosen,
    // with one space between them. A mask bit without a table entry leaves no trace in the text.
    for (const auto& a : ZOR_HTTP_RULE_ATTRIBUTES) {
        if (!(attr->GetMask() & a.bit)) continue;
        if (!words.empty()) words += ' ';
        words += a.word;
    }
    Put(value1, words);
    return 1;
}

int ZOR_HttpRules::GetRuleValuePattern(ZOR_SearchRule* rule, char* value1, char* value2) {
    auto* pattern = Kind<ZOR_SearchRulePattern>(rule);
    if (!pattern) return 1;
    Put(value1, pattern->GetHexPattern());
    // The position is written in decimal, the form in which PostedNumber reads it back; the bytes
    // of the pattern stay hexadecimal.
    Put(value2, Decimal(pattern->GetPosition()));
    return 1;
}

int ZOR_HttpRules::GetRuleValueText(ZOR_SearchRule* rule, char* value1, char*) {
    if (auto* text = Kind<ZOR_SearchRuleText>(rule)) Put(value1, text->GetText());
    return 1;
}

int ZOR_HttpRules::GetRuleValueClass(ZOR_SearchRule* rule, char* value1, char*) {
    if (auto* cls = Kind<ZOR_SearchRuleClass>(rule)) Put(value1, cls->GetDisplayName());
    return 1;
}

int ZOR_HttpRules::GetRuleValueDate(ZOR_SearchRule* rule, char* value1, char* value2) {
    auto* date = Kind<ZOR_SearchRuleDate>(rule);
    if (!date) return 1;
    Put(value1, date->GetDateText1());
    Put(value2, date->GetDateText2());
    return 1;
}

int ZOR_HttpRules::GetRuleValueExif(ZOR_SearchRule* rule, char* value1, char*) {
    if (auto* exif = Kind<ZOR_SearchRuleExif>(rule)) Put(value1, exif->GetValue());
    return 1;
}

// The result has three values the setters depend on: 1 for a field that is there, even if empty, 0
// for a missing field or form, and -1 for a refused one, with the error already on the page. The
// output is written only for 1.
int ZOR_HttpRules::PostedText(ZOR_HttpPage* page, ZOR_ConfigObj* form, const char* name, std::string* out) {
    const char* text = form ? form->GetField(name) : nullptr;
    if (!text) return 0;
    std::string value = text;
    // The limit counts bytes, not characters, and a value of exactly ZOR_RULE_MAX_VALUE bytes
    // still passes.
    if (value.size() > ZOR_RULE_MAX_VALUE) {
        Error(page, "The value of %s is too long (%zu bytes, at most %u).", name, value.size(), ZOR_RULE_MAX_VALUE);
        return -1;
    }
    *out = std::move(value);
    return 1;
}

// Results as in PostedText, except that a blank field counts as missing. A setter therefore leaves
// the stored number alone when the user clears the field, whereas a typed 0 is a real value.
int ZOR_HttpRules::PostedNumber(ZOR_HttpPage* page, ZOR_ConfigObj* form, const char* name, const char* what,
                                uint64_t max, uint64_t* out) {
    std::string text;
    int got = PostedText(page, form, name, &text);
    if (got <= 0) return got;
    text = Trim(text);
    if (text.empty()) return 0;
    // strtoull sets errno only on failure, so a value left by an earlier call would look like an
    // overflow.
    errno = 0;
    // UINT64_MAX, 18446744073709551615, has 20 digits. Longer text is not converted at all, and
    // 99999999999999999999, also 20 digits, is caught by ERANGE. Leading zeros count towards the
    // 20.
    unsigned long long value = IsDigits(text) && text.size() <= 20 ? strtoull(text.c_str(), nullptr, 10) : 0;
    if (!IsDigits(text) || text.size() > 20 || errno == ERANGE || value > max) {
        Error(page, "Invalid %s - %s", what, text.c_str());
        return -1;
    }
    *out = value;
    return 1;
}

// Names and texts: their rules cannot be prepared without a value.
int ZOR_HttpRules::RequiredText(ZOR_HttpPage* page, ZOR_SearchRule* rule, ZOR_ConfigObj* form, std::string* value) {
    int got = PostedText(page, form, "rule_value", value);
    if (got <= 0) return got;
    if (!value->empty()) return 1;
    Error(page, "%s is empty.", GetRuleValueDescription(rule->GetRuleType()));
    return -1;
}

// Used when the type number and the class of the object disagree; the setters hand its result on
// as their own.
int ZOR_HttpRules::WrongKind(ZOR_HttpPage* page, ZOR_SearchRule* rule) {
    return Error(page, "Invalid rule type - %lu", static_cast<unsigned long>(rule->GetRuleType()));
}

// Returns 1 when the form is accepted, including when it holds no field for the rule, and 0 when
// rule or form is null or a value was refused.
int ZOR_HttpRules::SetRuleValue(ZOR_HttpPage* page, ZOR_SearchRule* rule, ZOR_ConfigObj* form) {
    if (!rule || !form) return 0;
    uint32_t type = rule->GetRuleType();
    if (IsNameType(type)) return SetRuleValueName(page, rule, form);
    if (IsTimeType(type)) return SetRuleValueTime(page, rule, form);
    if (IsDateType(type)) return SetRuleValueDate(page, rule, form);
    switch (type) {
    case ZOR_RULE_USER: return SetRuleValueUser(page, rule, form);
    case ZOR_RULE_EXTENSION: return SetRuleValueExt(page, rule, form);
    case ZOR_RULE_SIZE: return SetRuleValueSize(page, rule, form);
    case ZOR_RULE_PATTERN: return SetRuleValuePattern(page, rule, form);
    case ZOR_RULE_TEXT: return SetRuleValueText(page, rule, form);
    case ZOR_RULE_EXIF: return SetRuleValueExif(page, rule, form);
    case ZOR_RULE_CATEGORY: return SetRuleValueClass(page, rule, form);
    default: return 1;  // lists and attributes: their selection pages set them
    }
}

int ZOR_HttpRules::SetRuleValueName(ZOR_HttpPage* page, ZOR_SearchRule* rule, ZOR_ConfigObj* form) {
    auto* name = Kind<ZOR_SearchRuleName>(rule);
    if (!name) return WrongKind(page, rule);
    std::string value;
    int got = RequiredText(page, rule, form, &value);
    // Turns the three-way result into the setter's own: a missing field is success with nothing
    // changed, a refused one is failure.
    if (got <= 0) return got == 0;
    // A trial compilation on a temporary object, done before SetValue so that the rule never takes
    // over an expression that does not compile. With other operators the text is stored without
    // this check.
    if (name->GetOperator() == ZOR_OP_REGEX) {
        ZOR_RegEx regex;
        std::string error;
        if (!regex.Compile(value.c_str(), &error))
            return Error(page, "Invalid RegEx Pattern: %s (%s)", value.c_str(), error.c_str());
    }
    name->SetValue(value.c_str());
    return 1;
}

// Reading an owner rule goes through ZOR_SearchRuleName, but storing asks for ZOR_SearchRuleUser.
int ZOR_HttpRules::SetRuleValueUser(ZOR_HttpPage* page, ZOR_SearchRule* rule, ZOR_ConfigObj* form) {
    auto* user = Kind<ZOR_SearchRuleUser>(rule);
    if (!user) return WrongKind(page, rule);
    // An owner rule without a value matches nothing: stored empty.
    std::string value;
    int got = PostedText(page, form, "rule_value", &value);
    if (got > 0) user->SetValue(value.c_str());
    return got >= 0;
}

int ZOR_HttpRules::SetRuleValueExt(ZOR_HttpPage* page, ZOR_SearchRule* rule, ZOR_ConfigObj* form) {
    auto* ext = Kind<ZOR_SearchRuleExt>(rule);
    if (!ext) return WrongKind(page, rule);
    std::string value;
    int got = PostedText(page, form, "rule_value", &value);
    if (got <= 0) return got == 0;
    // The words are only counted. What gets stored is the text as posted, with its own spacing.
    size_t count = Words(value).size();
    if (count > ZOR_EXT_MAX_COUNT)
        return Error(page, "At most %u extensions can be given (%zu were entered).", ZOR_EXT_MAX_COUNT, count);
    ext->SetExtData(value.c_str());
    return 1;
}

int ZOR_HttpRules::SetRuleValueSize(ZOR_HttpPage* page, ZOR_SearchRule* rule, ZOR_ConfigObj* form) {
    auto* size = Kind<ZOR_SearchRuleSize>(rule);
    if (!size) return WrongKind(page, rule);
    uint64_t size1 = 0, size2 = 0, units = 0;
    // All three fields are read before the first one is stored. A form with size 10 and units 7
    // fails at the units, and the rule keeps its old size as well.
    int got1 = PostedNumber(page, form, "rule_value", "file size", UINT64_MAX, &size1);
    if (got1 < 0) return 0;
    int got2 = PostedNumber(page, form, "second_value", "second file size", UINT64_MAX, &size2);
    if (got2 < 0) return 0;
    int gotUnits = PostedNumber(page, form, "rule_units", "size units", kUnitsMax, &units);
    if (gotUnits < 0) return 0;
    if (got1) size->SetSize1(size1);
    if (got2) size->SetSize2(size2);
    if (gotUnits) size->SetUnits(static_cast<uint32_t>(units));
    return 1;
}

int ZOR_HttpRules::SetRuleValueTime(ZOR_HttpPage* page, ZOR_SearchRule* rule, ZOR_ConfigObj* form) {
    auto* time = Kind<ZOR_SearchRuleTime>(rule);
    if (!time) return WrongKind(page, rule);
    uint64_t count1 = 0, count2 = 0, units = 0;
    // The UINT32_MAX limit is what makes the casts below lossless: 4294967295 passes, 4294967296
    // is refused.
    int got1 = PostedNumber(page, form, "rule_value", "time value", UINT32_MAX, &count1);
    if (got1 < 0) return 0;
    int got2 = PostedNumber(page, form, "second_value", "second time value", UINT32_MAX, &count2);
    if (got2 < 0) return 0;
    int gotUnits = PostedNumber(page, form, "rule_units", "time units", kUnitsMax, &units);
    if (gotUnits < 0) return 0;
    if (got1) time->SetCount1(static_cast<uint32_t>(count1));
    if (got2) time->SetCount2(static_cast<uint32_t>(count2));
    if (gotUnits) time->SetUnits(static_cast<uint32_t>(units));
    return 1;
}

int ZOR_HttpRules::SetRuleValueDate(ZOR_HttpPage* page, ZOR_SearchRule* rule, ZOR_ConfigObj* form) {
    auto* date = Kind<ZOR_SearchRuleDate>(rule);
    if (!date) return WrongKind(page, rule);
    // Starts from the stored dates and lets the posted ones replace them, so the checks below see
    // the pair as it would be stored, even if the form sends one date only.
    std::string texts[2] = {date->GetDateText1(), date->GetDateText2()};
    const char* names[2] = {"rule_value", "second_value"};
    for (int i = 0; i < 2; ++i) {
        std::string posted;
        int got = PostedText(page, form, names[i], &posted);
        if (got < 0) return 0;
        posted = Trim(posted);
        // A blank field keeps the stored date; it does not clear it.
        if (got == 0 || posted.empty()) continue;
        if (posted.size() > kDateTextMax || !IsDateText(posted))
            return Error(page, "Invalid reference date string - %s (the form is YYYY-MM-DD)", posted.c_str());
        texts[i] = posted;
    }
    // These two operators compare with both dates, so both must be present. For the others a
    // missing second date is accepted.
    bool range = date->GetOperator() == ZOR_OP_IN || date->GetOperator() == ZOR_OP_NI;
    if (texts[0].empty()) return Error(page, "%s is empty.", GetRuleValueDescription(rule->GetRuleType()));
    if (range && texts[1].empty()) return Error(page, "The second date of the range is empty.");
    // Copies, taken before the rule is changed, so that the old dates can be put back.
    std::string old1 = date->GetDateText1(), old2 = date->GetDateText2();
    date->SetDateTexts(texts[0].c_str(), texts[1].c_str());
    // Init has the last word: it can refuse dates that passed the format check. Then the old texts
    // return and Init runs again, so that what it prepares matches them and not the refused ones.
    if (date->Init(nullptr, nullptr, nullptr)) return 1;
    date->SetDateTexts(old1.c_str(), old2.c_str());
    date->Init(nullptr, nullptr, nullptr);
    return Error(page, "Invalid reference date string - %s", texts[0].c_str());
}

int ZOR_HttpRules::SetRuleValuePattern(ZOR_HttpPage* page, ZOR_SearchRule* rule, ZOR_ConfigObj* form) {
    auto* pattern = Kind<ZOR_SearchRulePattern>(rule);
    if (!pattern) return WrongKind(page, rule);
    std::string value;
    int got = PostedText(page, form, "rule_value", &value);
    if (got < 0) return 0;
    std::vector<unsigned char> bytes;
    if (got) {
        std::vector<std::string> words = Words(value);
        if (words.empty()) return Error(page, "%s is empty.", GetRuleValueDescription(ZOR_RULE_PATTERN));
        // One word makes one byte, so the number of words is the length of the pattern and can be
        // checked before converting anything.
        if (words.size() > ZOR_PATTERN_MAX_BYTES)
            return Error(page, "The HEX pattern is longer than %u bytes.", ZOR_PATTERN_MAX_BYTES);
        for (const std::string& word : words) {
            // A byte: at most two digits after leading zeros.
            size_t digits = word.find_first_not_of('0');
            bool hex = word.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
            if (!hex || (digits != std::string::npos && word.size() - digits > 2))
                return Error(page, "Invalid hexadecimal byte - %s", word.c_str());
            // "000A" has its first other digit at position 3, leaving "A", which is 10. "1FF"
            // leaves three digits and was refused above. A word of zeros alone has no such
            // position and becomes "0".
            std::string byte = digits == std::string::npos ? "0" : word.substr(digits);
            // Two hexadecimal digits give at most 255, so the cast loses nothing.
            bytes.push_back(static_cast<unsigned char>(strtoul(byte.c_str(), nullptr, 16)));
        }
    }
    uint64_t position = 0;
    // Read before the pattern is stored: a bad position must leave the old bytes in place too.
    int gotPos = PostedNumber(page, form, "second_value", "pattern position", UINT64_MAX, &position);
    if (gotPos < 0) return 0;
    // A posted pattern holds at least one byte by now, since blank text was refused. If only the
    // position was posted, the bytes stay as they were.
    if (got) pattern->SetPattern(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (gotPos) pattern->SetPosition(position);
    return 1;
}

// The text is kept with its outer blanks, as they can matter in a search. An empty one is an
// error, a missing one leaves the rule unchanged.
int ZOR_HttpRules::SetRuleValueText(ZOR_HttpPage* page, ZOR_SearchRule* rule, ZOR_ConfigObj* form) {
    auto* text = Kind<ZOR_SearchRuleText>(rule);
    if (!text) return WrongKind(page, rule);
    std::string value;
    int got = RequiredText(page, rule, form, &value);
    if (got > 0) text->SetText(value.c_str());
    return got >= 0;
}

int ZOR_HttpRules::SetRuleValueExif(ZOR_HttpPage* page, ZOR_SearchRule* rule, ZOR_ConfigObj* form) {
    auto* exif = Kind<ZOR_SearchRuleExif>(rule);
    if (!exif) return WrongKind(page, rule);
    // Compared with the tag's text as it is: an empty value is stored empty.
    std::string value;
    int got = PostedText(page, form, "rule_value", &value);
    if (got > 0) exif->SetValue(value.c_str());
    return got >= 0;
}

// The category is chosen on its own page.
int ZOR_HttpRules::SetRuleValueClass(ZOR_HttpPage*, ZOR_SearchRule*, ZOR_ConfigObj*) { return 1; }
