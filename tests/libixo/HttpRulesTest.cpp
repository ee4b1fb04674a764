// The rule-editor pages over real sockets: the rule table, the form rows, a
// table of good and bad posts of every kind, the selection pages and the
// category answer, and hostile names that must stay text.
#include <gtest/gtest.h>
#include <fstream>
#include <string>
#include <vector>
#include "hostroot/ScopedTempDir.h"
#include "http/ZOR_HttpEscape.h"
#include "http/ZOR_HttpRules.h"
#include "peers/HttpTestClient.h"
#include "peers/RuleEditorServer.h"
#include "rules/ZOR_SearchRuleAttr.h"
#include "rules/ZOR_SearchRuleClass.h"
#include "rules/ZOR_SearchRuleDate.h"
#include "rules/ZOR_SearchRuleExif.h"
#include "rules/ZOR_SearchRuleExt.h"
#include "rules/ZOR_SearchRuleName.h"
#include "rules/ZOR_SearchRulePattern.h"
#include "rules/ZOR_SearchRuleSize.h"
#include "rules/ZOR_SearchRuleText.h"
#include "rules/ZOR_SearchRuleTime.h"

namespace {

// One text holds both angle brackets, both quotes and an ampersand, the characters an HTML page
// has to escape. Read as markup it would open an img tag, so a plain search for that tag shows
// whether a name got through unescaped.
const char* kHostile = "<img src=x onerror=alert(1)>'\"&";

// A plain substring search. An empty part is found in whatever text is given, so a check made with
// an empty expected text would pass without proving anything.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// name=value pairs, the values URL-encoded.
std::string FormBody(const std::vector<std::pair<std::string, std::string>>& fields) {
    // The first pair goes in without a separator and later ones with an ampersand, so {a,1},{b,2}
    // gives a=1&b=2 and an empty list gives an empty body. Names go in unencoded and must
    // therefore be plain. Values keep their full length, so an embedded NUL reaches the encoder.
    std::string body;
    for (const auto& [name, value] : fields)
        body += (body.empty() ? "" : "&") + name + "=" + ZOR_HttpEscape::Url(value);
    return body;
}

// Each test gets a new fixture, hence its own server and rule tree, which is why a first added
// rule can be expected at /0/0. Tests set rules up directly through server.Add and the rule
// setters, drive the pages over HTTP, and then read the rule objects back to see what a page did.
class HttpRulesTest : public ::testing::Test {
protected:
    // The assignment inside the assertion keeps the port for the helpers. Port 0 means that the
    // start failed, and a fatal failure here keeps the test body from running.
    void SetUp() override { ASSERT_NE(port = server.Start(), 0); }

    // Gives back the body alone, since the editor pages report refusals in their text. Tests that
    // care about the status line or a header call HttpTestClient themselves.
    std::string Get(const std::string& path, ZOR_SearchRule* rule) {
        return HttpTestClient::Get(port, "/" + path + "?" + RuleEditorServer::Query(rule)).Body();
    }
    // The rule is named in the query even for a post, and the body carries just the form fields.
    // An empty body is thus a form in which nothing was chosen.
    std::string Post(const std::string& path, ZOR_SearchRule* rule, const std::string& body) {
        return HttpTestClient::Post(port, "/" + path + "?" + RuleEditorServer::Query(rule), body).Body();
    }
    // The rule as the form shows it: operator, both values.
    std::string Shown(ZOR_SearchRule* rule) {
        // Both buffers have the size GetRuleValue is written for. The hold lives until the
        // function returns, so the values and the operator are read under one hold. A size rule
        // from 10 to 20 with operator 5 reads "5|10|20"; a kind without a second value ends in the
        // bar.
        char v1[ZOR_HTTP_RULE_VALUE_SIZE], v2[ZOR_HTTP_RULE_VALUE_SIZE];
        auto hold = server.HoldTree();
        server.Rules()->GetRuleValue(rule, v1, v2);
        return std::to_string(ZOR_HttpRules::GetRuleOperator(rule)) + "|" + v1 + "|" + v2;
    }

