/*
 * Exercises ZOR_ConfigObj in memory as an ordered, owning list of named, typed fields that may be
 * objects themselves. Fields are added, read back by name and kind, removed, copied and compared.
 * Reads that don't fit must leave the caller's variable alone, and adds that are refused must
 * leave ownership with the caller. Messages are observed through the process-wide error callback,
 * which a sink object holds for the length of a test.
 */
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "config/ZOR_ConfigObj.h"
#include "core/ZOR_Report.h"

namespace {
// Keeps its own copy of the text, so it doesn't depend on the descriptor after the callback
// returns.
struct Captured {
    uint32_t level;
    std::string text;
};

// The user pointer must be the vector that MessageSink registered.
void Capture(tagZOR_ERROR_DESCR* d, void* user) {
    static_cast<std::vector<Captured>*>(user)->push_back({d->level, d->text});
}

// Collects the messages reported while it lives.
class MessageSink {
public:
    // Registers the address of its own member, so a sink must stay where it was built. The
    // destructor clears the callback and doesn't bring back an earlier one, so use one sink at a
    // time.
    MessageSink() { ZOR_SetErrorCallback(Capture, &messages); }
    ~MessageSink() { ZOR_SetErrorCallback(nullptr, nullptr); }
    std::vector<Captured> messages;
};

// Ends each name with a semicolon, as in "A;C;", so one comparison checks both content and order.
std::string Names(ZOR_ConfigObj& obj) {
    std::string out;
    for (ZOR_Field* f = obj.GetFieldList()->GetHead(); f; f = f->next) out += std::string(f->GetName()) + ";";
    return out;
}
}  // namespace

TEST(ConfigObj, DuplicateCheckRejectsSecondNameAtDebugLevel) {
    MessageSink sink;
    ZOR_ConfigObj obj("Cfg");
    // The last argument turns the duplicate check on; without it a second field of the same name
    // is accepted.
    EXPECT_EQ(obj.AddField("A", "one", 1), 1);
    EXPECT_EQ(obj.AddField("A", "two", 1), 0);
    // The name alone decides: another kind under the same name is refused as well.
    EXPECT_EQ(obj.AddField("A", uint32_t(5), 1), 0);
    EXPECT_EQ(obj.AddField(new ZOR_Field(ZOR_FIELD_STRING, "B", "x"), 1), 1);
    auto* dup = new ZOR_Field(ZOR_FIELD_STRING, "A", "three");
    EXPECT_EQ(obj.AddField(dup, 1), 0);  // not linked: still ours
    delete dup;
    auto* renamed = new ZOR_Field(ZOR_FIELD_STRING, "Z", "four");
    // Here the check applies to the name being given, "A", and not to the field's present name
    // "Z".
    EXPECT_EQ(obj.AddField("A", renamed, 1), 0);
    delete renamed;
    EXPECT_EQ(obj.GetFieldCount(), 2u);
    EXPECT_STREQ(obj.GetField("A"), "one");
    // One message for each of the four refused adds; the two that succeed report nothing.
    ASSERT_EQ(sink.messages.size(), 4u);
    for (const Captured& m : sink.messages) {
        EXPECT_EQ(m.level, ZOR_LEVEL_DEBUG);
        EXPECT_EQ(m.text, "Duplicate field name - A");
    }
}

TEST(ConfigObj, DuplicatesWithoutCheckKeepBothAndFirstWins) {
    ZOR_ConfigObj obj("Cfg");
    EXPECT_EQ(obj.AddField("A", "one"), 1);
    EXPECT_EQ(obj.AddField("A", "two", 0), 1);
    EXPECT_EQ(obj.GetFieldCount(), 2u);
    EXPECT_STREQ(obj.GetField("A"), "one");
    // The check covers direct fields only.
    ZOR_ConfigObj* child = obj.AddConfigObj("Child");
    child->AddField("Inner", "x");
    EXPECT_EQ(obj.AddField("Inner", "y", 1), 1);
}

