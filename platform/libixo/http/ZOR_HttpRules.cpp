// The texts of the rule kinds, the rule table and the rows of the rule form.
#include "http/ZOR_HttpRules.h"
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <vector>
#include "http/ZOR_HttpEscape.h"
#include "http/ZOR_HttpPage.h"
#include "http/ZOR_HttpServer.h"
#include "rules/ZOR_SearchRuleExif.h"
#include "rules/ZOR_SearchRuleList.h"
#include "rules/ZOR_SearchRuleSize.h"
#include "rules/ZOR_SearchRuleTime.h"
#include "settings/ZOR_IxoConfigUser.h"

namespace {

// Turns rule types, operators and units into the HTML of the rule table and the rule form. The
// static tables pair a number with the text shown for it; OperatorsOf and UnitsOf pick the table
// that fits a type, and AddOptions writes it as option elements. ShowRule writes the form rows in
// the order type, EXIF tag, operator, value and units, and stops at the first step that returns 0.
// Rows that do not apply to the rule are still written but hidden by their style. IsRuleOperator
// searches the same tables, so the operators offered and the operators accepted come from one
// place.
struct Option {
    uint32_t value;
    const char* text;
};

// Points into one of the static tables without copying it. A count below the table's length offers
// only its leading entries, and a null pointer goes only with a count of 0.
struct OptionList {
    const Option* options;
    size_t count;
};

// The order matters: the first kShortNameOps entries, up to 13, are the ones the shorter lists
// offer. An operator meant for all these types has to be placed among them, and the count raised
// with it.
const Option kNameOps[] = {{0, "Equals"},      {7, "Not Equal"}, {10, "Contains"},  {11, "Not Contain"},
                           {8, "Begins With"}, {9, "Not Begin"}, {12, "Ends With"}, {13, "Not End Width"},
                           {19, "RegEx"},      {20, "Wildcard"}};
constexpr size_t kShortNameOps = 8;  // the extension, EXIF and owner rules stop before RegEx
const Option kSizeOps[] = {{2, "More Than"}, {1, "Less Than"},    {4, "More or Equal"}, {3, "Less Or Equal"},
                           {5, "In Range"},  {6, "Out Of Range"}, {0, "Equals"},        {7, "Not Equal"}};
const Option kTimeOps[] = {{14, "Today"},
                           {15, "During This Week"},
                           {16, "During This Month"},
                           {17, "During This Year"},
                           {2, "More Than"},
                           {1, "Less Than"},
                           {4, "More or Equal"},
                           {3, "Less or Equal"},
                           {5, "In Range"},
                           {6, "Out Of Range"},
                           {0, "Equals"},
                           {7, "Not Equal"}};
// 0 and 7 are the numbers that other tables word as Equals and Not Equal; only the wording changes
// for attributes.
const Option kAttrOps[] = {{0, "Having Attributes"}, {7, "Not Having Attributes"}};
const Option kPatternOps[] = {{0, "Containing HEX Pattern"}, {7, "Not Containing HEX Pattern"}};
// Text rules use the Contains pair 10 and 11 of kNameOps, not the 0 and 7 of the pattern rules.
const Option kTextOps[] = {{10, "Containing Text Pattern"}, {11, "Not Containing Text Pattern"}};
const Option kClassOps[] = {{0, "Categorized As"}, {7, "Not Categorized As"}};
const Option kDateOps[] = {{2, "More Recent Than"}, {1, "Older Than"},   {4, "Recent or Equal"}, {3, "Older or Equal"},
                           {5, "In Range"},         {6, "Out Of Range"}, {0, "Equals"},          {7, "Not Equal"}};
// The single entry means that IsRuleOperator accepts only 0 for a nested list.
const Option kListOps[] = {{0, "Select Nested File Matching Rules"}};

const Option kSizeUnits[] = {{0, "Bytes"}, {1, "KBytes"}, {2, "MBytes"}, {3, "GBytes"}};
const Option kTimeUnits[] = {{0, "Days"}, {1, "Weeks"}, {2, "Months"}, {3, "Years"}};

// The type list of the form, in its order.
const Option kTypeOptions[] = {
    {ZOR_RULE_NAME, "File Name"},
    {ZOR_RULE_EXTENSION, "File Extension"},
    {ZOR_RULE_FULLNAME, "Full Path"},
    {ZOR_RULE_CATEGORY, "File Category"},
    {ZOR_RULE_SIZE, "File Size"},
    {ZOR_RULE_ATTR, "File Attributes"},
    {ZOR_RULE_USER, "User Name"},
    {ZOR_RULE_CTIME, "Creation Time"},
    {ZOR_RULE_MTIME, "Modification Time"},
    {ZOR_RULE_ATIME, "Last Access Time"},
    {ZOR_RULE_CDATE, "Creation Date"},
    {ZOR_RULE_MDATE, "Modification Date"},
    {ZOR_RULE_ADATE, "Last Access Date"},
    {ZOR_RULE_TEXT, "Text String"},
    {ZOR_RULE_PATTERN, "Binary HEX Pattern"},
    {ZOR_RULE_EXIF, "JPEG Images EXIF Tag"},
    {ZOR_RULE_RULES, "Nested File Matching Rules"},
};

// Relies on the name types being one unbroken run of numbers. A new type numbered inside the run
// would take over the name operators and the name icon; the next two tests depend on their runs in
// the same way.
bool IsNameType(uint32_t type) { return type >= ZOR_RULE_NAME && type <= ZOR_RULE_NAMEONLY; }
bool IsTimeType(uint32_t type) { return type >= ZOR_RULE_ATIME && type <= ZOR_RULE_MTIME; }
bool IsDateType(uint32_t type) { return type >= ZOR_RULE_ADATE && type <= ZOR_RULE_MDATE; }
// Period operators need no number from the user, so for time types they hide both the value row
// and the units row.
bool IsPeriodOp(uint32_t op) { return op >= ZOR_OP_TODAY && op <= ZOR_OP_YEAR; }
// The operators that take two bounds: they show the second value row and label the first one
// "From".
bool IsRangeOp(uint32_t op) { return op == ZOR_OP_IN || op == ZOR_OP_NI; }

// Gives an empty list for a type it does not know, so the operator select stays empty and
// IsRuleOperator refuses whatever is posted for it.
OptionList OperatorsOf(uint32_t type) {
    if (IsNameType(type)) return {kNameOps, std::size(kNameOps)};
    if (type == ZOR_RULE_EXTENSION || type == ZOR_RULE_EXIF || type == ZOR_RULE_USER) return {kNameOps, kShortNameOps};
    if (type == ZOR_RULE_SIZE) return {kSizeOps, std::size(kSizeOps)};
    if (IsTimeType(type)) return {kTimeOps, std::size(kTimeOps)};
    if (IsDateType(type)) return {kDateOps, std::size(kDateOps)};
    switch (type) {
    case ZOR_RULE_RULES: return {kListOps, std::size(kListOps)};
    case ZOR_RULE_ATTR: return {kAttrOps, std::size(kAttrOps)};
    case ZOR_RULE_PATTERN: return {kPatternOps, std::size(kPatternOps)};
    case ZOR_RULE_TEXT: return {kTextOps, std::size(kTextOps)};
    case ZOR_RULE_CATEGORY: return {kClassOps, std::size(kClassOps)};
    default: return {nullptr, 0};
    }
}

// Only size and time types have units. The others, dates included, get an empty list, and
// GetUnitsRowStyle hides the row.
OptionList UnitsOf(uint32_t type) {
    if (type == ZOR_RULE_SIZE) return {kSizeUnits, std::size(kSizeUnits)};
    if (IsTimeType(type)) return {kTimeUnits, std::size(kTimeUnits)};
    return {nullptr, 0};
}

// Decides by the object's class and not by its type number. A null rule fails both casts and gives
// 0, as does a rule without units.
uint32_t UnitsOfRule(ZOR_SearchRule* rule) {
    if (auto* size = dynamic_cast<ZOR_SearchRuleSize*>(rule)) return size->GetUnits();
    if (auto* time = dynamic_cast<ZOR_SearchRuleTime*>(rule)) return time->GetUnits();
    return 0;
}

// When no value equals selected, no option is marked and the browser picks the one to show. The
// texts go in unescaped, which works because they are literals of this file without markup
// characters; a text from elsewhere would need escaping first.
void AddOptions(ZOR_HttpPage* page, OptionList list, uint32_t selected) {
    for (size_t i = 0; i < list.count; ++i)
        page->AddString("<option value='%lu'%s>%s</option>", static_cast<unsigned long>(list.options[i].value),
                        list.options[i].value == selected ? " selected" : "", list.options[i].text);
}

// A session id inside a link: as a URL component, then as attribute text.
std::string LinkText(const char* text) { return ZOR_HttpEscape::Html(ZOR_HttpEscape::Url(text ? text : "")); }

// A null rule and a failed BuildFullId both give an empty string, so callers can put the result
// into a link without a test of their own.
std::string FullId(ZOR_SearchRule* rule) {
    char id[ZOR_HTTP_RULE_VALUE_SIZE] = "";
    uint32_t len = 0;
    if (!rule || !rule->BuildFullId(id, sizeof id, &len)) return "";
    return id;
}

}  // namespace