    RuleEditorServer server;
    uint16_t port = 0;
};

// The row class depends on the position in the table: a sole row is first and last at once and has
// a class of its own, while three rows show the first, middle and last classes.
TEST_F(HttpRulesTest, RuleTableRowsCarryTheirClassesAndLinks) {
    auto* only = server.Add(ZOR_RULE_NAME);
    dynamic_cast<ZOR_SearchRuleName*>(only)->SetValue("a.txt");
    // The cid of 7 is an arbitrary value that has to come back in the links of the page, as the
    // edit link below shows.
    std::string page = HttpTestClient::Get(port, std::string("/rules?sid=") + RuleEditorServer::kSid + "&cid=7").Body();
    EXPECT_TRUE(Has(page, "<tr class='qzr'>")) << page;
    // The name set as a.txt is shown as A.TXT because the rule upper-cases it, and the quotes
    // around it arrive as entities.
    EXPECT_TRUE(
        Has(page, "<img align=top src='resources/name_16px.png'></td><td>File Name Equals: &#39;A.TXT&#39;</td>"));
    EXPECT_TRUE(Has(page, std::string("<a class='nf' href='edit_command_rule?sid=") + RuleEditorServer::kSid +
                              "&cid=7&pid=/0&rid=/0/0'>"));
    EXPECT_TRUE(Has(page, "href='delete_command_rule?sid="));

    // Two more rules turn the sole row into the first of three. The last one is a nested rule
    // list, which gets its own icon and text.
    server.Add(ZOR_RULE_SIZE);
    server.Add(ZOR_RULE_RULES);
    page = HttpTestClient::Get(port, std::string("/rules?sid=") + RuleEditorServer::kSid + "&cid=7").Body();
    size_t first = page.find("<tr class='fr'>"), middle = page.find("<tr class='nr'>"),
           last = page.find("<tr class='lr'>");
    // A missing row gives npos, the largest size_t, so the order check alone could pass without a
    // last row. These assertions rule that out first.
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(middle, std::string::npos);
    ASSERT_NE(last, std::string::npos);
    EXPECT_TRUE(first < middle && middle < last);
    // The class of a sole row has to disappear once the rule has neighbours.
    EXPECT_FALSE(Has(page, "qzr"));
    EXPECT_TRUE(Has(page, "resources/profiles_16px.png"));
    EXPECT_TRUE(Has(page, "0 - Nested File Matching Rules"));

    // Without the session id nothing is shown.
    EXPECT_TRUE(Has(HttpTestClient::Get(port, "/rules?sid=wrong").Body(), "Session ID is invalid."));
}

// The form holds rows for other kinds too and hides those that do not apply with a display style,
// so the checks look at the style of a row and not at whether it exists.
TEST_F(HttpRulesTest, FormRowsFollowTheKindAndOperator) {
    auto* time = dynamic_cast<ZOR_SearchRuleTime*>(server.Add(ZOR_RULE_MTIME));
    // "During this week" needs neither a number nor a unit, so both rows are hidden. The operator
    // is selected under its number 15, the same number a post sends back.
    time->SetOperator(ZOR_OP_WEEK);
    std::string form = Get("edit_command_rule", time);
    EXPECT_TRUE(Has(form, "<tr id='v1_row' style='display: none;'><td>Modification Time:</td>")) << form;
    EXPECT_TRUE(Has(form, "<tr id='units_row' style='display: none;'><td>Time Units:</td>"));
    EXPECT_TRUE(Has(form, "<option value='15' selected>During This Week</option>"));
    EXPECT_TRUE(Has(form, "<option value='10' selected>Modification Time</option>"));
    EXPECT_TRUE(Has(form, "<tr id='exif_row' style='display: none;'>"));

    auto* size = dynamic_cast<ZOR_SearchRuleSize*>(server.Add(ZOR_RULE_SIZE));
    // A range operator turns the single value row into a From and a To row. Units of 2 select
    // MBytes.
    size->SetOperator(ZOR_OP_IN);
    size->SetUnits(2);
    form = Get("edit_command_rule", size);
    EXPECT_TRUE(Has(form, "<tr id='v1_row' style='display: table-row;'><td>From:</td>")) << form;
    EXPECT_TRUE(Has(form, "<tr id='v2_row' style='display: table-row;'><td>To:</td>"));
    EXPECT_TRUE(Has(form, "<option value='2' selected>MBytes</option>"));
    // The bracket straight after the quoted 3 shows that this option is offered but not selected.
    EXPECT_TRUE(Has(form, "<option value='3'>Less Or Equal</option>"));

    auto* exif = dynamic_cast<ZOR_SearchRuleExif*>(server.Add(ZOR_RULE_EXIF));
    // Tags are set in decimal and shown in hexadecimal: 271 is 256 + 15, hence 10F.
    exif->SetTag(271);
    form = Get("edit_command_rule", exif);
    EXPECT_TRUE(Has(form, "<tr id='exif_row' style='display: table-row;'>")) << form;
    EXPECT_TRUE(Has(form, "value='10F (Camera Vendor)'"));
    // EXIF rules do not offer the regular expression operator, so its label must not turn up in
    // the form.
    EXPECT_FALSE(Has(form, "RegEx"));

    // A pattern rule uses the second value as a position, so that row is visible and labelled
    // differently from the end of a range.
    auto* pattern = server.Add(ZOR_RULE_PATTERN);
    form = Get("edit_command_rule", pattern);
    EXPECT_TRUE(Has(form, "<tr id='v2_row' style='display: table-row;'><td>Position:</td>"));
    auto* attr = server.Add(ZOR_RULE_ATTR);
    form = Get("edit_command_rule", attr);
    // An attribute rule is filled in from a selection page, so its value field has a fixed width
    // and the select button beside it is visible.
    EXPECT_TRUE(Has(form, "<input style='width: 208px;' type='text' id='rule_value'"));
    EXPECT_TRUE(Has(form, "<input style='display: inline;' id='select_rule_value'"));
}

// One post of the edit form: the kind, what is posted, and either the rule as
// the form then shows it ("op|value1|value2") or the error that refuses it.
struct PostCase {
    // Goes into SCOPED_TRACE, so a failure in the long table tells which row it belongs to.
    const char* what;
    uint32_t type;
    // A vector of pairs keeps the order of the fields and lets a case leave one out, as the size
    // cases without a second value do.
    std::vector<std::pair<std::string, std::string>> fields;
    std::string shown;  // empty: refused
    // A part of the expected error text; it stays empty in rows that are accepted.
    std::string error;
};

// Each row adds a rule of its kind, notes how it reads, posts the form and compares. A refused
// post must leave operator and values exactly as they were, not just show an error.
TEST_F(HttpRulesTest, PostedFormsChangeTheRuleOrLeaveItAsItWas) {
    // 257 bytes are one more than a pattern may hold. Written as "AA " they take 771 characters,
    // well below the 4095 a form value may have, so the refusal comes from the byte count and not
    // from the length of the text.
    std::string manyBytes;
    for (int i = 0; i < 257; ++i) manyBytes += "AA ";
    // Several rows sit on a limit. 18446744073709551615 is the largest 64-bit number and passes,
    // one more is refused; 4294967296 is one above 32 bits. February 29 exists in 2024 but not in
    // 2023. In a pattern "0" becomes 00 and "00f" becomes 0F since leading zeros do not count,
    // while 123 does not fit a byte. The NUL case gives its length of 5, as the string would
    // otherwise end after "ab".
    const std::vector<PostCase> cases = {
        {"contains upper-cases",
         ZOR_RULE_NAME,
         {{"rule_operator", "10"}, {"rule_value", "report.TXT"}},
         "10|REPORT.TXT|",
         ""},
        {"regex keeps case",
         ZOR_RULE_FULLNAME,
         {{"rule_operator", "19"}, {"rule_value", "^/srv/[A-Z]x.*$"}},
         "19|^/srv/[A-Z]x.*$|",
         ""},
        {"bad regex",
         ZOR_RULE_NAME,
         {{"rule_operator", "19"}, {"rule_value", "(unclosed"}},
         "",
         "Invalid RegEx Pattern: (unclosed"},
        {"empty name", ZOR_RULE_NAME, {{"rule_operator", "0"}, {"rule_value", ""}}, "", "File Name is empty."},
        {"operator of another kind",
         ZOR_RULE_NAME,
         {{"rule_operator", "3"}, {"rule_value", "x"}},
         "",
         "Invalid rule operator - 3"},
        {"operator not a number",
         ZOR_RULE_NAME,
         {{"rule_operator", "1x"}, {"rule_value", "x"}},
         "",
         "Invalid rule operator - 1x"},
        {"owner upper-cased", ZOR_RULE_USER, {{"rule_operator", "8"}, {"rule_value", "www-data"}}, "8|WWW-DATA|", ""},
        {"owner without regex",
         ZOR_RULE_USER,
         {{"rule_operator", "19"}, {"rule_value", "x"}},
         "",
         "Invalid rule operator - 19"},
        {"extensions",
         ZOR_RULE_EXTENSION,
         {{"rule_operator", "0"}, {"rule_value", "jpg gif png"}},
         "0|JPG GIF PNG|",
         ""},
        {"nine extensions",
         ZOR_RULE_EXTENSION,
         {{"rule_operator", "0"}, {"rule_value", "a b c d e f g h i"}},
         "",
         "At most 8 extensions"},
        {"size range",
         ZOR_RULE_SIZE,
         {{"rule_operator", "5"}, {"rule_value", "10"}, {"second_value", "20"}, {"rule_units", "2"}},
         "5|10|20",
         ""},
        {"size 64-bit",
         ZOR_RULE_SIZE,
         {{"rule_operator", "2"}, {"rule_value", "18446744073709551615"}},
         "2|18446744073709551615|0",
         ""},
        {"size overflow",
         ZOR_RULE_SIZE,
         {{"rule_operator", "2"}, {"rule_value", "18446744073709551616"}},
         "",
         "Invalid file size - 18446744073709551616"},
        {"size not a number",
         ZOR_RULE_SIZE,
         {{"rule_operator", "2"}, {"rule_value", "12x"}},
         "",
         "Invalid file size - 12x"},
        {"negative size", ZOR_RULE_SIZE, {{"rule_operator", "2"}, {"rule_value", "-1"}}, "", "Invalid file size - -1"},
        {"size units",
         ZOR_RULE_SIZE,
         {{"rule_operator", "2"}, {"rule_value", "1"}, {"rule_units", "4"}},
         "",
         "Invalid size units - 4"},
        {"time period",
         ZOR_RULE_CTIME,
         {{"rule_operator", "15"}, {"rule_value", "3"}, {"rule_units", "1"}},
         "15|3|0",
         ""},
        {"time overflow",
         ZOR_RULE_ATIME,
         {{"rule_operator", "2"}, {"rule_value", "4294967296"}},
         "",
         "Invalid time value - 4294967296"},
        {"date", ZOR_RULE_MDATE, {{"rule_operator", "0"}, {"rule_value", "2024-02-29"}}, "0|2024-02-29|", ""},
        {"date range",
         ZOR_RULE_CDATE,
         {{"rule_operator", "5"}, {"rule_value", "2024-01-01"}, {"second_value", "2024-12-31"}},
         "5|2024-01-01|2024-12-31",
         ""},
        {"no leap day",
         ZOR_RULE_MDATE,
         {{"rule_operator", "0"}, {"rule_value", "2023-02-29"}},
         "",
         "Invalid reference date string - 2023-02-29"},
        {"short date",
         ZOR_RULE_ADATE,
         {{"rule_operator", "0"}, {"rule_value", "2024-1-1"}},
         "",
         "Invalid reference date string - 2024-1-1"},
        {"range without end",
         ZOR_RULE_ADATE,
         {{"rule_operator", "6"}, {"rule_value", "2024-01-01"}},
         "",
         "The second date of the range is empty."},
        {"hex pattern",
         ZOR_RULE_PATTERN,
         {{"rule_operator", "7"}, {"rule_value", "4d 5A 0 00f"}, {"second_value", "16"}},
         "7|4D 5A 00 0F|16",
         ""},
        {"hex word too wide",
         ZOR_RULE_PATTERN,
         {{"rule_operator", "0"}, {"rule_value", "4D 123"}},
         "",
         "Invalid hexadecimal byte - 123"},
        {"not hex",
         ZOR_RULE_PATTERN,
         {{"rule_operator", "0"}, {"rule_value", "4G"}},
         "",
         "Invalid hexadecimal byte - 4G"},
        {"pattern too long",
         ZOR_RULE_PATTERN,
         {{"rule_operator", "0"}, {"rule_value", manyBytes}},
         "",
         "longer than 256 bytes"},
        {"pattern position",
         ZOR_RULE_PATTERN,
         {{"rule_operator", "0"}, {"rule_value", "FF"}, {"second_value", "x"}},
         "",
         "Invalid pattern position - x"},
        {"text keeps case",
         ZOR_RULE_TEXT,
         {{"rule_operator", "11"}, {"rule_value", "Hello World"}},
         "11|Hello World|",
         ""},
        {"empty text", ZOR_RULE_TEXT, {{"rule_operator", "10"}, {"rule_value", ""}}, "", "Text String is empty."},
        {"nul in a value",
         ZOR_RULE_TEXT,
         {{"rule_operator", "10"}, {"rule_value", std::string("ab\0cd", 5)}},
         "",
         "Invalid form field - rule_value"},
        {"exif value", ZOR_RULE_EXIF, {{"rule_operator", "10"}, {"rule_value", "Canon"}}, "10|Canon|", ""},
        {"attributes operator", ZOR_RULE_ATTR, {{"rule_operator", "7"}, {"rule_value", "ignored"}}, "7||", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared outside the block so that the rule outlives the hold. The hold covers the
        // change of the tree and ends before Shown takes its own and before the server answers the
        // post.
        ZOR_SearchRule* rule = nullptr;
        {
            auto hold = server.HoldTree();
            rule = server.Add(c.type);
        }
        // Taken from the new rule, so the defaults of the kind count as the old state: an
        // untouched size rule, for instance, has numbers and not empty texts.
        std::string before = Shown(rule);
        std::string answer = Post("edit_command_rule", rule, FormBody(c.fields));
        // An empty shown text marks a refusal. The error has to stand in an error element, and the
        // rule must read as before, which also catches a form that was stored halfway.
        if (c.shown.empty()) {
            EXPECT_TRUE(Has(answer, c.error)) << answer;
            EXPECT_TRUE(Has(answer, "class='error_message'"));
            EXPECT_EQ(Shown(rule), before);
        } else {
            // Success is answered with a page whose script leads back to the rule table. What was
            // stored may differ from what was posted, such as an upper-cased name, so the
            // comparison is with the shown form.
            EXPECT_TRUE(Has(answer, "window.location = '/rules?sid=")) << answer;
            EXPECT_EQ(Shown(rule), c.shown);
        }
    }
}

// An empty value replaces the old one where the rule can be evaluated
// without one (owner, EXIF tag); name and text rules cannot be prepared
// without a value, so there an empty one is refused and the old one stays.
TEST_F(HttpRulesTest, EmptyValuesAreStoredWhereTheRuleWorksWithoutOne) {
    // The operator is kept as text because it serves twice: as the posted field and as the start
    // of the expected "0||".
    struct Case {
        const char* what;
        uint32_t type;
        const char* op;
        const char* error;  // NULL: stored empty
    } cases[] = {
        {"owner", ZOR_RULE_USER, "0", nullptr},
        {"exif", ZOR_RULE_EXIF, "0", nullptr},
        {"name", ZOR_RULE_NAME, "0", "File Name is empty."},
        {"text", ZOR_RULE_TEXT, "10", "Text String is empty."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZOR_SearchRule* rule = nullptr;
        {
            auto hold = server.HoldTree();
            rule = server.Add(c.type);
        }
        // Gives the rule a value first, so that the second post has something to replace or to
        // leave alone.
        Post("edit_command_rule", rule, FormBody({{"rule_operator", c.op}, {"rule_value", "old"}}));
        std::string before = Shown(rule);
        // Makes sure the first post took effect. If the rule were still empty here, the later
        // comparison with the empty form would hold without proving that an old value was
        // replaced.
        ASSERT_NE(std::string(c.op) + "||", before);
        std::string answer = Post("edit_command_rule", rule, FormBody({{"rule_operator", c.op}, {"rule_value", ""}}));
        if (!c.error) {
            EXPECT_TRUE(Has(answer, "window.location = '/rules?sid=")) << answer;
            EXPECT_EQ(std::string(c.op) + "||", Shown(rule));
        } else {
            EXPECT_TRUE(Has(answer, c.error)) << answer;
            EXPECT_EQ(before, Shown(rule));
        }
    }
}

// A value of 5000 characters is tried on two ways in: through the parser of the server, and in a
// form object handed straight to the page code.
TEST_F(HttpRulesTest, OverlongValuesAreRefused) {
    auto* name = dynamic_cast<ZOR_SearchRuleName*>(server.Add(ZOR_RULE_NAME));
    name->SetValue("kept");
    std::string longText(5000, 'a');
    // Over the wire the parser leaves the long value out (and marks it): the rule keeps its value.
    auto answer = HttpTestClient::Post(port, "/edit_command_rule?" + RuleEditorServer::Query(name),
                                       FormBody({{"rule_operator", "0"}, {"rule_value", longText}}));
    // The rule upper-cased the value when it was set, hence KEPT. Any change would mean that the
    // overlong value, or an empty one in its place, was stored.
    EXPECT_STREQ(name->GetValue(), "KEPT") << answer.raw;
    // A form of another source is checked by the page itself.
    ZOR_ConfigObj form("HttpRequestData");
    // Filled by hand, this form carries the whole value and no mark from the parser, so
    // SetRuleValue has to measure the length itself. It returns 0 and writes the reason into the
    // page.
    form.AddField("rule_value", longText.c_str());
    ZOR_HttpPage page;
    EXPECT_EQ(server.Rules()->SetRuleValue(&page, name, &form), 0);
    EXPECT_TRUE(Has(page.GetDataBuffer(), "The value of rule_value is too long (5000 bytes, at most 4095)."));
    EXPECT_STREQ(name->GetValue(), "KEPT");
}

// The mask is a sum of attribute bits: 4 is System, 2 is Hidden and 32 is Archive. The form posts
// one attr field for each ticked box.
TEST_F(HttpRulesTest, AttributePageSetsTheMask) {
    auto* attr = dynamic_cast<ZOR_SearchRuleAttr*>(server.Add(ZOR_RULE_ATTR));
    attr->SetMask(4);
    std::string page = Get("rule_select_attributes", attr);
    EXPECT_TRUE(Has(page, "<td><input type='checkbox' name='attr' value='4' class='cenable' checked>System</td>"))
        << page;
    EXPECT_TRUE(Has(page, "<td><input type='checkbox' name='attr' value='2' class='cenable'>Hidden</td>"));
    EXPECT_TRUE(Has(page, "<title>Rule Editor - Rule Editor - Select File Attributes</title>"));

    // The refused posts come first and differ in kind: nothing ticked, a number that is no single
    // bit (3 is 1 + 2), a good value next to a bad one, and a value with an encoded NUL behind a
    // valid digit. The mask check after them shows that even the good half of a mixed post was not
    // taken.
    EXPECT_TRUE(Has(Post("rule_select_attributes", attr, ""), "Select at least one file attribute."));
    EXPECT_TRUE(Has(Post("rule_select_attributes", attr, "attr=3"), "Invalid file attribute - 3"));
    EXPECT_TRUE(Has(Post("rule_select_attributes", attr, "attr=2&attr=x"), "Invalid file attribute - x"));
    EXPECT_TRUE(Has(Post("rule_select_attributes", attr, "attr=2%00"), "Invalid form field - attr"));
    EXPECT_EQ(attr->GetMask(), 4u);
    // Two fields with the same name both count: 2 + 32 gives 34. The mask is replaced and not
    // added to, since the earlier 4 is gone.
    std::string done = Post("rule_select_attributes", attr, "attr=2&attr=32");
    EXPECT_TRUE(Has(done, "window.location = '/edit_command_rule?sid=")) << done;
    EXPECT_TRUE(Has(done, "&cid=7&pid=/0&rid=/0/0'"));
    EXPECT_EQ(attr->GetMask(), 34u);
    // The form shows the mask as attribute names and has no second value.
    EXPECT_EQ(Shown(attr), "0|ARCHIVE HIDDEN|");
    // Another kind is refused.
    EXPECT_TRUE(Has(Get("rule_select_attributes", server.Add(ZOR_RULE_NAME)),
                    "ZOR_HttpRules::RuleSelectAttributes: Invalid rule type - 1"));
}

// Refusals are told apart by their text: a number that is not in the list, a text that is no
// number, and no choice at all. The tag stays unset through the three of them.
TEST_F(HttpRulesTest, ExifPageSetsAListedTag) {
    auto* exif = dynamic_cast<ZOR_SearchRuleExif*>(server.Add(ZOR_RULE_EXIF));
    std::string page = Get("rule_select_exif_tag", exif);
    // The option carries the decimal tag while its label shows the hexadecimal one: 272 is 110.
    EXPECT_TRUE(Has(page, "<option value='272'>Camera Model (110)</option>")) << page;
    EXPECT_TRUE(Has(Post("rule_select_exif_tag", exif, "exif_tag=99999"), "Unknown EXIF tag - 99999"));
    EXPECT_TRUE(Has(Post("rule_select_exif_tag", exif, "exif_tag=27x"), "Invalid EXIF tag - 27x"));
    EXPECT_TRUE(Has(Post("rule_select_exif_tag", exif, ""), "Select a JPEG EXIF tag."));
    EXPECT_EQ(exif->GetTag(), ZOR_INVALID_ID);
    EXPECT_TRUE(Has(Post("rule_select_exif_tag", exif, "exif_tag=272"), "window.location = '/edit_command_rule?"));
    EXPECT_EQ(exif->GetTag(), 272u);
    EXPECT_TRUE(Has(Get("rule_select_exif_tag", server.Add(ZOR_RULE_SIZE)), "Invalid rule type - 7"));
}

// Follows the selection from page to rule: the page offers the modules, the category answer fills
// its lists level by level, and the post stores the names that belong to the chosen ids.
TEST_F(HttpRulesTest, CategoryPageAndAnswerFollowTheModule) {
    auto* cls = dynamic_cast<ZOR_SearchRuleClass*>(server.Add(ZOR_RULE_CATEGORY));
    uint32_t def = server.ModuleId("Default File Classification Plugin");
    // The id goes into the addresses and posts below, so a module that was not found has to end
    // the test here.
    ASSERT_NE(def, ZOR_INVALID_ID);
    std::string page = Get("rule_select_category", cls);
    EXPECT_TRUE(Has(page, "<body onload=\"categoryPluginChanged();\">")) << page;
    EXPECT_TRUE(Has(page, "<script type='text/javascript' src='resources/categories.js'></script>"));
    EXPECT_TRUE(Has(page, "<option value='" + std::to_string(def) + "'>Default File Classification Plugin</option>"));
    // Only manual modules are offered.
    EXPECT_FALSE(Has(page, "User-Based Classification Plugin"));
    // The list for the fourth level arrives empty; its options come from the category answer and
    // are not part of the page.
    EXPECT_TRUE(Has(page, "onChange=\"categoryChanged(4);\"></select>"));

    // Here pid is the id of the module and, further down, cid is a category. In the links of the
    // rule pages the same two names carry a rule path and the 7.
    std::string feed = "/plugin_get_categories?sid=" + std::string(RuleEditorServer::kSid) +
                       "&pid=" + std::to_string(def);
    auto top = HttpTestClient::Get(port, feed + "&level=1");
    EXPECT_EQ(top.Header("Content-Type"), "text/xml");
    EXPECT_TRUE(Has(top.raw, "Pragma: no-cache"));
    EXPECT_EQ(top.Body(),
              "<categories pid='" + std::to_string(def) +
                  "' level='1'><category id='/0'>Documents</category><category id='/1'>Media</category>"
                  "<category id='/2'>Archives</category><category id='/3'>Programs</category></categories>");
    // An id is the path of positions from the top, counted from 0, so /1 is Media and /1/0 its
    // first entry. It is sent encoded once and plain once, and both forms must work.
    std::string media = HttpTestClient::Get(port, feed + "&level=2&cid=%2F1").Body();
    EXPECT_TRUE(Has(media, "<category id='/1/0'>Pictures</category><category id='/1/1'>Music</category>")) << media;
    std::string pictures = HttpTestClient::Get(port, feed + "&level=3&cid=/1/0").Body();
    EXPECT_TRUE(Has(pictures, "<category id='/1/0/1'>Pictures</category></categories>")) << pictures;
    // A class has nothing below it and /9 does not exist; both give a well-formed empty list. A
    // missing level or an unknown module is answered with 404 instead.
    EXPECT_TRUE(Has(HttpTestClient::Get(port, feed + "&level=4&cid=/1/0/1").Body(), "level='4'></categories>"));
    EXPECT_TRUE(Has(HttpTestClient::Get(port, feed + "&level=2&cid=/9").Body(), "level='2'></categories>"));
    EXPECT_EQ(HttpTestClient::Get(port, feed).StatusLine(), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(HttpTestClient::Get(
                  port, "/plugin_get_categories?sid=" + std::string(RuleEditorServer::kSid) + "&pid=999&level=1")
                  .StatusLine(),
              "HTTP/1.1 404 Not Found");

    std::string idText = std::to_string(def);
    // The refusals go from the outside in: no module, an unknown one, one that exists but is not
    // offered for manual choice, no category, and an unknown category. An id with a quote comes
    // back escaped in the message.
    EXPECT_TRUE(Has(Post("rule_select_category", cls, "category_1=/0"), "cannot access plugin id in post data"));
    EXPECT_TRUE(Has(Post("rule_select_category", cls, "plugin=999&category_1=/0"), "Invalid plugin ID - 999"));
    uint32_t user = server.ModuleId("User-Based Classification Plugin");
    EXPECT_TRUE(Has(Post("rule_select_category", cls, "plugin=" + std::to_string(user) + "&category_1=/0"),
                    "Invalid plugin ID - " + std::to_string(user)));
    EXPECT_TRUE(Has(Post("rule_select_category", cls, "plugin=" + idText + "&category_1="), "Select a File Category"));
    EXPECT_TRUE(
        Has(Post("rule_select_category", cls, "plugin=" + idText + "&category_1=/7"), "Invalid category ID - /7"));
    EXPECT_TRUE(Has(Post("rule_select_category", cls, "plugin=" + idText + "&category_1=%2F0%27"),
                    "Invalid category ID - /0&#39;"));
    // The display name is still empty after the failed posts, so none of them stored part of a
    // selection.
    EXPECT_STREQ(cls->GetDisplayName(), "");

    // A class: its names; then a group alone: the group, without the earlier class.
    std::string done = Post("rule_select_category", cls,
                            "plugin=" + idText + "&category_1=/1&category_2=/1/0&category_3=/1/0/1");
    EXPECT_TRUE(Has(done, "window.location = '/edit_command_rule?")) << done;
    EXPECT_STREQ(cls->GetModuleName(), "Default File Classification Plugin");
    // Each group on the path is preceded by the character 4. The escape in the literal ends at the
    // first letter that is no hexadecimal digit; M and P are none, but a name starting with A to F
    // would be read into the number.
    EXPECT_STREQ(cls->GetGroupName(), "\x04Media\x04Pictures");
    EXPECT_STREQ(cls->GetClassName(), "Pictures");
    EXPECT_STREQ(cls->GetDisplayName(), "Pictures");
    // With the second level empty the selection ends at the group. The class name must be cleared,
    // and the display name falls back to the last group chosen.
    Post("rule_select_category", cls, "plugin=" + idText + "&category_1=/1&category_2=");
    EXPECT_STREQ(cls->GetGroupName(), "\x04Media");
    EXPECT_STREQ(cls->GetClassName(), "");
    EXPECT_STREQ(cls->GetDisplayName(), "Media");
    EXPECT_TRUE(Has(Post("rule_select_category", server.Add(ZOR_RULE_NAME), "plugin=" + idText + "&category_1=/0"),
                    "Invalid rule type - 1"));
}

// Puts the same hostile text into the places a page takes names from: rule values, a display name,
// the EXIF tag list and a module file. Each page has to show it as text.
TEST_F(HttpRulesTest, HostileNamesStayText) {
    ScopedTempDir dir;
    std::string module = dir.File("hostile.xml");
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // when the module is loaded. Its entities decode to the text of kHostile for the group and to
    // a bold tag for the classes.
    std::ofstream(module)
        << "<?xml version='1.0' encoding='UTF-8'?>\n<plugin name='Hostile Module'>"
           "<version>1.0.0</version><quortk>1.7.18</quortk>"
           "<class name='&lt;b&gt;bold&lt;/b&gt;'><rules logic='and'><extension>x</extension></rules></class>"
           "<group name='&lt;img src=x "
           "onerror=alert(1)&gt;&apos;&quot;&amp;'><class>&lt;b&gt;bold&lt;/b&gt;</class></group>"
           "</plugin>\n";
    uint32_t id = server.AddModule(module);
    ASSERT_NE(id, ZOR_INVALID_ID);
    // Adds a tag with a hostile name to the user's list, so both the tag page and the form of a
    // rule with tag 9999 have to print it.
    server.User()->GetExifTags()->AddField(kHostile, 9999u);

    auto* name = dynamic_cast<ZOR_SearchRuleName*>(server.Add(ZOR_RULE_NAME));
    // A regular expression keeps its case. With an upper-casing operator the page would show IMG,
    // and neither check in the loop below would look for the right text.
    name->SetOperator(ZOR_OP_REGEX);
    name->SetValue(kHostile);
    auto* text = dynamic_cast<ZOR_SearchRuleText*>(server.Add(ZOR_RULE_TEXT));
    text->SetText(kHostile);
    auto* cls = dynamic_cast<ZOR_SearchRuleClass*>(server.Add(ZOR_RULE_CATEGORY));
    cls->SetNames("m", "g", "", kHostile);
    auto* exif = dynamic_cast<ZOR_SearchRuleExif*>(server.Add(ZOR_RULE_EXIF));
    exif->SetTag(9999);
    exif->SetValue(kHostile);

    const std::string escaped = "&lt;img src=x onerror=alert(1)&gt;&#39;&quot;&amp;";
    // The order matters: index 4 is the form of the EXIF rule, which is looked at again after the
    // loop.
    std::vector<std::string> pages = {
        HttpTestClient::Get(port, std::string("/rules?sid=") + RuleEditorServer::kSid).Body(),
        Get("edit_command_rule", name),
        Get("edit_command_rule", text),
        Get("edit_command_rule", cls),
        Get("edit_command_rule", exif),
        Get("rule_select_exif_tag", exif)};
    // Two checks are needed. The raw tag must be absent, and the escaped text must be present,
    // since a page that dropped the name would pass the first one.
    for (const auto& page : pages) {
        EXPECT_FALSE(Has(page, "<img src=x")) << page;
        EXPECT_TRUE(Has(page, escaped)) << page;
    }
    // 9999 is 270F in hexadecimal (8192 + 1792 + 15). The closing quote right after the bracket
    // shows that the quotes in the name did not end the attribute.
    EXPECT_TRUE(Has(pages[4], "value='270F (" + escaped + ")'"));

    // The module's names in the answer are XML text.
    std::string feed = "/plugin_get_categories?sid=" + std::string(RuleEditorServer::kSid) +
                       "&pid=" + std::to_string(id);
    // The group has id /0 although a class stands before it in the module. XML writes the single
    // quote as apos, where the HTML pages use the numeric entity.
    std::string top = HttpTestClient::Get(port, feed + "&level=1").Body();
    EXPECT_TRUE(Has(top, "<category id='/0'>&lt;img src=x onerror=alert(1)&gt;&apos;&quot;&amp;</category>")) << top;
    std::string classes = HttpTestClient::Get(port, feed + "&level=2&cid=/0").Body();
    EXPECT_TRUE(Has(classes, "<category id='/0/0'>&lt;b&gt;bold&lt;/b&gt;</category>")) << classes;

    // A hostile text posted back is stored as it is and shown escaped.
    Post("edit_command_rule", text,
         FormBody({{"rule_operator", "10"}, {"rule_value", "</textarea><script>x</script>"}}));
    // Escaping belongs to the output: the rule keeps the posted text unchanged, and the form
    // escapes it each time it is shown.
    EXPECT_STREQ(text->GetText(), "</textarea><script>x</script>");
    EXPECT_TRUE(Has(Get("edit_command_rule", text), "value='&lt;/textarea&gt;&lt;script&gt;x&lt;/script&gt;'"));
}

// The rule in the middle is used because it has a neighbour on either side, so a replacement that
// was appended, or a wrong rule deleted, would be noticed.
TEST_F(HttpRulesTest, TypeChangeAndDeleteKeepThePlace) {
    server.Add(ZOR_RULE_NAME);
    auto* second = server.Add(ZOR_RULE_NAME);
    server.Add(ZOR_RULE_SIZE);
    std::string done = Post("edit_command_rule", second, "type_changed=1&rule_type=13");
    EXPECT_TRUE(Has(done, "rid=/0/1")) << done;
    // Another kind is another class, so the rule is looked up again and not reached through the
    // old pointer. It must be found under id 1 and also stand at position 1 of the list.
    ZOR_SearchRule* now = nullptr;
    ASSERT_TRUE(server.Root()->GetRule(1, &now));
    EXPECT_EQ(now->GetRuleType(), ZOR_RULE_TEXT);
    EXPECT_EQ(server.Root()->GetRuleList()[1].get(), now);
    EXPECT_TRUE(Has(Post("edit_command_rule", now, "type_changed=1&rule_type=99"), "Invalid rule type - 99"));

    // Opening the page only asks; the count is still 3. The post is what deletes.
    EXPECT_TRUE(Has(Get("delete_command_rule", now), "Delete this rule?"));
    EXPECT_EQ(server.Root()->GetRuleCount(), 3u);
    Post("delete_command_rule", now, "");
    EXPECT_EQ(server.Root()->GetRuleCount(), 2u);
    // GetRule looks up by id and not by position: two rules remain, yet nothing is found under 1.
    // The rule behind the deleted one has not moved up to its id.
    EXPECT_FALSE(server.Root()->GetRule(1, &now));
}

}  // namespace
