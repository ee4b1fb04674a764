// Reading FTP replies: whole lines, multi-line replies, bounds.
#include <gtest/gtest.h>
#include <string>
#include "ftp/ZOR_FtpReplyReader.h"

namespace {
struct ReplyCase {
    const char* name;
    std::string input;
    ZOR_FtpReplyReader::Result result;
    uint32_t code;
    std::string text;  // the reply taken
    std::string rest;  // what the next Take sees first (code of the next reply, or "")
};

void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.name; }

std::string Lines(size_t count, size_t length) {
    std::string all = "220-" + std::string(length, 'a') + "\r\n";
    for (size_t i = 1; i + 1 < count; ++i) all += std::string(length, 'b') + "\r\n";
    return all + "220 end\r\n";
}

class ReplyReaderTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyReaderTest, TakesWholeReplies) {
    const ReplyCase& c = GetParam();
    // The same outcome whether the bytes come at once or one by one.
    for (int bytewise = 0; bytewise < 2; ++bytewise) {
        ZOR_FtpReplyReader reader;
        ZOR_FtpReplyReader::Result result = ZOR_FtpReplyReader::kIncomplete;
        uint32_t code = 0;
        std::string text;
        if (bytewise) {
            for (size_t i = 0; i < c.input.size() && result == ZOR_FtpReplyReader::kIncomplete; ++i) {
                reader.Feed(&c.input[i], 1);
                result = reader.Take(&code, &text);
            }
        } else {
            reader.Feed(c.input.data(), c.input.size());
            result = reader.Take(&code, &text);
        }
        ASSERT_EQ(c.result, result) << c.name << " bytewise " << bytewise;
        if (result != ZOR_FtpReplyReader::kReady) continue;
        EXPECT_EQ(c.code, code) << c.name;
        EXPECT_EQ(c.text, text) << c.name;
        if (bytewise) continue;
        uint32_t next = 0;
        std::string nextText;
        if (c.rest.empty()) {
            EXPECT_EQ(ZOR_FtpReplyReader::kIncomplete, reader.Take(&next, &nextText)) << c.name;
        } else {
            ASSERT_EQ(ZOR_FtpReplyReader::kReady, reader.Take(&next, &nextText)) << c.name;
            EXPECT_EQ(c.rest, std::to_string(next)) << c.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyReaderTest,
    ::testing::Values(
        ReplyCase{"single", "200 ok\r\n", ZOR_FtpReplyReader::kReady, 200, "200 ok\r\n", ""},
        ReplyCase{"code only", "200\r\n", ZOR_FtpReplyReader::kReady, 200, "200\r\n", ""},
        ReplyCase{"bare line feed", "250 done\n", ZOR_FtpReplyReader::kReady, 250, "250 done\n", ""},
        ReplyCase{"greeting of three lines", "220-one\r\n220-two\r\n220 three\r\n", ZOR_FtpReplyReader::kReady, 220,
                  "220-one\r\n220-two\r\n220 three\r\n", ""},
        ReplyCase{"inner lines of any form", "211-Features:\r\n SIZE\r\n230 not the end\r\n211 End\r\n",
                  ZOR_FtpReplyReader::kReady, 211, "211-Features:\r\n SIZE\r\n230 not the end\r\n211 End\r\n", ""},
        ReplyCase{"two replies in one packet", "150 opening\r\n226 done\r\n", ZOR_FtpReplyReader::kReady, 150,
                  "150 opening\r\n", "226"},
        ReplyCase{"unfinished multi-line", "220-one\r\n220-two\r\n", ZOR_FtpReplyReader::kIncomplete, 0, "", ""},
        ReplyCase{"unfinished line", "220 rea", ZOR_FtpReplyReader::kIncomplete, 0, "", ""},
        ReplyCase{"no code", "hello\r\n", ZOR_FtpReplyReader::kInvalid, 0, "", ""},
        ReplyCase{"short code", "22 x\r\n", ZOR_FtpReplyReader::kInvalid, 0, "", ""},
        ReplyCase{"code glued to text", "220x\r\n", ZOR_FtpReplyReader::kInvalid, 0, "", ""},
        ReplyCase{"longest line", "200 " + std::string(ZOR_FtpReplyReader::kMaxLineLength - 6, 'x') + "\r\n",
                  ZOR_FtpReplyReader::kReady, 200,
                  "200 " + std::string(ZOR_FtpReplyReader::kMaxLineLength - 6, 'x') + "\r\n", ""},
        ReplyCase{"line too long", "200 " + std::string(ZOR_FtpReplyReader::kMaxLineLength, 'x') + "\r\n",
                  ZOR_FtpReplyReader::kInvalid, 0, "", ""},
        ReplyCase{"endless line", "200 " + std::string(ZOR_FtpReplyReader::kMaxLineLength + 10, 'x'),
                  ZOR_FtpReplyReader::kInvalid, 0, "", ""},
        ReplyCase{"most lines", Lines(ZOR_FtpReplyReader::kMaxLines, 10), ZOR_FtpReplyReader::kReady, 220,
                  Lines(ZOR_FtpReplyReader::kMaxLines, 10), ""},
        ReplyCase{"too many lines", Lines(ZOR_FtpReplyReader::kMaxLines + 1, 10), ZOR_FtpReplyReader::kInvalid, 0, "",
                  ""}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });
}  // namespace
