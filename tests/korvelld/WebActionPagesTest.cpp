// The action pages of a real korvelld over HTTP: the list, the form and its
// checks, enabling, disabling and deleting; bad forms change nothing and
// hostile values stay text.
#include <gtest/gtest.h>
#include <signal.h>
#include <memory>
#include <string>
#include <vector>
#include "base/libixo.h"
#include "browser/WebConsole.h"
#include "model/ZOR_KvlAction.h"
#include "model/ZOR_KvlConfigUser.h"
#include "peers/HttpTestClient.h"
#include "product/ZOR_KvlTypes.h"
#include "programs/KorvelldProcess.h"
#include "settings/ZOR_IxoConfig.h"

namespace {

// An empty part is found in every text, so a check with one would pass whatever the page says.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Percent-encodes a form value.
std::string Enc(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The loop variable is unsigned so that a byte above 127 shifts down to an index from 0 to 15;
    // a signed char could give a negative index into hex. For '@', 0x40, the two halves are 4 and
    // 0 and the result is %40.
    for (unsigned char c : text) {
        // The slash stays as it is, so paths remain readable in failure messages, while a space
        // becomes %20 and a plus sign %2B, which keeps the two apart once the server decodes the
        // form.
        if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A detached copy of one action, so that lists taken at different moments can be compared after
// the connection they came from is gone. Brace lists give the trigger before the type, the reverse
// of the order in which the forms post them.
struct StoredAction {
    uint32_t id;
    int enabled;
    uint32_t trigger;
    uint32_t type;
    std::string value;
    // Compares all five fields, the id included, and through std::vector also whole lists, as in
    // the comparison of before and after below.
    bool operator==(const StoredAction&) const = default;
};

// GoogleTest prints a differing action through this operator. It is found by argument-dependent
// lookup, so it has to stay in the namespace of StoredAction.
std::ostream& operator<<(std::ostream& out, const StoredAction& a) {
    return out << "{id " << a.id << " enabled " << a.enabled << " trigger " << a.trigger << " type " << a.type
               << " value '" << a.value << "'}";
}

// The script with which a successful command sends the browser back to the list. It stops right
// before the session id, so a test can search for it alone or append web.Sid() to check the id as
// well.
const char* kRedirect = "window.location = '/setup_actions?sid=";

// GoogleTest builds a new fixture object for each test, so each one has its own server process and
// session and begins without actions. The expected ids that start at 0 depend on that.
class WebActionPagesTest : public ::testing::Test {
protected:
    // The order matters: the server must be running before the console can log in. A failed
    // assertion here keeps the test body from running, and a session id of 32 characters is taken
    // as the proof of a login.
    void SetUp() override {
        ASSERT_TRUE(server.Prepared());
        ASSERT_TRUE(server.Start()) << server.NewLog();
        ASSERT_EQ(web.Login().size(), 32u);
    }

    // The action list as the server holds it.
    std::vector<StoredAction> Actions() {
        // Reads the actions over the command connection and not from the web pages, so what a page
        // claims is checked by a second route. Each call connects and fetches again, which means
        // that two calls show the state at two moments. If the connection fails, the list comes
        // back empty, but the test has already been marked as failed.
        std::vector<StoredAction> list;
        auto client = server.Connect();
        EXPECT_TRUE(client);
        if (!client) return list;
        ZOR_IxoConfig product(ZOR_PRODUCT_KORVELL_SERVER);
        ZOR_KvlConfigUser user(&product);
        EXPECT_TRUE(client->GetUserConfig(&product, &user));
        // The order of the linked list is kept. Add() relies on it when it takes the last element
        // for the newest action.
        for (auto* it = user.GetActionList()->head; it; it = it->next) {
            ZOR_KvlAction* a = it->item;
            // The values are copied out here because user and the connection end with this method.
            list.push_back(
                {a->GetActionId(), a->IsEnabled(), a->GetActionTrigger(), a->GetActionType(), a->GetActionValue()});
        }
        return list;
    }

    std::string Post(const std::string& path, const std::string& body) { return web.PostWithSid(path, body).Body(); }
    std::string Get(const std::string& path) { return web.GetWithSid(path).Body(); }

    // Adds an action through the form; its id.
    uint32_t Add(uint32_t type, const std::string& value, bool enabled = true, const std::string& trigger = "1") {
        // The enabling field is left out altogether for a disabled action, as a browser does with
        // an unticked box. The trigger goes in unencoded, so callers must pass plain digits.
        // Add(5, "/tmp/r", false, "7") posts action_type=5&action_value=/tmp/r&action_trigger=7.
        std::string body = std::string(enabled ? "aenable=4294967295&" : "") + "action_type=" + std::to_string(type) +
                           "&action_value=" + Enc(value) + "&action_trigger=" + trigger;
        // An EXPECT is used because the fatal ASSERT macros return without a value and do not
        // compile in a method that returns an id.
        EXPECT_TRUE(Contains(Post("/add_action", body), kRedirect)) << body;
        auto list = Actions();
        // A new action is expected at the end of the list. After a refused post this gives the id
        // of an older action, or ZOR_INVALID_ID for an empty list, but the check above has then
        // failed the test.
        return list.empty() ? ZOR_INVALID_ID : list.back().id;
    }

    // Declared before web because members are initialised in this order and web takes its port
    // from server.
    KorvelldProcess server;
    WebConsole web{server.WebPort()};
};

TEST_F(WebActionPagesTest, EmptyListAndNewForm) {
    std::string list = Get("/setup_actions");
    EXPECT_TRUE(Contains(list, "<title>"));
    EXPECT_TRUE(Contains(list, "Configure Reports and Notifications"));
    EXPECT_TRUE(Contains(list, "No report or notification actions configured."));
    EXPECT_TRUE(Contains(list, "add_action?sid=" + web.Sid()));
    EXPECT_TRUE(Contains(list, "window.location = 'settings?sid=" + web.Sid() + "';"));
    // These buttons need something to act on. ListRowsEnableDisableAndDelete checks the opposite
    // case, where one action is enough to bring all three.
    for (const char* button : {"Enable All", "Disable All", "Delete All"}) EXPECT_FALSE(Contains(list, button));

    std::string form = Get("/add_action");
    EXPECT_TRUE(Contains(form, "<script type='text/javascript' src='resources/action_setup.js'></script>"));
    EXPECT_TRUE(Contains(form, "<body onLoad=\"actionTypeChanged();\">"));
    EXPECT_TRUE(Contains(form, ">Add New Action</div>"));
    EXPECT_TRUE(Contains(form, "<form method='POST' action='add_action?sid=" + web.Sid() + "'>"));
    EXPECT_TRUE(Contains(form, "name='aenable' value='4294967295' checked='checked'>"));
    EXPECT_TRUE(Contains(form, "<option value='0' selected>Send HTML E-Mail Notification</option>"));
    EXPECT_TRUE(Contains(form, "<option value='10'>Save Report to SQL Database</option>"));
    EXPECT_TRUE(Contains(form, "<td id='action_value_description'>Destination E-Mail Address:</td>"));
    EXPECT_TRUE(Contains(form, "id='action_value' value=''>"));
    EXPECT_TRUE(Contains(form, "maxlength='4' value='1'>"));
    // A request without an aid is reported as ID 0. Nothing is stored yet, so this does not show
    // whether a missing id could reach a real action 0; the console tests cover that with such an
    // action present.
    EXPECT_TRUE(Contains(Get("/setup_action"), "<p>Invalid action ID - 0</p>"));
    // Opening the forms must not store anything by itself.
    EXPECT_TRUE(Actions().empty());
    // The script is served from the web folder.
    EXPECT_TRUE(Contains(web.Get("/resources/action_setup.js").Body(), "function actionTypeChanged()"));
}

TEST_F(WebActionPagesTest, AddFormIsCheckedWhole) {
    // Built from the enumeration's own count, so the refused number moves along when action types
    // are added.
    const std::string kBadType = std::to_string(KVL_ACTION_COUNT);
    // The table below keeps only a pointer to this text, so the string must be a named variable
    // that outlives the table.
    const std::string kBadTypeError = "Invalid action type - " + kBadType;
    struct Case {
        std::string body;
        const char* error;  // nullptr: stored as expected
        // The id given in the table is a placeholder that the loop replaces. Refused rows leave
        // the whole member empty and it is not looked at.
        StoredAction stored;
    };
    // In the accepted rows the mere presence of aenable enables the action, even with an empty
    // value. A trigger of 0, a missing one and 01 are all stored as 1, and a plus sign decodes to
    // a space. Type 10 takes an empty value where type 0 does not. Among the refused types,
    // 4294967296 is 2 to the power of 32, which would wrap to the valid type 0 if it were cut to
    // 32 bits. An encoded CR, LF or NUL must be caught after decoding.
    const Case cases[] = {
        {"aenable=1&action_type=10&action_value=&action_trigger=1", nullptr, {0, 1, 1, 10, ""}},
        {"aenable=on&action_type=0&action_value=a%40b.test&action_trigger=0", nullptr, {0, 1, 1, 0, "a@b.test"}},
        {"aenable=&action_type=5&action_value=%2Ftmp%2Fr&action_trigger=9999", nullptr, {0, 1, 9999, 5, "/tmp/r"}},
        {"action_type=6&action_value=%2Ftmp%2Fr&action_trigger=25", nullptr, {0, 0, 25, 6, "/tmp/r"}},
        {"action_type=2&action_value=x&action_trigger=01", nullptr, {0, 0, 1, 2, "x"}},
        {"action_type=3&action_value=x", nullptr, {0, 0, 1, 3, "x"}},
        {"action_type=1&action_value=Ops+%3Cops%40c.test%3E&action_trigger=9999",
         nullptr,
         {0, 0, 9999, 1, "Ops <ops@c.test>"}},
        {"action_type=2&action_value=x&action_trigger=abc", "Invalid action trigger - abc (1 to 9999; 0 means 1)", {}},
        {"action_type=2&action_value=x&action_trigger=12345",
         "Invalid action trigger - 12345 (1 to 9999; 0 means 1)",
         {}},
        {"action_type=2&action_value=x&action_trigger=3x", "Invalid action trigger - 3x (1 to 9999; 0 means 1)", {}},
        {"action_type=1&action_value=a+b%40c.test", "Invalid e-mail address - a b@c.test", {}},
        {"action_type=0&action_value=not-an-email", "Invalid e-mail address - not-an-email", {}},
        {"action_type=6&action_value=reports-out", "Report folder must be an absolute path - reports-out", {}},
        {"aenable=1&action_type=0&action_value=&action_trigger=1", "Action value is missing.", {}},
        {"aenable=1&action_value=a%40b.test&action_trigger=1", "Action type is missing.", {}},
        {"action_type=" + kBadType + "&action_value=x", kBadTypeError.c_str(), {}},
        {"action_type=-1&action_value=x", "Invalid action type - -1", {}},
        {"action_type=&action_value=x", "Invalid action type - ", {}},
        {"action_type=4294967296&action_value=x", "Invalid action type - 4294967296", {}},
        {"action_type=1x&action_value=x", "Invalid action type - 1x", {}},
        {"action_type=0&action_value=a%40b.test%0D%0ABcc%3A+c%40d.test",
         "E-mail address must not contain line breaks.",
         {}},
        {"action_type=1&action_value=a%40b.test%0Ax", "E-mail address must not contain line breaks.", {}},
        {"action_type=0&action_value=a%40b.test%00c%40d.test", "Action value must not contain NUL characters.", {}},
        {"action_type=5&action_value=%2Ftmp%2Fa%00b", "Action value must not contain NUL characters.", {}},
    };
    // Advances only for accepted rows, so the comparison also shows that a refused form uses up no
    // id.
    uint32_t nextId = 0;
    for (const Case& c : cases) {
        // Taken anew for every row, since the accepted rows make the list grow.
        auto before = Actions();
        std::string answer = Post("/add_action", c.body);
        auto after = Actions();
        if (c.error) {
            // The closing tag is part of the search, so the message must match to its end. For the
            // empty type this means that nothing may follow "Invalid action type - ".
            EXPECT_TRUE(Contains(answer, "<p>" + std::string(c.error) + "</p>")) << c.body << "\n" << answer;
            EXPECT_TRUE(Contains(answer, "value='Close'")) << c.body;
            EXPECT_EQ(before, after) << c.body;
            continue;
        }
        EXPECT_TRUE(Contains(answer, kRedirect + web.Sid())) << c.body << "\n" << answer;
        // Fatal, because back() on an empty vector is undefined.
        ASSERT_EQ(after.size(), before.size() + 1) << c.body;
        StoredAction want = c.stored;
        want.id = nextId++;
        EXPECT_EQ(after.back(), want) << c.body;
    }
}

TEST_F(WebActionPagesTest, SetupActionStoresOnlyAWholeValidForm) {
    uint32_t aid = Add(5, "/var/tmp/reports", true, "7");
    ASSERT_NE(aid, ZOR_INVALID_ID);
    // The state that every refused post below has to leave untouched. It differs from the posted
    // values in type or trigger, so a partly stored form would show.
    const StoredAction stored{aid, 1, 7, 5, "/var/tmp/reports"};
    std::string form = Get("/setup_action?aid=" + std::to_string(aid));
    EXPECT_TRUE(Contains(form, ">Setup Action</div>"));
    EXPECT_TRUE(Contains(form, "action='setup_action?sid=" + web.Sid() + "&aid=" + std::to_string(aid) + "'"));
    EXPECT_TRUE(Contains(form, "<option value='5' selected>Save HTML Report File</option>"));
    EXPECT_TRUE(Contains(form, "<td id='action_value_description'>Report File or Directory:</td>"));
    EXPECT_TRUE(Contains(form, "value='/var/tmp/reports'>"));
    EXPECT_TRUE(Contains(form, "maxlength='4' value='7'>"));

    // Fields before the failing one are not taken either.
    const std::string path = "/setup_action?aid=" + std::to_string(aid);
    // The bodies fail for different reasons: an empty value for an e-mail type, a type that does
    // not exist, a CR inside the address, and no type at all. The first one carries a valid type 0
    // and trigger 3, which would replace 5 and 7 if fields were stored one by one as they are
    // read.
    for (const char* bad : {"action_type=0&action_value=&action_trigger=3", "action_type=12&action_value=x",
                            "aenable=1&action_type=0&action_value=a%40b%0Dc", "action_trigger=2"}) {
        std::string answer = Post(path, bad);
        EXPECT_TRUE(Contains(answer, "class='error_message'")) << bad << "\n" << answer;
        // Guards the index on the next line, which would be undefined for an empty list.
        ASSERT_EQ(Actions().size(), 1u);
        EXPECT_EQ(Actions()[0], stored) << bad;
    }

    // Absent value and trigger stay as they were.
    EXPECT_TRUE(Contains(Post(path, "action_type=6"), kRedirect));
    // The missing aenable does count: it switches the action off, as an unticked box looks the
    // same as an absent one. Only the type and the enabled flag differ from what was stored
    // before.
    EXPECT_EQ(Actions()[0], (StoredAction{aid, 0, 7, 6, "/var/tmp/reports"}));
    EXPECT_TRUE(Contains(Post(path, "aenable=1&action_type=10&action_value=&action_trigger=42"), kRedirect));
    // An empty value that is posted replaces the stored path, unlike an absent one. Type 10
    // permits it.
    EXPECT_EQ(Actions()[0], (StoredAction{aid, 1, 42, 10, ""}));
    EXPECT_TRUE(Contains(Get(path), "<td id='action_value_description'>SQL Database:</td>"));

    std::string answer = Get("/setup_action?aid=99");
    EXPECT_TRUE(Contains(answer, "<p>Invalid action ID - 99</p>")) << answer;
    // The box for an unknown id comes without the Close button that a refused form shows.
    EXPECT_FALSE(Contains(answer, "value='Close'"));
    EXPECT_TRUE(Contains(Post("/setup_action?aid=99", "action_type=0&action_value=x"), "Invalid action ID - 99"));
    EXPECT_EQ(Actions().size(), 1u);
}

TEST_F(WebActionPagesTest, ListRowsEnableDisableAndDelete) {
    uint32_t first = Add(0, "one@example.test");
    std::string list = Get("/setup_actions");
    // A single row gets the class fr, and with three rows the classes are fr, mr and lr from top
    // to bottom. The link text joins a label for the type with the value.
    EXPECT_TRUE(Contains(list, "<tr class='fr'><td valign=top><a class='nf' href='setup_action?sid=" + web.Sid() +
                                   "&aid=0'>Send HTML Notification To: one@example.test</a></td><td>Enabled</td>"));
    for (const char* button : {"Enable All", "Disable All", "Delete All"}) EXPECT_TRUE(Contains(list, button));
    EXPECT_TRUE(Contains(list, "disable_action?sid=" + web.Sid() + "&aid=0'>Disable</a>"));
    EXPECT_TRUE(Contains(list, "delete_action?sid=" + web.Sid() + "&aid=0'>Delete</a>"));

    uint32_t second = Add(10, "");
    uint32_t third = Add(4, "watch", false);
    list = Get("/setup_actions");
    EXPECT_TRUE(Contains(list, "<tr class='fr'>"));
    // For type 10 the label stands alone, without "To:" and a value, which is empty here.
    EXPECT_TRUE(Contains(list, "<tr class='mr'><td valign=top><a class='nf' href='setup_action?sid=" + web.Sid() +
                                   "&aid=1'>Save Report to SQL Database</a>"));
    EXPECT_TRUE(Contains(list, "<tr class='lr'>"));
    // The link offers the opposite of the present state, and the third action was added disabled.
    EXPECT_TRUE(Contains(list, "enable_action?sid=" + web.Sid() + "&aid=2'>Enable</a>"));

    // Reads the server again at each call and returns the flags of the whole list, so a comparison
    // also shows that a command for one action left the others alone.
    auto enabledFlags = [&] {
        std::vector<int> flags;
        for (const auto& a : Actions()) flags.push_back(a.enabled);
        return flags;
    };
    // Enabling and disabling take effect on a plain GET, while the deletions further down need a
    // POST. The post to enable_action below shows that the other method works there too.
    EXPECT_TRUE(Contains(Get("/disable_action?aid=" + std::to_string(first)), kRedirect));
    EXPECT_EQ(enabledFlags(), (std::vector<int>{0, 1, 0}));
    EXPECT_TRUE(Contains(Post("/enable_action?aid=" + std::to_string(third), ""), kRedirect));
    EXPECT_EQ(enabledFlags(), (std::vector<int>{0, 1, 1}));
    EXPECT_TRUE(Contains(Get("/disable_actions"), kRedirect));
    EXPECT_EQ(enabledFlags(), (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(Contains(Get("/enable_actions"), kRedirect));
    EXPECT_EQ(enabledFlags(), (std::vector<int>{1, 1, 1}));
    // No action has the id 7. All flags are 1 before and after, so the disabling command would be
    // noticed if it fell back to some existing action.
    for (const char* command : {"/enable_action?aid=7", "/disable_action?aid=7", "/delete_action?aid=7"}) {
        std::string answer = Get(command);
        EXPECT_TRUE(Contains(answer, "<p>Invalid action ID - 7</p>")) << command;
        EXPECT_FALSE(Contains(answer, "value='Close'")) << command;
    }
    EXPECT_EQ(enabledFlags(), (std::vector<int>{1, 1, 1}));

    // One: a confirmation on GET, the deletion on POST.
    std::string confirm = Get("/delete_action?aid=" + std::to_string(second));
    EXPECT_TRUE(Contains(confirm, "<form method='POST' action='delete_action?sid=" + web.Sid() + "&amp;aid=1'>"));
    EXPECT_TRUE(Contains(confirm, "<p><b>Warning</b>: The selected action will be deleted.</p>"));
    EXPECT_TRUE(Contains(confirm, "<p>Are you sure you want to delete the action?</p>"));
    // The GET has only asked the question, so all three actions must still be there.
    EXPECT_EQ(Actions().size(), 3u);
    EXPECT_TRUE(Contains(Post("/delete_action?aid=" + std::to_string(second), ""), kRedirect));
    auto left = Actions();
    ASSERT_EQ(left.size(), 2u);
    // The remaining actions keep their ids 0 and 2; a deletion does not renumber them.
    EXPECT_EQ(left[0].id, first);
    EXPECT_EQ(left[1].id, third);

    // All: the same, and the ids start again at 0.
    confirm = Get("/delete_actions");
    EXPECT_TRUE(Contains(confirm, "<p><b>Warning</b>: All report and notification actions will be deleted.</p>"));
    EXPECT_TRUE(Contains(confirm, "<p>Are you sure you want to delete all actions?</p>"));
    EXPECT_EQ(Actions().size(), 2u);
    EXPECT_TRUE(Contains(Post("/delete_actions", ""), kRedirect));
    EXPECT_TRUE(Actions().empty());
    EXPECT_EQ(Add(8, "/tmp/x.xml"), 0u);
}

TEST_F(WebActionPagesTest, HostileValuesStayText) {
    // A file in a folder that exists (a value whose folder is missing is refused).
    const std::string hostile = "/tmp/<script>alert(1)<b>'\"&x";
    // Add() percent-encodes the value, so the markup and quotes arrive at the server unchanged and
    // do not break up the form body.
    uint32_t aid = Add(6, hostile);
    ASSERT_NE(aid, ZOR_INVALID_ID);
    // The value is stored raw. Escaping happens when a page is written, so the stored path remains
    // usable as a file name.
    EXPECT_EQ(Actions()[0].value, hostile);
    // Both quote characters must be escaped, as the form puts the value between single quotes,
    // where a bare one would end the attribute.
    const std::string escaped = "/tmp/&lt;script&gt;alert(1)&lt;b&gt;&#39;&quot;&amp;x";
    std::string list = Get("/setup_actions");
    EXPECT_TRUE(Contains(list, "Save Text Report To: " + escaped)) << list;
    std::string form = Get("/setup_action?aid=" + std::to_string(aid));
    EXPECT_TRUE(Contains(form, "value='" + escaped + "'>")) << form;
    for (const std::string& page : {list, form}) EXPECT_FALSE(Contains(page, "<script>alert"));
    // A hostile type text is shown as text too.
    std::string answer = Post("/add_action", "action_type=%3Cb%3E&action_value=x");
    EXPECT_TRUE(Contains(answer, "Invalid action type - &lt;b&gt;")) << answer;
}

TEST_F(WebActionPagesTest, ChangesAreSavedBeforeTheAnswer) {
    uint32_t aid = Add(7, "/tmp/changes.csv", true, "3");
    // The restart checks below address the action as 0, both in the expected list and in the
    // disabling request.
    ASSERT_EQ(aid, 0u);
    // Killed without its orderly stop: only what was saved at once survives.
    ASSERT_TRUE(server.Signal(SIGKILL));
    // The killed process has to be gone before the next Start(), which brings up a server with the
    // same configuration.
    server.WaitExit();
    ASSERT_TRUE(server.Start()) << server.NewLog();
    // The page request further down needs a session with the new process. After the second restart
    // no login follows, because Actions() uses the command connection.
    ASSERT_EQ(web.Login().size(), 32u);
    EXPECT_EQ(Actions(), (std::vector<StoredAction>{{0, 1, 3, 7, "/tmp/changes.csv"}}));
    EXPECT_TRUE(Contains(Get("/disable_action?aid=0"), kRedirect));
    ASSERT_TRUE(server.Signal(SIGKILL));
    server.WaitExit();
    ASSERT_TRUE(server.Start()) << server.NewLog();
    // The action was stored enabled, so a 0 here can only come from the disabling request that was
    // answered before the kill.
    EXPECT_EQ(Actions()[0].enabled, 0);
}

}  // namespace