// The object counts as valid only with both pointers set. ShowRuleExifTag and the selection pages
// test m_valid before they use them, and both must outlive this object.
ZOR_HttpRules::ZOR_HttpRules(ZOR_IxoConfigUser* user, ZOR_HttpServer* server) : m_user(user), m_server(server) {
    m_valid = user && server ? 1 : 0;
}

// Returns a bare file name; ShowRuleList puts "resources/" in front of it. An unknown type gets
// the question icon instead of a null pointer, so the result can go straight into a format string.
const char* ZOR_HttpRules::GetRuleIcon(uint32_t type) {
    if (IsNameType(type)) return "name_16px.png";
    if (IsTimeType(type)) return "time_16px.png";
    if (IsDateType(type)) return "date_16px.png";
    switch (type) {
    case ZOR_RULE_RULES: return "profiles_16px.png";
    case ZOR_RULE_EXTENSION: return "extension_16px.png";
    case ZOR_RULE_SIZE: return "size_16px.png";
    case ZOR_RULE_ATTR: return "attr_16px.png";
    case ZOR_RULE_PATTERN: return "bin_16px.png";
    case ZOR_RULE_TEXT: return "text_16px.png";
    case ZOR_RULE_CATEGORY: return "plugin_16px.png";
    case ZOR_RULE_EXIF: return "image_16px.png";
    case ZOR_RULE_USER: return "user_16px.png";
    default: return "ask_16px.png";
    }
}