TEST(ConfigObj, DataSizeAndTotalCount) {
    ZOR_ConfigObj report("Report");
    // An 11-byte header plus "Report" and its NUL. The empty child "A" then adds 11 + 2 = 13,
    // which gives 31.
    EXPECT_EQ(report.GetDataSize(), 18u);
    report.AddConfigObj("A");
    EXPECT_EQ(report.GetDataSize(), 31u);

    ZOR_ConfigObj obj("X");
    obj.AddField("One", uint32_t(1));
    obj.AddField("Two", "text");
    obj.AddConfigObj("Child");
    // The total counts the object itself along with its three fields.
    EXPECT_EQ(obj.GetTotalFieldCount(), 4u);
    EXPECT_EQ(obj.GetFieldCount(), 3u);
    // A plain field costs 7 bytes plus name and value with their NULs, so "One" with "1" takes 7 +
    // 4 + 2. A child has the 11-byte header instead. The sum is 59.
    EXPECT_EQ(obj.GetDataSize(), 2u + 11 + (7 + 4 + 2) + (7 + 4 + 5) + (6 + 11));
}

TEST(ConfigObj, TypedFieldsReadBackTheirValues) {
    ZOR_ConfigObj obj("Cfg");
    obj.AddField("S", "hello");
    obj.AddField("Str", std::string("world"));
    // The numbers sit at the ends of their ranges, where a conversion through a narrower or
    // differently signed type would show.
    obj.AddField("I", int32_t(INT32_MIN));
    obj.AddField("U", uint32_t(UINT32_MAX));
    obj.AddField("W", uint16_t(65535));
    obj.AddField("Q", uint64_t(UINT64_MAX));

    std::string s;
    int32_t i = 0;
    uint32_t u = 0;
    uint16_t w = 0;
    uint64_t q = 0;
    EXPECT_EQ(obj.GetField("S", &s), 1);
    EXPECT_EQ(s, "hello");
    EXPECT_STREQ(obj.GetField("Str"), "world");
    EXPECT_EQ(obj.GetField("I", &i), 1);
    EXPECT_EQ(i, INT32_MIN);
    EXPECT_EQ(obj.GetField("U", &u), 1);
    EXPECT_EQ(u, UINT32_MAX);
    EXPECT_EQ(obj.GetField("W", &w), 1);
    EXPECT_EQ(w, 65535);
    EXPECT_EQ(obj.GetField("Q", &q), 1);
    EXPECT_EQ(q, UINT64_MAX);

    ZOR_Field* f = nullptr;
    ASSERT_EQ(obj.GetFieldByName("I", &f), 1);
    EXPECT_EQ(f->GetKind(), uint32_t(ZOR_FIELD_INT32));
    EXPECT_STREQ(f->GetValue(), "-2147483648");  // numbers are kept as decimal text
}

TEST(ConfigObj, ReadsOfOtherKindsOrMissingNamesLeaveOutputUntouched) {
    ZOR_ConfigObj obj("Cfg");
    obj.AddField("S", "12");
    obj.AddField("U", uint32_t(7));
    obj.AddField("W", uint16_t(3));
    obj.AddConfigObj("Child");

    // Marker values: any output that a refused read writes to would no longer be 99 or "keep".
    int32_t i = 99;
    uint32_t u = 99;
    uint16_t w = 99;
    uint64_t q = 99;
    std::string s = "keep";
    EXPECT_EQ(obj.GetField("S", &u), 0);
    // Kinds must match even where the value would fit: 7 is not read as signed, nor widened to 64
    // bits, and the 16-bit field is not widened to 32.
    EXPECT_EQ(obj.GetField("U", &i), 0);
    EXPECT_EQ(obj.GetField("U", &q), 0);
    EXPECT_EQ(obj.GetField("W", &u), 0);
    EXPECT_EQ(obj.GetField("U", &s), 0);
    EXPECT_EQ(obj.GetField("Missing", &w), 0);
    EXPECT_EQ(obj.GetField("u", &u), 0);  // case-sensitive
    // Numbers are stored as text, yet the text read still refuses a field of a numeric kind.
    EXPECT_EQ(obj.GetField("U"), nullptr);
    EXPECT_EQ(i, 99);
    EXPECT_EQ(u, 99u);
    EXPECT_EQ(w, 99);
    EXPECT_EQ(q, 99u);
    EXPECT_EQ(s, "keep");

    ZOR_ConfigObj* child = nullptr;
    EXPECT_EQ(obj.GetField("Child", &child), 1);
    EXPECT_STREQ(child->GetName(), "Child");
    ZOR_ConfigObj* wrong = nullptr;
    EXPECT_EQ(obj.GetField("S", &wrong), 0);  // a plain field is never handed out as an object
    EXPECT_EQ(wrong, nullptr);
    EXPECT_EQ(obj.IsFieldExists("S"), 1);
    EXPECT_EQ(obj.IsFieldExists("s"), 0);
}

