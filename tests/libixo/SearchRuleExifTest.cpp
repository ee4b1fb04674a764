// The EXIF rule and reader over JPEG files: a real one made with Pillow, and
// crafted ones (two IFDs, broken and hostile data) built here byte by byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>
#include "RuleTestKit.h"
#include "config/ZOR_ConfigObj.h"
#include "harnesses/ReportCapture.h"
#include "hostroot/ScopedTempDir.h"
#include "hostroot/TestFiles.h"
#include "rules/ZOR_ExifReader.h"
#include "rules/ZOR_SearchRuleExif.h"
#include "xml/ZOR_XmlExporter.h"

namespace {

// The text is given without its terminator; Tiff adds the zero byte and counts it.
struct Tag {
    uint16_t tag;
    std::string text;  // ASCII value
};

// Writes the low byte first, so 0x010F becomes 0F 01. Higher bits are masked off, which lets Put32
// send its two halves through here, low half first.
void Put16(std::string& out, uint32_t v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A little-endian TIFF block with IFD 0 and, when given, IFD 1; every value ASCII.
std::string Tiff(const std::vector<Tag>& ifd0, const std::vector<Tag>& ifd1) {
    // A directory is a 2-byte entry count, 12 bytes for each entry and a 4-byte offset of the next
    // directory. One tag makes 2 + 12 + 4 = 18 bytes.
    auto ifdSize = [](const std::vector<Tag>& tags) { return 2 + 12 * tags.size() + 4; };
    std::string out = "II";
    Put16(out, 42);
    // The header is 8 bytes long (byte order, the number 42, this offset), so IFD 0 follows it
    // directly at offset 8.
    Put32(out, 8);
    // Offsets count from the start of the TIFF block. With one tag in IFD 0, IFD 1 would start at
    // 8 + 18 = 26; 0 means there is no next directory.
    uint32_t ifd1Offset = ifd1.empty() ? 0 : uint32_t(8 + ifdSize(ifd0));
    // Longer values are collected after the last directory. With one tag and no IFD 1 that area
    // also starts at 26, so "Canon" is found there.
    uint32_t data = uint32_t(8 + ifdSize(ifd0) + (ifd1.empty() ? 0 : ifdSize(ifd1)));
    std::string values;
    auto writeIfd = [&](const std::vector<Tag>& tags, uint32_t next) {
        Put16(out, uint32_t(tags.size()));
        for (const Tag& t : tags) {
            std::string v = t.text + '\0';
            Put16(out, t.tag);
            // Type 2 is ASCII, whose count is in bytes and includes the terminator: "Canon" has a
            // count of 6.
            Put16(out, 2);
            Put32(out, uint32_t(v.size()));
            // A value of up to four bytes sits in the entry itself, padded to fill the field. A
            // longer one is replaced by its offset.
            if (v.size() <= 4) {
                v.resize(4, '\0');
                out += v;
            } else {
                // The offset has to be taken before the value is appended, while values.size() is
                // still the place where this value will start.
                Put32(out, data + uint32_t(values.size()));
                values += v;
            }
        }
        Put32(out, next);
    };
    // Both the directories and the value area must be written in the order the offsets above
    // assume: IFD 0, IFD 1, values.
    writeIfd(ifd0, ifd1Offset);
    if (!ifd1.empty()) writeIfd(ifd1, 0);
    return out + values;
}

// SOI, one APP1 segment "Exif\0\0" + tiff (its length field may lie), EOI.
std::string Jpeg(const std::string& tiff, int lengthField = -1) {
    std::string out = "\xFF\xD8\xFF\xE1";
    // The segment length counts its own 2 bytes and the 6 bytes of the Exif mark, hence the 8. For
    // a TIFF block of 32 bytes it is 40.
    uint32_t len = lengthField >= 0 ? uint32_t(lengthField) : uint32_t(tiff.size() + 8);
    // JPEG lengths are written high byte first, unlike the numbers inside this TIFF block.
    out += char((len >> 8) & 0xFF);
    out += char(len & 0xFF);
    // The explicit length of 6 keeps the two zero bytes, which a string made from the bare literal
    // would lose.
    out += std::string("Exif\0\0", 6) + tiff;
    return out + "\xFF\xD9";
}

bool MakeRealJpeg(const std::string& path) {
    // The Python text uses single quotes throughout because the whole script is passed to the
    // shell inside double quotes.
    std::string script =
        "from PIL import Image\n"
        "img = Image.new('RGB', (16, 16), (200, 10, 10))\n"
        "exif = Image.Exif()\n"
        "exif[0x010F] = 'Canon'\n"
        "exif[0x0110] = 'EOS 5D'\n"
        "img.save('" +
        path + "', exif=exif.tobytes())\n";
    std::string cmd = "/usr/bin/python3 -c \"" + script + "\"";
    // False also when Python or Pillow is not installed, because the command then ends with an
    // error status. The test that needs the picture stops there.
    return system(cmd.c_str()) == 0;
}

ZOR_FileTask TaskFor(const std::string& path) {
    ZOR_FileTask task(1);
    FillFileTask(task, path);
    return task;
}

}  // namespace

TEST(SearchRuleExif, ComparesTheTagTextOfARealJpeg) {
    ScopedTempDir dir;
    ASSERT_TRUE(MakeRealJpeg(dir.File("canon.jpg")));
    std::string bytes = ReadFile(dir.File("canon.jpg"));
    // The same bytes under other extensions show that the rule goes by the name: ".jpg" is read,
    // while ".jpeg" and ".png" give no match although their tags are the same.
    WriteFile(dir.File("canon.jpeg"), bytes);
    WriteFile(dir.File("canon.png"), bytes);
    WriteFile(dir.File("upper.jpg"), Jpeg(Tiff({{0x010F, "CANON"}}, {})));
    struct Case {
        const char* xml;
        const char* file;
        uint32_t expected;
    } cases[] = {
        {"<exif tag='10F'>Canon</exif>", "canon.jpg", 1},
        {"<exif tag='10F'>Canon</exif>", "upper.jpg", 2},
        {"<exif tag='10F' op='NE'>Canon</exif>", "upper.jpg", 1},
        {"<exif tag='110' op='BW'>EOS</exif>", "canon.jpg", 1},
        {"<exif tag='110' op='EW'>5D</exif>", "canon.jpg", 1},
        {"<exif tag='110' op='CS'>S 5</exif>", "canon.jpg", 1},
        {"<exif tag='110' op='NC'>S 5</exif>", "canon.jpg", 2},
        {"<exif tag='10F'>Canon</exif>", "canon.jpeg", 2},
        {"<exif tag='10F'>Canon</exif>", "canon.png", 2},
        {"<exif tag='10F' op='NE'>Nikon</exif>", "canon.png", 2},
        {"<exif tag='13B' op='NE'>Anyone</exif>", "canon.jpg", 2},
    };
    // The comparison minds case, so "CANON" is not "Canon". NE needs a tag to compare with: a file
    // that is not read, or one without tag 13B, gives 2 under NE as well, not 1.
    for (const Case& c : cases) {
        ImportedRule imported = RuleFromXml(c.xml);
        ASSERT_TRUE(imported) << c.xml;
        ZOR_FileTask task = TaskFor(dir.File(c.file));
        EXPECT_EQ(RunRule(imported.rule, &task), c.expected) << c.xml << " on " << c.file;
    }
}

TEST(SearchRuleExif, StoredFormsAndTexts) {
    ReportCapture reports;
    ImportedRule imported = RuleFromXml("<exif tag='110' op='CS'>EOS</exif>");
    ASSERT_TRUE(imported);
    auto* rule = static_cast<ZOR_SearchRuleExif*>(imported.rule);
    // The tag is written in hexadecimal: 110 is 256 + 16 = 272.
    EXPECT_EQ(rule->GetTag(), 272u);
    // EQ is the default operator, so the exported element has no op attribute.
    rule->SetOperator(ZOR_OP_EQ);
    EXPECT_EQ(ExportedText(rule), "<exif tag='110'>EOS</exif>\r\n");
    EXPECT_FALSE(RuleFromXml("<exif>EOS</exif>"));
    EXPECT_TRUE(reports.Contains("EXIF.TAG property value is missing"));
    EXPECT_FALSE(RuleFromXml("<exif tag='110'></exif>"));
    EXPECT_FALSE(RuleFromXml("<exif tag='110' op='GT'>1</exif>"));
    // A rule that never got its tag and text refuses to export and reports it.
    auto empty = MakeRule<ZOR_SearchRuleExif>("EXIF");
    ZOR_XmlExporter xml(200);
    EXPECT_EQ(empty->ExportXml(0, &xml), 0);
    EXPECT_TRUE(reports.Contains("ZOR_SearchRuleExif::ExportXml: invalid rule value"));
}

// Tag 010F is in both directories and is listed once, with the text from IFD 0. With 0110
// excluded, 010F, 013B and 0131 remain, which makes 3.
TEST(ExifReader, ListsEachTagOnceWithoutTheExcludedOnes) {
    ScopedTempDir dir;
    std::string path = dir.File("two.jpg");
    WriteFile(path, Jpeg(Tiff({{0x010F, "FirstMake"}, {0x0110, "Model"}, {0x013B, "Artist"}},
                              {{0x010F, "SecondMake"}, {0x0131, "Soft"}})));
    ZOR_ExifReader reader;
    ASSERT_EQ(reader.OpenFile(path.c_str()), 1);
    ZOR_List<uint32_t> exclude, tags;
    // The tag number is the id that the exclusion is looked up by.
    exclude.AddItemToTail(0x0110u, 0x0110u);
    ASSERT_EQ(reader.BuildTagList(&exclude, &tags), 1);
    ASSERT_NE(tags.FindById(0x010F), nullptr);
    EXPECT_STREQ(tags.FindById(0x010F)->GetKey(), "FirstMake");
    EXPECT_EQ(tags.FindById(0x0110), nullptr);
    EXPECT_NE(tags.FindById(0x013B), nullptr);
    EXPECT_NE(tags.FindById(0x0131), nullptr);
    EXPECT_EQ(tags.Count(), 3u);
    char text[64];
    EXPECT_EQ(reader.GetValue(0x010F, text, sizeof text), 1);
    EXPECT_STREQ(text, "FirstMake");
    EXPECT_EQ(reader.GetValue(0x9000, text, sizeof text), 0);
    // After closing, a reader refuses to give values until OpenFile is called again; the value
    // read before must not come back.
    reader.CloseFile();
    ReportCapture reports;
    EXPECT_EQ(reader.GetValue(0x010F, text, sizeof text), 0);
    EXPECT_TRUE(reports.Contains("Call ZOR_ExifReader::OpenFile first."));
    // The reader is still closed here, yet a missing list gets its own report.
    EXPECT_EQ(reader.BuildTagList(nullptr, &tags), 0);
    EXPECT_TRUE(reports.Contains("ZOR_ExifReader::BuildTagList: invalid tag lists"));
}

TEST(ExifReader, BrokenAndHostileImagesAreNoMatch) {
    ScopedTempDir dir;
    // This block is 32 bytes: header 0 to 7, entry count at 8, the single entry at 10 to 21, next
    // offset at 22, "Canon" at 26. The damaged copies below change bytes at these places.
    std::string good = Tiff({{0x010F, "Canon"}}, {});
    std::string hugeCount = good;
    // The entry count becomes 0xFFFF, so the directory claims 65535 entries where there is one.
    hugeCount[8] = '\xFF';
    hugeCount[9] = '\xFF';
    std::string wildOffset = good;
    // The value offset was 26. With its lowest and highest bytes replaced it becomes 0x7F0000F0,
    // far outside the block.
    wildOffset[8 + 2 + 8] = '\xF0';  // value offset of the first entry
    wildOffset[8 + 2 + 11] = '\x7F';
    std::string loop = good;
    loop[8 + 2 + 12] = 8;  // next IFD is IFD 0 itself
    std::string bigCount = good;
    // The value count goes from 6 to 0xFF0000FF, much longer than the data.
    bigCount[8 + 2 + 4] = '\xFF';
    bigCount[8 + 2 + 7] = '\xFF';
    std::string garbage;
    // Computed rather than random, so a failing run can be repeated with the same bytes.
    for (int i = 0; i < 3000; ++i) garbage += char((i * 7919) & 0xFF);
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty.jpg", ""},
        {"text.jpg", "not an image at all"},
        {"png.jpg", "\x89PNG\r\n\x1A\n rest"},
        {"truncated.jpg", Jpeg(good).substr(0, 20)},
        {"lying-length.jpg", Jpeg(good, 60000)},
        {"short-length.jpg", Jpeg(good, 3)},
        {"huge-count.jpg", Jpeg(hugeCount)},
        {"wild-offset.jpg", Jpeg(wildOffset)},
        {"loop.jpg", Jpeg(loop)},
        {"big-count.jpg", Jpeg(bigCount)},
        {"garbage.jpg", Jpeg(garbage)},
        {"no-tiff.jpg", Jpeg("")},
    };
    ImportedRule eq = RuleFromXml("<exif tag='10F'>Canon</exif>");
    ImportedRule ne = RuleFromXml("<exif tag='10F' op='NE'>Nikon</exif>");
    for (const Case& c : cases) {
        WriteFile(dir.File(c.name), c.bytes);
        ZOR_FileTask task = TaskFor(dir.File(c.name));
        uint32_t match = RunRule(eq.rule, &task);
        // Broken data must still end in an answer, match or no match, and not in a failed rule.
        EXPECT_NE(match, 0u) << c.name;
        // libexif keeps the entries that lie inside the data; the rest is dropped.
        std::string name = c.name;
        // In these three the entry for "Canon" is itself undamaged, so a match is allowed but not
        // required. The others have to give no match.
        bool mayRecover = name == "loop.jpg" || name == "lying-length.jpg" || name == "huge-count.jpg";
        if (!mayRecover) {
            EXPECT_EQ(match, 2u) << c.name;
        }
        // The answer does not matter here. This run and the direct use of the reader below check
        // that broken data can be walked through without a crash.
        RunRule(ne.rule, &task);
        ZOR_ExifReader reader;
        if (reader.OpenFile(dir.File(c.name).c_str())) {
            ZOR_List<uint32_t> exclude, tags;
            reader.BuildTagList(&exclude, &tags);
        }
    }
}

TEST(ExifReader, NeverFollowsALinkNorBlocksOnAFifo) {
    ScopedTempDir dir;
    // The link and the FIFO also end in ".jpg", so their no match cannot come from the extension.
    // The real file is run at the end to show that the same rule does match it.
    WriteFile(dir.File("real.jpg"), Jpeg(Tiff({{0x010F, "Canon"}}, {})));
    ASSERT_EQ(symlink(dir.File("real.jpg").c_str(), dir.File("link.jpg").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.File("fifo.jpg").c_str(), 0600), 0);
    ImportedRule eq = RuleFromXml("<exif tag='10F'>Canon</exif>");
    auto start = std::chrono::steady_clock::now();
    for (const char* name : {"link.jpg", "fifo.jpg"}) {
        ZOR_FileTask task = NamedTask(dir.File(name));
        EXPECT_EQ(RunRule(eq.rule, &task), 2u) << name;
    }
    ZOR_FileTask real = NamedTask(dir.File("real.jpg"));
    EXPECT_EQ(RunRule(eq.rule, &real), 1u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}