// Types are listed one by one here because the label differs inside a family. A new rule type also
// needs its entry in GetRuleIcon, OperatorsOf and kTypeOptions, or it falls back to the default
// texts and an empty operator list.
const char* ZOR_HttpRules::GetRuleValueDescription(uint32_t type) {
    switch (type) {
    case ZOR_RULE_RULES: return "Nested Rules";
    case ZOR_RULE_NAME: return "File Name";
    case ZOR_RULE_PATH: return "File Path";
    case ZOR_RULE_FULLNAME: return "Full File Name";
    case ZOR_RULE_DIRNAME: return "Directory Name";
    case ZOR_RULE_NAMEONLY: return "File Name";
    case ZOR_RULE_EXTENSION: return "Extensions";
    case ZOR_RULE_SIZE: return "File Size";
    case ZOR_RULE_ATIME: return "Last Access Time";
    case ZOR_RULE_CTIME: return "Creation Time";
    case ZOR_RULE_MTIME: return "Modification Time";
    case ZOR_RULE_ATTR: return "File Attributes";
    case ZOR_RULE_PATTERN: return "Binary Pattern";
    case ZOR_RULE_TEXT: return "Text String";
    case ZOR_RULE_CATEGORY: return "File Category";
    case ZOR_RULE_ADATE: return "Last Access Date";
    case ZOR_RULE_CDATE: return "Creation Date";
    case ZOR_RULE_MDATE: return "Modification Date";
    case ZOR_RULE_EXIF: return "Tag Value";
    case ZOR_RULE_USER: return "User Name";
    default: return "Rule Value";
    }
}