TEST(ConfigObj, UnsignedReadAcceptsSignedField) {
    ZOR_ConfigObj obj("Cfg");
    obj.AddField("FileType", int32_t(2000));
    obj.AddField("Minus", int32_t(-1));
    uint32_t u = 0;
    EXPECT_EQ(obj.GetField("FileType", &u), 1);
    EXPECT_EQ(u, 2000u);
    EXPECT_EQ(obj.GetField("Minus", &u), 1);
    // The one conversion allowed between kinds keeps the bits, so -1 reads as 4294967295. Callers
    // must expect large values from negative fields.
    EXPECT_EQ(u, 0xFFFFFFFFu);
}

TEST(ConfigObj, NumericTextOutOfRangeIsNotRead) {
    ZOR_ConfigObj obj("Cfg");
    obj.AddField("W", uint16_t(1));
    obj.AddField("U", uint32_t(1));
    obj.AddField("I", int32_t(1));
    ZOR_Field* f = nullptr;
    // SetValue replaces the text under an unchanged kind, which puts in values that the typed adds
    // can't produce. 65536 and 2147483648 are each one above their type's maximum, and "12abc" has
    // characters left over after the number.
    obj.GetFieldByName("W", &f);
    f->SetValue("65536");
    obj.GetFieldByName("U", &f);
    f->SetValue("12abc");
    obj.GetFieldByName("I", &f);
    f->SetValue("2147483648");
    uint16_t w = 5;
    uint32_t u = 5;
    int32_t i = 5;
    EXPECT_EQ(obj.GetField("W", &w), 0);
    EXPECT_EQ(obj.GetField("U", &u), 0);
    EXPECT_EQ(obj.GetField("I", &i), 0);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(u, 5u);
    EXPECT_EQ(i, 5);
}

