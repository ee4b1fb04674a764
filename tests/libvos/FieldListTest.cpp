#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "config/ZOR_FieldList.h"

namespace {
// A field that tells when it is destroyed.
class TracedField : public ZOR_Field {
public:
    TracedField(const char* name, int* deaths) : ZOR_Field(ZOR_FIELD_STRING, name, "v"), m_deaths(deaths) {}
    ~TracedField() override { ++*m_deaths; }

private:
    int* m_deaths;
};

ZOR_Field* Text(const char* name) { return new ZOR_Field(ZOR_FIELD_STRING, name, "v"); }

std::string Order(const ZOR_FieldList& list) {
    std::string out;
    for (ZOR_Field* f = list.GetHead(); f; f = f->next) out += f->GetName() ? f->GetName() : "?";
    return out;
}

// Walks both directions so that a broken prev chain shows.
std::string ReverseOrder(const ZOR_FieldList& list) {
    std::string out;
    for (ZOR_Field* f = list.GetTail(); f; f = f->prev) out.insert(0, f->GetName() ? f->GetName() : "?");
    return out;
}

void Fill(ZOR_FieldList& list, const char* names) {
    for (const char* p = names; *p; ++p) {
        char name[2] = {*p, 0};
        list.AddItemToTail(Text(name));
    }
}
}  // namespace

TEST(FieldList, AddsLinkAtBothEnds) {
    ZOR_FieldList list;
    EXPECT_EQ(list.AddItemToTail(Text("B")), 1);
    EXPECT_EQ(list.AddItemToHead(Text("A")), 1);
    EXPECT_EQ(list.AddItemToTail(Text("C")), 1);
    EXPECT_EQ(Order(list), "ABC");
    EXPECT_EQ(ReverseOrder(list), "ABC");
    EXPECT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.AddItemToTail(nullptr), 0);
}

TEST(FieldList, InsertNextToReference) {
    ZOR_FieldList list;
    Fill(list, "BD");
    ZOR_Field* b = list.GetListItem("B");
    ZOR_Field* d = list.GetListItem("D");
    EXPECT_EQ(list.InsertItemBefore(Text("A"), b), 1);  // new head
    EXPECT_EQ(list.InsertItemAfter(Text("C"), b), 1);
    EXPECT_EQ(list.InsertItemAfter(Text("E"), d), 1);  // new tail
    EXPECT_EQ(Order(list), "ABCDE");
    EXPECT_EQ(ReverseOrder(list), "ABCDE");
    EXPECT_STREQ(list.GetHead()->GetName(), "A");
    EXPECT_STREQ(list.GetTail()->GetName(), "E");
    EXPECT_EQ(list.Count(), 5u);

    std::unique_ptr<ZOR_Field> stranger(Text("X"));
    ZOR_Field spare(ZOR_FIELD_STRING, "Y", "");
    EXPECT_EQ(list.InsertItemBefore(nullptr, b), 0);
    EXPECT_EQ(list.InsertItemAfter(&spare, nullptr), 0);
    EXPECT_EQ(list.InsertItemAfter(&spare, stranger.get()), 0);  // not in this list
    EXPECT_EQ(list.Count(), 5u);
}

TEST(FieldList, PositionsAreZeroBasedAndBounded) {
    ZOR_FieldList list;
    Fill(list, "ABC");
    ZOR_Field* out = nullptr;
    EXPECT_EQ(list.GetItemByPos(2, &out), 1);
    EXPECT_STREQ(out->GetName(), "C");
    EXPECT_STREQ(list.GetNameByPos(0), "A");
    EXPECT_EQ(list.GetItemByPos(3, &out), 0);
    EXPECT_EQ(list.GetNameByPos(3), nullptr);
    EXPECT_EQ(list.GetListItemByPos(3), nullptr);
    EXPECT_EQ(list.DeleteItemByPos(3), 0);
    EXPECT_EQ(list.DeleteItemByPos(1), 1);
    EXPECT_EQ(Order(list), "AC");
}

TEST(FieldList, NameLookupIsExactAndFirstWins) {
    ZOR_FieldList list;
    list.AddItemToTail(new ZOR_Field(ZOR_FIELD_STRING, nullptr, "unnamed"));
    list.AddItemToTail(new ZOR_Field(ZOR_FIELD_STRING, "Name", "first"));
    list.AddItemToTail(new ZOR_Field(ZOR_FIELD_STRING, "Name", "second"));
    list.AddItemToTail(new ZOR_Field(ZOR_FIELD_STRING, "", "empty"));
    ZOR_Field* out = nullptr;
    ASSERT_EQ(list.GetItem("Name", &out), 1);
    EXPECT_STREQ(out->GetValue(), "first");
    EXPECT_EQ(list.GetItem("name", &out), 0);
    EXPECT_EQ(list.GetItem("Nam", &out), 0);
    EXPECT_EQ(list.GetItem(nullptr, &out), 0);
    EXPECT_EQ(list.GetListItem("NAME"), nullptr);
    EXPECT_EQ(list.IsItemValid("Name"), 1);
    EXPECT_EQ(list.IsItemValid("name"), 0);
    EXPECT_EQ(list.IsItemValid(""), 0);
    EXPECT_EQ(list.IsItemValid(nullptr), 0);
    ASSERT_NE(list.GetListItem(""), nullptr);  // an empty name is still a name
    EXPECT_STREQ(list.GetListItem("")->GetValue(), "empty");

    ZOR_FieldList empty;
    EXPECT_EQ(empty.GetItem("Name", &out), 0);
    EXPECT_EQ(empty.GetHeadItem(&out), 0);
}

