/*
 * Checks a linked list whose items can carry a numeric id or a text key. The overload picks which:
 * a pointer has the list number the item and report the id, a plain number sets it, and a string
 * sets the key. The tests read head, tail and nextId directly to see what the calls left behind.
 */
#include <gtest/gtest.h>
#include <memory>
#include "core/ZOR_List.h"

TEST(List, AutomaticIdsAndClearStartAgain) {
    ZOR_List<int> list;
    // Starts at a value no pass expects, so a match shows that the call wrote the id.
    uint32_t id = 99;
    for (uint32_t want = 0; want < 3; ++want) {
        ASSERT_EQ(list.AddItemToTail(int(want) * 10, &id), 1);
        EXPECT_EQ(id, want);
    }
    EXPECT_EQ(list.nextId, 3u);
    EXPECT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.Clear(), 1);
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
    ASSERT_EQ(list.AddItemToTail(5, &id), 1);
    EXPECT_EQ(id, 0u);
}

TEST(List, FirstIdIsWhereCountingStartsAndRestarts) {
    ZOR_List<int> list(100);
    uint32_t id = 0;
    list.AddItemToTail(1, &id);
    EXPECT_EQ(id, 100u);
    list.Clear();
    list.AddItemToTail(1, &id);
    EXPECT_EQ(id, 100u);
}

TEST(List, GivenIdLeavesNextIdAlone) {
    ZOR_List<int> list;
    uint32_t id = 0;
    list.AddItemToTail(1, &id);
    // The cast picks the overload that takes an id. nextId stays 1, so the next numbered item gets
    // 1 and not 8.
    ASSERT_EQ(list.AddItemToTail(2, uint32_t(7)), 1);
    EXPECT_EQ(list.nextId, 1u);
    EXPECT_EQ(list.tail->id, 7u);
    EXPECT_EQ(list.FindById(7)->item, 2);
    list.AddItemToTail(3, &id);
    EXPECT_EQ(id, 1u);
}

TEST(List, ItemsWithoutIdAndKeys) {
    ZOR_List<int> list;
    list.AddItemToTail(1);
    list.AddItemToHead(0, "Zero");
    list.AddItemToTail(2, "Two");
    // The cast picks the key overload, since a bare nullptr would fit the id pointer as well.
    list.AddItemToTail(3, static_cast<const char*>(nullptr));
    ASSERT_EQ(list.Count(), 4u);
    EXPECT_EQ(list.head->item, 0);
    EXPECT_EQ(list.tail->item, 3);
    for (auto* it = list.head; it; it = it->next) EXPECT_EQ(it->id, ZOR_INVALID_ID);
    EXPECT_EQ(list.FindByKey("Two")->item, 2);
    EXPECT_EQ(list.FindByKey("two"), nullptr);  // case-sensitive
    EXPECT_EQ(list.tail->GetKey(), nullptr);
    // Positions count from 0 at the head: the order here is 0, 1, 2, 3.
    EXPECT_EQ(list.FindByPos(2)->item, 2);
    EXPECT_EQ(list.FindByPos(9), nullptr);
}

TEST(List, RemovalAtBothEndsAndInside) {
    ZOR_List<int> list;
    for (int i = 0; i < 4; ++i) list.AddItemToTail(i);
    EXPECT_EQ(list.RemoveHead(), 1);
    EXPECT_EQ(list.RemoveTail(), 1);
    // Of 0, 1, 2, 3 both ends are gone, so taking out 1 leaves 2 as head and tail at once.
    EXPECT_EQ(list.RemoveItem(list.FindByValue(1)), 1);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.head, list.tail);
    EXPECT_EQ(list.head->item, 2);
    EXPECT_EQ(list.head->prev, nullptr);
    EXPECT_EQ(list.head->next, nullptr);
    EXPECT_EQ(list.RemoveItem(nullptr), 0);
    list.RemoveHead();
    EXPECT_EQ(list.RemoveTail(), 0);
}

TEST(List, DeletingTheListLeavesTheObjectsToTheOwner) {
    auto owned = std::make_shared<int>(42);
    {
        ZOR_List<std::shared_ptr<int>*> list;
        list.AddItemToTail(&owned, "key");
    }
    EXPECT_EQ(*owned, 42);
    EXPECT_EQ(owned.use_count(), 1);
}
