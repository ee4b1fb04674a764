// Debug log: ring with ids, session id, selection of Serialize, text forms, the error sink.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>
#include "config/ZOR_ConfigObj.h"
#include "harnesses/ReportCapture.h"
#include "hostroot/ScopedTempDir.h"
#include "hostroot/TestFiles.h"
#include "log/ZOR_DebugLog.h"

namespace {

// Date and time are fixed so that expected lines can be written as literals. The record starts
// zeroed, and snprintf cuts a text that is too long for the field.
tagZOR_ERROR_DESCR Record(uint32_t level, const std::string& text) {
    tagZOR_ERROR_DESCR rec{};
    rec.level = level;
    strcpy(rec.date, "05-Apr-2013");
    strcpy(rec.time, "14:03:07");
    snprintf(rec.text, sizeof rec.text, "%s", text.c_str());
    return rec;
}

// ZOR_INVALID_ID asks the log to number the message itself. On a fresh log the ids therefore equal
// the numbers in the texts. A failing ASSERT here leaves only this helper, and the calling test
// goes on.
void AddMany(ZOR_DebugLog& log, int n, uint32_t level = 3) {
    for (int i = 0; i < n; ++i) {
        tagZOR_ERROR_DESCR rec = Record(level, "message " + std::to_string(i));
        ASSERT_TRUE(log.AddMessage(&rec, ZOR_INVALID_ID));
    }
}

// Serialize names each field after a message id, so the field names in list order tell which
// messages were chosen and in what order.
std::vector<std::string> Ids(ZOR_ConfigObj& obj) {
    std::vector<std::string> ids;
    for (ZOR_Field* f = obj.GetFieldList()->GetHead(); f; f = f->next) ids.emplace_back(f->GetName());
    return ids;
}

}  // namespace

TEST(DebugLog, FullLogDropsTheOldestAndStillCountsErrors) {
    ZOR_DebugLog log(3);
    AddMany(log, 5, ZOR_LEVEL_ERROR);
    EXPECT_EQ(log.GetMessageCount(), 3u);
    // The error count follows additions, not what is still stored: five errors went in and ids 0
    // and 1 have already dropped out.
    EXPECT_EQ(log.GetErrorCount(), 5u);
    EXPECT_EQ(log.GetLastMessageId(), 4u);
    std::vector<uint32_t> ids;
    tagZOR_ERROR_DESCR rec{};
    uint32_t id = 0;
    // The loop ends at the first position past the end. That failing call must leave rec alone,
    // because the text of message 4 is checked afterwards.
    for (uint32_t pos = 0; log.GetMessageByPos(pos, &rec, &id); ++pos) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<uint32_t>{2, 3, 4}));
    EXPECT_STREQ(rec.text, "message 4");
}

TEST(DebugLog, GivenIdsAreKeptAndDoNotMoveTheCounter) {
    ZOR_DebugLog log(10);
    tagZOR_ERROR_DESCR rec = Record(3, "x");
    log.AddMessage(&rec, 70);
    EXPECT_EQ(log.GetLastMessageId(), 70u);
    // The automatic counter has not been used yet, so this message gets id 0 although 70 is
    // already stored. Ids in the log need not rise.
    log.AddMessage(&rec, ZOR_INVALID_ID);
    EXPECT_EQ(log.GetLastMessageId(), 0u);
}