TEST(ConfigObj, TextReadIsCutToTheBuffer) {
    ZOR_ConfigObj obj("Cfg");
    obj.AddField("S", "abcdef");
    // Filled without a NUL, so the comparison holds only if the read writes the terminator. Four
    // bytes leave room for three characters.
    char buf[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(obj.GetField("S", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "abc");
    char big[16];
    EXPECT_EQ(obj.GetField("S", big, sizeof big), 1);
    EXPECT_STREQ(big, "abcdef");
    // A size of 0 has no room even for the NUL, so the read fails instead of giving an empty text.
    EXPECT_EQ(obj.GetField("S", buf, 0), 0);
}

TEST(ConfigObj, ParentIsRecordedAndSetOnAdd) {
    ZOR_ConfigObj parent("P");
    ZOR_ConfigObj loose("Loose", &parent);
    EXPECT_EQ(loose.GetParent(), &parent);
    EXPECT_EQ(parent.GetFieldCount(), 0u);  // recorded, not linked

    auto* kept = new ZOR_Field(ZOR_FIELD_STRING, "K", "");
    // The last argument set to 0 links the field but leaves its parent unset.
    EXPECT_EQ(parent.AddField(kept, 0, 0), 1);
    EXPECT_EQ(kept->GetParent(), nullptr);
    auto* renamed = new ZOR_Field(ZOR_FIELD_STRING, "Old", "v");
    EXPECT_EQ(parent.AddField("New", renamed, 1), 1);
    EXPECT_STREQ(renamed->GetName(), "New");
    // The name size follows the new name and counts its NUL: 3 + 1.
    EXPECT_EQ(renamed->GetNameSize(), 4u);
    EXPECT_EQ(renamed->GetParent(), &parent);
    EXPECT_EQ(parent.AddConfigObj("C")->GetParent(), &parent);
    EXPECT_EQ(parent.AddField(static_cast<ZOR_Field*>(nullptr)), 0);
    // An object inside itself would make any walk over the tree endless.
    EXPECT_EQ(parent.AddField(&parent), 0);
}

TEST(ConfigObj, RemoveDeleteAndClear) {
    ZOR_ConfigObj obj("Cfg");
    obj.AddField("A", "1");
    obj.AddConfigObj("B")->AddField("X", "2");
    obj.AddField("C", "3");
    // RemoveField unlinks the field and hands it to the caller, who must delete it; DeleteField
    // below destroys it as well.
    std::unique_ptr<ZOR_Field> removed(obj.RemoveField("B"));
    ASSERT_NE(removed, nullptr);
    // Cleared links mean the removed field no longer points into the list it came from.
    EXPECT_EQ(removed->next, nullptr);
    EXPECT_EQ(removed->prev, nullptr);
    EXPECT_EQ(removed->GetFieldCount(), 1u);  // still whole
    EXPECT_EQ(Names(obj), "A;C;");
    EXPECT_EQ(obj.RemoveField("B"), nullptr);
    EXPECT_EQ(obj.DeleteField("A"), 1);
    EXPECT_EQ(obj.DeleteField("A"), 0);
    EXPECT_EQ(obj.Clear(), 1);
    EXPECT_EQ(obj.GetFieldCount(), 0u);
    // Clear drops the fields but keeps the name: "Cfg" with its NUL plus the header.
    EXPECT_EQ(obj.GetDataSize(), 4u + 11);
}

TEST(ConfigObj, DeepCopiesAreIndependent) {
    ZOR_ConfigObj src("Src");
    src.AddField("A", "1");
    ZOR_ConfigObj* child = src.AddConfigObj("Child");
    child->AddField("N", uint64_t(42));
    child->AddConfigObj("Grand")->AddField("G", int32_t(-3));

    ZOR_ConfigObj copy(src);
    EXPECT_TRUE(copy.IsEqual(&src));
    // A copy starts outside any tree, while its children point to the copy and not to the source.
    EXPECT_EQ(copy.GetParent(), nullptr);
    std::unique_ptr<ZOR_ConfigObj> dup(src.Duplicate());
    EXPECT_TRUE(dup->IsEqual(&src));

    ZOR_ConfigObj* copyChild = nullptr;
    ASSERT_EQ(copy.GetField("Child", &copyChild), 1);
    EXPECT_NE(copyChild, child);
    EXPECT_EQ(copyChild->GetParent(), &copy);
    copyChild->AddField("Extra", "x");
    EXPECT_FALSE(copy.IsEqual(&src));
    EXPECT_TRUE(dup->IsEqual(&src));
    // Still "N" and "Grand": the field added to the copied child didn't reach the source.
    EXPECT_EQ(child->GetFieldCount(), 2u);
}

TEST(ConfigObj, CopyFieldsKeepsNameAndReplacesFields) {
    ZOR_ConfigObj src("Src");
    src.AddField("A", "1");
    src.AddConfigObj("Child")->AddField("B", uint32_t(2));
    ZOR_ConfigObj dst("Dst");
    dst.AddField("Old", "gone");
    EXPECT_EQ(dst.CopyFields(&src), 1);
    EXPECT_STREQ(dst.GetName(), "Dst");
    EXPECT_EQ(Names(dst), "A;Child;");
    EXPECT_EQ(dst.CopyFields(nullptr), 0);
    // Copying onto itself must not empty the list before reading from it.
    EXPECT_EQ(dst.CopyFields(&dst), 1);
    EXPECT_EQ(Names(dst), "A;Child;");

    // From one of its own children: the copy is taken before the old fields go.
    ZOR_ConfigObj* child = nullptr;
    ASSERT_EQ(dst.GetField("Child", &child), 1);
    // This call destroys the child along with the other old fields, so the pointer must not be
    // used afterwards.
    EXPECT_EQ(dst.CopyFields(child), 1);
    EXPECT_EQ(Names(dst), "B;");
    EXPECT_STREQ(dst.GetName(), "Dst");
}

TEST(ConfigObj, IsEqualComparesNamesOrderKindsAndValues) {
    // Variant 0 is the base and each other one changes a single thing: 1 the order, 2 a value, 3 a
    // kind whose text stays "2", 4 the case of a name, 5 the child's name.
    auto build = [](int variant) {
        auto obj = std::make_unique<ZOR_ConfigObj>("Root");
        if (variant == 1) {
            obj->AddField("B", "2");
            obj->AddField("A", "1");
        } else {
            obj->AddField("A", variant == 2 ? "x" : "1");
            if (variant == 3) obj->AddField("B", uint32_t(2));
            else obj->AddField(variant == 4 ? "b" : "B", "2");
        }
        obj->AddConfigObj(variant == 5 ? "D" : "C");
        return obj;
    };
    auto base = build(0);
    EXPECT_TRUE(base->IsEqual(build(0).get()));
    for (int v = 1; v <= 5; ++v) EXPECT_FALSE(base->IsEqual(build(v).get())) << v;
    ZOR_ConfigObj other("Other");
    // Both are empty, so only the names can make them differ.
    EXPECT_FALSE(ZOR_ConfigObj("Root").IsEqual(&other));
    EXPECT_FALSE(base->IsEqual(nullptr));
}