// The second box holds a position for a pattern rule and the upper bound of a range for the rest.
const char* ZOR_HttpRules::GetSecondValueDescription(uint32_t type) {
    return type == ZOR_RULE_PATTERN ? "Position" : "To";
}

const char* ZOR_HttpRules::GetRuleUnitsDescription(uint32_t type) {
    if (type == ZOR_RULE_SIZE) return "Size Units";
    if (IsTimeType(type)) return "Time Units";
    return "Units";
}

// The kinds whose value is chosen on a page of its own.
const char* ZOR_HttpRules::GetValueEntryStyle(uint32_t type) {
    // The narrower box, 208 instead of 275 pixels, goes with the types that have a Select button
    // beside it. The condition has to match the one in GetSelectValueStyle.
    bool select = type == ZOR_RULE_RULES || type == ZOR_RULE_ATTR || type == ZOR_RULE_CATEGORY;
    return select ? "width: 208px;" : "width: 275px;";
}

const char* ZOR_HttpRules::GetSelectValueStyle(uint32_t type) {
    bool select = type == ZOR_RULE_RULES || type == ZOR_RULE_ATTR || type == ZOR_RULE_CATEGORY;
    return select ? "display: inline;" : "display: none;";
}

// A modification time rule with the operator "Today" hides the row, while "More Than" shows it.
// Date types keep the row for any operator.
const char* ZOR_HttpRules::GetValueRowStyle(uint32_t type, uint32_t op) {
    return IsTimeType(type) && IsPeriodOp(op) ? "display: none;" : "display: table-row;";
}

// A pattern rule shows its position whatever the operator is. Size, time and date rules show the
// row only for a range operator; any other type hides it even if op is a range number.
const char* ZOR_HttpRules::GetSecondValueStyle(uint32_t type, uint32_t op) {
    if (type == ZOR_RULE_PATTERN) return "display: table-row;";
    bool ranged = type == ZOR_RULE_SIZE || IsTimeType(type) || IsDateType(type);
    return ranged && IsRangeOp(op) ? "display: table-row;" : "display: none;";
}

// A size needs its unit with each operator; a time needs one unless the operator is a period such
// as "Today".
const char* ZOR_HttpRules::GetUnitsRowStyle(uint32_t type, uint32_t op) {
    if (type == ZOR_RULE_SIZE) return "display: table-row;";
    return IsTimeType(type) && !IsPeriodOp(op) ? "display: table-row;" : "display: none;";
}

// Looks only at the entries offered for the type. For example, 19 (RegEx) is found for a file
// name, but for an extension the search ends after eight entries and the result is 0.
int ZOR_HttpRules::IsRuleOperator(uint32_t type, uint32_t op) {
    OptionList list = OperatorsOf(type);
    for (size_t i = 0; i < list.count; ++i)
        if (list.options[i].value == op) return 1;
    return 0;
}