TEST(FieldList, MovesFollowTheRules) {
    struct Case {
        const char* op;
        const char* name;
        int result;
        const char* order;
    } cases[] = {
        {"head", "C", 1, "CABD"}, {"head", "A", 1, "ABCD"}, {"head", "Z", 0, "ABCD"}, {"tail", "B", 1, "ACDB"},
        {"tail", "D", 1, "ABCD"}, {"tail", "Z", 0, "ABCD"}, {"up", "C", 1, "ACBD"},   {"up", "A", 1, "ABCD"},
        {"up", "B", 1, "BACD"},   {"down", "B", 1, "ACBD"}, {"down", "D", 1, "ABCD"}, {"down", "C", 1, "ABDC"},
        {"down", "z", 0, "ABCD"}, {"up", "a", 0, "ABCD"},
    };
    for (const Case& c : cases) {
        ZOR_FieldList list;
        Fill(list, "ABCD");
        std::string op = c.op;
        int got = op == "head"   ? list.MoveItemToHead(c.name)
                  : op == "tail" ? list.MoveItemToTail(c.name)
                  : op == "up"   ? list.MoveItemUp(c.name)
                                 : list.MoveItemDown(c.name);
        EXPECT_EQ(got, c.result) << c.op << " " << c.name;
        EXPECT_EQ(Order(list), c.order) << c.op << " " << c.name;
        EXPECT_EQ(ReverseOrder(list), c.order) << c.op << " " << c.name;
        EXPECT_EQ(list.Count(), 4u);
    }
}

TEST(FieldList, RemoveLeavesFieldAliveDeleteDestroysIt) {
    int deaths = 0;
    ZOR_FieldList list;
    list.AddItemToTail(new TracedField("A", &deaths));
    list.AddItemToTail(new TracedField("B", &deaths));
    list.AddItemToTail(new TracedField("C", &deaths));

    ZOR_Field* removed = list.RemoveItem("B");
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->next, nullptr);
    EXPECT_EQ(removed->prev, nullptr);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(Order(list), "AC");
    EXPECT_EQ(list.RemoveItem("B"), nullptr);
    EXPECT_EQ(list.RemoveItem(nullptr), nullptr);
    delete removed;
    EXPECT_EQ(deaths, 1);

    EXPECT_EQ(list.DeleteItem("A"), 1);
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(list.DeleteItem("A"), 0);
    EXPECT_EQ(list.Count(), 1u);

    ZOR_Field* c = list.GetHead();
    EXPECT_EQ(list.RemoveListItem(c), 1);
    EXPECT_EQ(list.RemoveListItem(c), 0);  // no longer linked here
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_EQ(list.GetTail(), nullptr);
    EXPECT_EQ(list.DeleteListItem(nullptr), 0);
    EXPECT_EQ(deaths, 2);
    list.AddItemToHead(c);
    EXPECT_EQ(list.DeleteListItem(c), 1);
    EXPECT_EQ(deaths, 3);
}

TEST(FieldList, EndsAndClearDeleteEverything) {
    int deaths = 0;
    {
        ZOR_FieldList list;
        EXPECT_EQ(list.DeleteHeadItem(), 0);
        EXPECT_EQ(list.DeleteTailItem(), 0);
        for (const char* n : {"A", "B", "C", "D", "E"}) list.AddItemToTail(new TracedField(n, &deaths));
        EXPECT_EQ(list.DeleteHeadItem(), 1);
        EXPECT_EQ(list.DeleteTailItem(), 1);
        EXPECT_EQ(Order(list), "BCD");
        EXPECT_EQ(deaths, 2);
        EXPECT_EQ(list.Clear(), 1);
        EXPECT_EQ(deaths, 5);
        EXPECT_EQ(list.Count(), 0u);
        EXPECT_EQ(list.GetHead(), nullptr);
        list.AddItemToTail(new TracedField("F", &deaths));
        list.AddItemToTail(new TracedField("G", &deaths));
    }
    EXPECT_EQ(deaths, 7);  // the destructor deletes what is left
}