TEST(DebugLog, SerializeSelection) {
    struct Case {
        uint32_t count;
        uint32_t afterId;
        std::vector<std::string> ids;
    };
    // The newest id is 9. Without a starting id the count reaches back from it, so count 5 begins
    // at 9 - 5 = 4 and gives six messages, while count 0 gives just the newest. With a starting id
    // only later messages are taken, and none after 9 is a valid, empty result.
    const Case cases[] = {
        {0, ZOR_INVALID_ID, {"9"}},
        {5, ZOR_INVALID_ID, {"4", "5", "6", "7", "8", "9"}},
        {10, ZOR_INVALID_ID, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        {10, 7, {"8", "9"}},
        {10, 9, {}},
        {50, 0, {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
    };
    ZOR_DebugLog log(100);
    AddMany(log, 10);
    for (const auto& c : cases) {
        ZOR_ConfigObj obj("Log");
        EXPECT_TRUE(log.Serialize(&obj, c.count, c.afterId));
        EXPECT_EQ(Ids(obj), c.ids) << c.count << " " << c.afterId;
    }
    ZOR_ConfigObj obj("Log");
    log.Serialize(&obj, 0, ZOR_INVALID_ID);
    EXPECT_STREQ(obj.GetField("9"), "3 05-Apr-2013 14:03:07 message 9");
    ZOR_DebugLog empty(5);
    ZOR_ConfigObj none("Log");
    // An empty log is no failure: the call succeeds and adds no field.
    EXPECT_TRUE(empty.Serialize(&none, 0, ZOR_INVALID_ID));
    EXPECT_EQ(none.GetFieldCount(), 0u);
}

TEST(DebugLog, ClearKeepsIdsGrowingAndStartsANewSession) {
    ZOR_DebugLog log(10);
    AddMany(log, 3, ZOR_LEVEL_ERROR);
    uint32_t session = log.GetSessionId();
    EXPECT_TRUE(log.Clear());
    EXPECT_EQ(log.GetMessageCount(), 0u);
    EXPECT_EQ(log.GetErrorCount(), 0u);
    // The last id reads as invalid after a clear, yet the counter behind it goes on. Ids 0 to 2
    // were used, so the next message below gets 3 and does not reuse an id from the earlier
    // session.
    EXPECT_EQ(log.GetLastMessageId(), ZOR_INVALID_ID);
    EXPECT_EQ(log.GetSessionId(), session + 1);
    AddMany(log, 1);
    EXPECT_EQ(log.GetLastMessageId(), 3u);
}

TEST(DebugLog, DeserializeRebuildsWithTheSendersIds) {
    ZOR_DebugLog server(100);
    AddMany(server, 6, ZOR_LEVEL_WARNING);
    ZOR_ConfigObj obj("Log");
    // Only ids after 1 are sent, which are 2 to 5. Together with 90 that makes five usable
    // records, and a client maximum of 3 leaves 4, 5 and 90.
    server.Serialize(&obj, 100, 1);
    // Blanks between the time and the text are dropped, but those inside and after the text belong
    // to it and must survive.
    obj.AddField("90", "5 05-Apr-2013 14:03:07    text  with  blanks ");
    obj.AddField("91", "3 05-Apr-2013 14:03:07  ");  // empty text: skipped

    ZOR_DebugLog client(3);
    ASSERT_TRUE(client.Deserialize(&obj));
    EXPECT_EQ(client.GetMessageCount(), 3u);  // the local maximum applies
    EXPECT_EQ(client.GetLastMessageId(), 90u);
    tagZOR_ERROR_DESCR rec{};
    uint32_t id = 0;
    ASSERT_TRUE(client.GetMessageByPos(2, &rec, &id));
    EXPECT_EQ(id, 90u);
    EXPECT_EQ(rec.level, 5u);
    EXPECT_STREQ(rec.date, "05-Apr-2013");
    EXPECT_STREQ(rec.text, "text  with  blanks ");
    ASSERT_TRUE(client.GetMessageByPos(0, &rec, &id));
    EXPECT_EQ(id, 4u);

    ZOR_ConfigObj bad("Log");
    // A field without a time makes the whole call fail, whereas an empty text only loses its own
    // record.
    bad.AddField("1", "3 05-Apr-2013");
    EXPECT_FALSE(client.Deserialize(&bad));
}

TEST(DebugLog, TextReportAndTags) {
    ScopedTempDir dir;
    ZOR_DebugLog log(10);
    // Levels 2 to 5 each have a tag of their own, and 7 stands for a level that has none and gets
    // UNN. Tags are padded to three characters so the dates line up.
    for (uint32_t level : {2u, 3u, 4u, 5u, 7u}) {
        tagZOR_ERROR_DESCR rec = Record(level, "level " + std::to_string(level));
        log.AddMessage(&rec, ZOR_INVALID_ID);
    }
    std::string path = dir.File("debug.txt");
    ASSERT_TRUE(log.SaveTextReport(path.c_str()));
    EXPECT_EQ(ReadLines(path),
              (std::vector<std::string>{" D  05-Apr-2013 14:03:07 level 2", " I  05-Apr-2013 14:03:07 level 3",
                                        " W  05-Apr-2013 14:03:07 level 4", "ERR 05-Apr-2013 14:03:07 level 5",
                                        "UNN 05-Apr-2013 14:03:07 level 7"}));
    // A record with line breaks stays one line of the file.
    ZOR_DebugLog forged(10);
    tagZOR_ERROR_DESCR rec = Record(5, "name\nERR 05-Apr-2013 14:03:07 forged\r\x1B");
    forged.AddMessage(&rec, ZOR_INVALID_ID);
    ASSERT_TRUE(forged.SaveTextReport(path.c_str()));
    // In the file these are single backslashes: the line feed, carriage return and escape byte are
    // written as visible characters.
    EXPECT_EQ(ReadLines(path),
              (std::vector<std::string>{"ERR 05-Apr-2013 14:03:07 name\\nERR 05-Apr-2013 14:03:07 forged\\r\\x1B"}));

    ReportCapture reports;
    // The parent folder does not exist, so the file cannot be created. The call must return false
    // and also report it.
    EXPECT_FALSE(log.SaveTextReport(dir.File("no/such/dir.txt").c_str()));
    EXPECT_TRUE(reports.Contains("Cannot create debug report file - "));

    ASSERT_TRUE(log.SaveQzvReport(dir.File("debug.qzv").c_str()));
    ZOR_ConfigObj saved;
    uint32_t err = 0;
    ASSERT_TRUE(saved.Load(dir.File("debug.qzv").c_str(), ZOR_GetDck(), &err));
    // The saved report loads back as a config object with the same field form as Serialize, so
    // field 4 is the fifth message added, the one with level 7.
    EXPECT_STREQ(saved.GetName(), "Report");
    EXPECT_EQ(saved.GetFieldCount(), 5u);
    EXPECT_STREQ(saved.GetField("4"), "7 05-Apr-2013 14:03:07 level 7");
}

// Every form of the log holds a record's log line: a name escaped once, never twice.
TEST(DebugLog, RecordsKeepTheirLogLineEscapedOnce) {
    ScopedTempDir dir;
    ZOR_DebugLog log(10);
    // The first text holds real control bytes. The second holds a backslash followed by an n,
    // which must pass unchanged, so backslashes themselves may not be escaped again.
    for (const char* text : {"raw name\n<3>forged\x1B[2J", "escaped name probe\\nFAKE"}) {
        tagZOR_ERROR_DESCR rec = Record(5, text);
        ASSERT_TRUE(log.AddMessage(&rec, ZOR_INVALID_ID));
    }
    // Escaping covers the finished text, arguments included: the tab arrives through %s and is
    // stored as a backslash and a t.
    ASSERT_TRUE(log.PushMessage(ZOR_LEVEL_ERROR, "pushed %s", "a\tb"));
    const std::vector<std::string> lines = {"raw name\\n<3>forged\\x1B[2J", "escaped name probe\\nFAKE",
                                            "pushed a\\tb"};
    tagZOR_ERROR_DESCR out{};
    for (uint32_t i = 0; i < lines.size(); ++i) {
        ASSERT_TRUE(log.GetMessageByPos(i, &out));
        EXPECT_EQ(lines[i], out.text);
    }
    const std::string path = dir.File("debug.txt");
    ASSERT_TRUE(log.SaveTextReport(path.c_str()));
    const std::vector<std::string> saved = ReadLines(path);
    ASSERT_EQ(saved.size(), lines.size());
    // The first colon is the one after the hour. From there, 03:07 and a blank take six more
    // characters, so the text starts at offset 7.
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(saved[i].substr(saved[i].find(':') + 7), lines[i]) << saved[i];
}

// Saves at once, and a reader meanwhile, each see the whole report; a save
// that fails leaves the earlier file and nothing beside it.
TEST(DebugLog, TextReportIsSavedWhole) {
    ScopedTempDir dir;
    ZOR_DebugLog log(3000);
    AddMany(log, 3000);
    const std::string path = dir.File("debug.txt");
    // This first save comes before the threads start, so the reader finds a complete file from its
    // first pass.
    ASSERT_TRUE(log.SaveTextReport(path.c_str()));
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> savers;
    for (int t = 0; t < 4; ++t)
        savers.emplace_back([&] {
            for (int i = 0; i < 15; ++i)
                if (!log.SaveTextReport(path.c_str())) ++failures;
        });
    std::thread reader([&] {
        // With 60 saves running against the same path, a file rewritten in place would sometimes
        // be read short. The line count and the last line together catch that.
        while (!done) {
            std::vector<std::string> lines = ReadLines(path);
            if (lines.size() != 3000u || lines.back() != " I  05-Apr-2013 14:03:07 message 2999") ++failures;
        }
    });
    for (std::thread& t : savers) t.join();
    // The flag is set only once all savers are joined, so reading overlaps the saves to their end.
    done = true;
    reader.join();
    EXPECT_EQ(0, failures.load());

    ReportCapture reports;
    ASSERT_EQ(0, mkdir(dir.File("taken").c_str(), 0755));
    EXPECT_FALSE(log.SaveTextReport(dir.File("taken").c_str()));  // a folder in its place
    EXPECT_TRUE(reports.Contains("Cannot save debug log - "));
    EXPECT_EQ(3000u, ReadLines(path).size());
    EXPECT_EQ(2, std::distance(std::filesystem::directory_iterator(dir.Path()), {}));  // debug.txt and the folder
}

TEST(DebugLog, FillBufferNeedsTheWholeLength) {
    ZOR_DebugLog log(10);
    AddMany(log, 2);
    uint32_t length = log.GetDataLength();
    // Each message counts its text plus three bytes: (9 + 3) * 2 = 24. The finished text needs
    // only 21 with its terminator, yet 23 bytes are refused, so callers must provide the full
    // reported length.
    EXPECT_EQ(length, uint32_t(strlen("message 0") + 3) * 2);
    std::vector<char> buf(length);
    ReportCapture reports;
    EXPECT_FALSE(log.FillBuffer(buf.data(), length - 1));
    EXPECT_TRUE(reports.Contains("Not enough space to copy debug log"));
    ASSERT_TRUE(log.FillBuffer(buf.data(), length));
    EXPECT_STREQ(buf.data(), "message 0\nmessage 1\n");
}

TEST(DebugLog, PushPopAndNextMessage) {
    ZOR_DebugLog log(2);
    EXPECT_TRUE(log.PushMessage(ZOR_LEVEL_INFO, "first %d", 1));
    EXPECT_TRUE(log.PushMessage("named", ZOR_LEVEL_ERROR, "second"));
    EXPECT_TRUE(log.PushMessage(ZOR_LEVEL_INFO, "third"));
    EXPECT_EQ(log.GetMessageCount(), 3u);  // pushes are not bounded
    EXPECT_EQ(log.GetLastMessageId(), 2u);
    {
        // The list is used directly here, so the lock is held for the lookup. The inner scope
        // releases it before the log is called again.
        auto lock = log.LockMessages();
        ASSERT_NE(log.GetMessageList()->FindByKey("named"), nullptr);
    }
    ReportCapture reports;
    EXPECT_FALSE(log.PushMessage("", 3, "x"));
    EXPECT_TRUE(reports.Contains("ZOR_DebugLog::PushMessage: invalid message name"));

    tagZOR_ERROR_DESCR rec{};
    uint32_t id = 0;
    // The search starts after id 0 and asks for the info level, so the error with id 1 is skipped.
    // ZOR_INVALID_ID as the id means from the beginning, and as the level it means no filter.
    ASSERT_TRUE(log.GetNextMessage(0, ZOR_LEVEL_INFO, &rec, &id));
    EXPECT_EQ(id, 2u);
    ASSERT_TRUE(log.GetNextMessage(ZOR_INVALID_ID, ZOR_INVALID_ID, &rec, &id));
    EXPECT_EQ(id, 0u);
    EXPECT_FALSE(log.GetNextMessage(2, ZOR_INVALID_ID, &rec, &id));

    tagZOR_ERROR_DESCR* popped = nullptr;
    // Pop removes the oldest message and hands the record to the caller, who has to delete it.
    ASSERT_TRUE(log.PopMessage(&popped));
    EXPECT_STREQ(popped->text, "first 1");
    EXPECT_STRNE(popped->date, "");
    delete popped;
    EXPECT_EQ(log.GetMessageCount(), 2u);
}

namespace {

// The user pointer registered with the callback is the log itself, so a report turns into a
// message with an automatic id.
void SinkToLog(tagZOR_ERROR_DESCR* descr, void* user) {
    static_cast<ZOR_DebugLog*>(user)->AddMessage(descr, ZOR_INVALID_ID);
}

}  // namespace

// A report made while the log held its own lock would come back through the sink into AddMessage
// and could wait for itself. Failures, writers and a reader are mixed here to provoke that.
TEST(DebugLog, ErrorSinkIntoTheLogNeverDeadlocks) {
    ZOR_DebugLog log(500);
    ZOR_SetErrorCallback(SinkToLog, &log);
    // the log's own failure reports land in the log itself
    char small[1];
    AddMany(log, 1);
    EXPECT_FALSE(log.FillBuffer(small, sizeof small));
    EXPECT_FALSE(log.PushMessage(nullptr, 3, "x"));
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) {
            ZOR_ConfigObj obj("Log");
            log.Serialize(&obj, 10, ZOR_INVALID_ID);
            log.GetDataLength();
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < 500; ++i) ZOR_REPORT(ZOR_LEVEL_ERROR, "Test::Writer: %d %d", t, i);
        });
    for (auto& w : writers) w.join();
    stop = true;
    reader.join();
    // The sink points at a local log, so it has to be removed before the log is destroyed.
    ZOR_SetErrorCallback(nullptr, nullptr);
    EXPECT_EQ(log.GetMessageCount(), 500u);
    EXPECT_EQ(log.GetErrorCount(), 2002u);  // two of the log's own failures and the writers'
    // One plain message, two failures and 4 * 500 writer reports make 2003 messages with ids 0 to
    // 2002, of which the newest 500 stay.
    EXPECT_EQ(log.GetLastMessageId(), 2002u);
}