// An empty list still gives the table with its header row and the result 1. Both links of a row
// carry the list's id as pid and the rule's own id as rid.
int ZOR_HttpRules::ShowRuleList(ZOR_HttpPage* page, ZOR_SearchRuleList* list, const char* sid, uint32_t cid) {
    if (!page || !list) return 0;
    page->AddString("<table border=0 padding=0 cellpadding=0 cellspacing=0 class='rules'>");
    page->AddString(
        "<tr><th style='padding: 0px;' width=28></th><th>Rule Description</th><th width=60>Tools</th></tr>");
    std::string link = LinkText(sid);
    std::string listId = ZOR_HttpEscape::Html(FullId(list));
    const auto& rules = list->GetRuleList();
    for (size_t i = 0; i < rules.size(); ++i) {
        ZOR_SearchRule* rule = rules[i].get();
        // Starts out zeroed, so a description that is not written shows as an empty cell.
        std::vector<char> text(ZOR_HTTP_RULE_VALUE_SIZE, '\0');
        rule->BuildDescription(m_user, text.data(), ZOR_HTTP_RULE_VALUE_SIZE);
        // The test for a single rule comes first because that rule is both the first and the last.
        // Three rules get fr, nr and lr; two get fr and lr.
        const char* cls = rules.size() == 1 ? "qzr" : i == 0 ? "fr" : i + 1 == rules.size() ? "lr" : "nr";
        std::string ruleId = ZOR_HttpEscape::Html(FullId(rule));
        // The description may hold text typed by a user, so it is escaped; the icon name is a
        // literal and goes in as it is.
        page->AddString(
            "<tr class='%s'><td style='text-align: center;'><img align=top src='resources/%s'></td><td>%s</td><td>",
            cls, GetRuleIcon(rule->GetRuleType()), ZOR_HttpEscape::Html(text.data()).c_str());
        page->AddString(
            "<a class='nf' href='edit_command_rule?sid=%s&cid=%lu&pid=%s&rid=%s'><img title='Edit Rule' "
            "align=top src='resources/options_16px.png'></a>",
            link.c_str(), static_cast<unsigned long>(cid), listId.c_str(), ruleId.c_str());
        page->AddString(
            "<a class='nf' href='delete_command_rule?sid=%s&cid=%lu&pid=%s&rid=%s'><img title='Delete Rule' "
            "align=top src='resources/delete_16px.png'></a>",
            link.c_str(), static_cast<unsigned long>(cid), listId.c_str(), ruleId.c_str());
        page->AddString("</td></tr>");
    }
    page->AddString("</table>");
    return 1;
}

// The order of the calls is the order of the rows on the page. Rows written before a failing step
// stay there, so a caller has to treat 0 as an incomplete form.
int ZOR_HttpRules::ShowRule(ZOR_HttpPage* page, ZOR_SearchRule* rule) {
    return ShowRuleType(page, rule) && ShowRuleExifTag(page, rule) && ShowRuleOperator(page, rule) &&
           ShowRuleValue(page, rule);
}

int ZOR_HttpRules::ShowRuleType(ZOR_HttpPage* page, ZOR_SearchRule* rule) {
    if (!page || !rule) return 0;
    const char* pad = " style='padding-top: 10px;'";
    page->AddString(
        "<tr><td%s>Match Files By:</td><td%s><select id='rule_type' name='rule_type' class='rule_type' "
        "onChange=\"ruleTypeChanged();\">",
        pad, pad);
    AddOptions(page, {kTypeOptions, std::size(kTypeOptions)}, rule->GetRuleType());
    page->AddString("</select></td></tr>");
    return 1;
}

// Needs m_valid, unlike the other row methods, because the tag description comes from m_user.
int ZOR_HttpRules::ShowRuleExifTag(ZOR_HttpPage* page, ZOR_SearchRule* rule) {
    if (!m_valid || !page || !rule) return 0;
    bool exif = rule->GetRuleType() == ZOR_RULE_EXIF;
    std::string value;
    // The value is filled only when the type number and the object's class agree; otherwise the
    // input stays empty.
    if (auto* e = exif ? dynamic_cast<ZOR_SearchRuleExif*>(rule) : nullptr) {
        char text[ZOR_HTTP_RULE_VALUE_SIZE];
        // The tag is shown in hex, so 271 becomes "10F" followed by its description in brackets. A
        // longer text is cut to fit the buffer.
        snprintf(text, sizeof text, "%lX (%s)", static_cast<unsigned long>(e->GetTag()),
                 m_user->GetExifTagDescription(e->GetTag()));
        value = text;
    }
    page->AddString(
        "<tr id='exif_row' style='%s'><td>JPEG EXIF Tag:</td><td><input type='text' id='exif_tag' "
        "name='exif_tag' class='exif_tag' value='%s'>",
        exif ? "display: table-row;" : "display: none;", ZOR_HttpEscape::Html(value).c_str());
    page->AddString(
        "<input id='select_exif_tag' class='select_exif_tag' type='button' value='Select' "
        "onClick=\"selectExifTag();\">");
    page->AddString("</td></tr>");
    return 1;
}

int ZOR_HttpRules::ShowRuleOperator(ZOR_HttpPage* page, ZOR_SearchRule* rule) {
    if (!page || !rule) return 0;
    page->AddString(
        "<tr><td>Rule Operator:</td><td><select id='rule_operator' name='rule_operator' "
        "class='rule_operator' onChange=\"ruleOperatorChanged();\">");
    // Offers the operators of the rule's present type, with the stored one marked.
    AddOptions(page, OperatorsOf(rule->GetRuleType()), GetRuleOperator(rule));
    page->AddString("</select></td></tr>");
    return 1;
}

int ZOR_HttpRules::ShowRuleValue(ZOR_HttpPage* page, ZOR_SearchRule* rule) {
    if (!page || !rule) return 0;
    uint32_t type = rule->GetRuleType();
    uint32_t op = GetRuleOperator(rule);
    std::vector<char> value1(ZOR_HTTP_RULE_VALUE_SIZE, '\0'), value2(ZOR_HTTP_RULE_VALUE_SIZE, '\0');
    // Runs before any output, so a rule whose values cannot be read leaves no half-written value
    // row.
    if (!GetRuleValue(rule, value1.data(), value2.data())) return 0;
    // With a range operator the two rows read "From" and "To"; otherwise the label names the value
    // itself.
    const char* label = IsRangeOp(op) ? "From" : GetRuleValueDescription(type);
    page->AddString(
        "<tr id='v1_row' style='%s'><td>%s:</td><td><input style='%s' type='text' id='rule_value' "
        "name='rule_value' class='rule_value' value='%s'>",
        GetValueRowStyle(type, op), label, GetValueEntryStyle(type), ZOR_HttpEscape::Html(value1.data()).c_str());
    page->AddString(
        "<input style='%s' id='select_rule_value' class='select_rule_value' type='button' value='Select' "
        "onClick=\"selectRuleValue();\">",
        GetSelectValueStyle(type));
    page->AddString("</td></tr>");
    page->AddString(
        "<tr id='v2_row' style='%s'><td>%s:</td><td><input type='text' id='second_value' "
        "name='second_value' class='second_value' value='%s'></td></tr>",
        GetSecondValueStyle(type, op), GetSecondValueDescription(type), ZOR_HttpEscape::Html(value2.data()).c_str());
    // The units row belongs to the value rows, so ShowRule does not call it separately.
    return ShowRuleValueUnits(page, rule);
}

int ZOR_HttpRules::ShowRuleValueUnits(ZOR_HttpPage* page, ZOR_SearchRule* rule) {
    if (!page || !rule) return 0;
    uint32_t type = rule->GetRuleType();
    page->AddString(
        "<tr id='units_row' style='%s'><td>%s:</td><td><select id='rule_units' name='rule_units' "
        "class='rule_units'>",
        GetUnitsRowStyle(type, GetRuleOperator(rule)), GetRuleUnitsDescription(type));
    AddOptions(page, UnitsOf(type), UnitsOfRule(rule));
    page->AddString("</select></td></tr>");
    return 1;
}

// Returns 0 in each case, so a caller can report and fail in one statement. Messages over 8191
// characters are cut, and without a page or server the message is dropped.
int ZOR_HttpRules::Error(ZOR_HttpPage* page, const char* fmt, ...) {
    char text[8192];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    // The finished text is passed through "%s", because a percent sign in a posted value would
    // otherwise be read as a format.
    if (page && m_server) m_server->AddErrorMessage(page, kErrorMargin, 1, "%s", text);
    return 0;
}

// Gives the class's other source file access to FullId, which is local to this one.
std::string ZOR_HttpRules::RuleFullId(ZOR_SearchRule* rule) const { return FullId(rule); }
