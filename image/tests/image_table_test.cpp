/*
 * Tests the numbered object table and the image store built on it. An ObjectTable holds numbered
 * slots and, for AnySlot claims, records in a RecordList whose number NumberOf takes from the
 * record itself. RewindObjects and NextObject walk claimed slots in ascending number, then list
 * records oldest first. The store tests check CreateBlankImage, the queries and the drawing target
 * on vacant, reused and AnySlot numbers.
 */
#include "image/image_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "image/bitmap_services.h"
#include "image/draw_target.h"

namespace wt {
namespace {

struct Payload {
  int value = 0;
};
bool Occupied(const Payload& p) { return p.value != 0; }

// Every number the release operation was called with, in order; the test that reads it clears it
// first.
std::vector<ObjectNumber> g_released;
void RecordRelease(ObjectNumber n) { g_released.push_back(n); }

TEST(ObjectTableTest, GrowsToTheNumberPlusTheStepAndKeepsRecords) {
  ObjectTable<Payload> table(16, nullptr);
  EXPECT_EQ(table.SlotCount(), 16);
  table.ClaimObject(3)->value = 33;
  // 16 is one past the last slot, so the table grows to 16 plus the step, 32.
  table.ClaimObject(16)->value = 1;
  EXPECT_EQ(table.SlotCount(), 32);
  // 100 lies past 32, so the count becomes 100 + 16 = 116 rather than a doubling, and the record
  // at 3 survives both growths.
  table.ClaimObject(100)->value = 2;
  EXPECT_EQ(table.SlotCount(), 116);
  EXPECT_EQ(table.FindObject(3)->value, 33);
  EXPECT_EQ(table.FindObject(16)->value, 1);
  // 99 lies inside the grown range but was never claimed, and 116 is one past the end; both find
  // nothing.
  EXPECT_EQ(table.FindObject(99), nullptr);
  EXPECT_EQ(table.FindObject(116), nullptr);
  EXPECT_EQ(table.ClaimObject(-2), nullptr);
}

TEST(ObjectTableTest, ClaimCallsTheReleaseOperationForSlotsOnly) {
  g_released.clear();
  ObjectTable<Payload> table(4, &RecordRelease);
  table.ClaimObject(2);
  table.ClaimObject(AnySlot);
  // Claiming slot 2 reports 2 to the release operation, while the AnySlot claim reports nothing.
  EXPECT_EQ(g_released, std::vector<ObjectNumber>{2});
}

TEST(ObjectTableTest, ListRecordsAreFoundByTheirNumber) {
  ObjectTable<Payload> table(4, nullptr);
  Payload* a = table.ClaimObject(AnySlot);
  Payload* b = table.ClaimObject(AnySlot);
  ASSERT_NE(a, b);
  a->value = 1;
  b->value = 2;
  const ObjectNumber na = ObjectTable<Payload>::NumberOf(a);
  const ObjectNumber nb = ObjectTable<Payload>::NumberOf(b);
  table.FreeObject(na);
  EXPECT_EQ(table.FindObject(na), nullptr);
  EXPECT_EQ(table.FindObject(nb), b);
  // A number that names no record of the list finds nothing.
  Payload stranger{5};
  // NumberOf needs no table, so FindObject has to look a number up among its list records instead
  // of trusting it.
  EXPECT_EQ(table.FindObject(ObjectTable<Payload>::NumberOf(&stranger)), nullptr);
}

TEST(ObjectTableTest, EnumerationAllowsFreeingTheRecordJustGiven) {
  ObjectTable<Payload> table(4, nullptr);
  table.ClaimObject(3)->value = 3;
  table.ClaimObject(1)->value = 1;
  Payload* older = table.ClaimObject(AnySlot);
  older->value = 10;
  Payload* newer = table.ClaimObject(AnySlot);
  newer->value = 20;
  Payload* vacant = table.ClaimObject(AnySlot);  // list records come even when vacant
  std::vector<int> seen;
  table.RewindObjects();
  ObjectNumber n = 0;
  // The walk must carry on after each record it has just returned is freed.
  while (Payload* p = table.NextObject(&n)) {
    seen.push_back(p->value);
    table.FreeObject(n);
  }
  // Slots 1 and 3 come first in number order though 3 was claimed first, then list records oldest
  // first, the vacant one with value 0 included.
  EXPECT_EQ(seen, (std::vector<int>{1, 3, 10, 20, 0}));
  (void)vacant;
  table.RewindObjects();
  // Every record was freed during the walk, so a fresh walk finds nothing.
  EXPECT_EQ(table.NextObject(&n), nullptr);
}

TEST(RecordListTest, UnlinkKeepsTheLinksWhole) {
  RecordList<Payload> list;
  Payload* a = list.PushListRecord();
  Payload* b = list.PushListRecord();
  Payload* c = list.PushListRecord();
  list.UnlinkListRecord(b);  // middle
  // With b gone, head c and oldest a must link to each other both ways.
  EXPECT_EQ(list.Head()->next->previous, list.Head());
  EXPECT_EQ(&list.Oldest()->record, a);
  list.UnlinkListRecord(c);  // head
  EXPECT_EQ(&list.Head()->record, a);
  EXPECT_EQ(list.Head()->previous, nullptr);
  list.UnlinkListRecord(a);
  EXPECT_EQ(list.Head(), nullptr);
}

class ImageStoreTest : public ::testing::Test {
 protected:
  // Each test starts from a fresh store and releases every image afterwards, so no number carries
  // over to the next test.
  void SetUp() override { InitImageStore(); }
  void TearDown() override { ReleaseAllImages(); }
};

TEST_F(ImageStoreTest, VacantSlotsYieldZero) {
  EXPECT_EQ(ImageWidthOf(0), 0);
  EXPECT_EQ(ImageHeightOf(7), 0);
  EXPECT_EQ(ImageHandleOf(500), nullptr);
  ReleaseImage(AnySlot);
  ReleaseImage(3);
}

TEST_F(ImageStoreTest, BlankDisplayImageIsBlackWithTheDisplayFlag) {
  ASSERT_NE(CreateBlankImage(1, 5, 7), 0);
  const ImageRecord* r = TheImageTable().FindObject(1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->width, 5);
  EXPECT_EQ(r->height, 7);
  // Without a depth the image is display-compatible, marked only by DisplayBitmapFlag, and every
  // pixel has colour 0.
  EXPECT_EQ(r->flags, DisplayBitmapFlag);
  auto* b = static_cast<Bitmap*>(ImageHandleOf(1));
  EXPECT_TRUE(b->IsDisplayCompatible());
  for (int32_t y = 0; y < 7; ++y)
    for (int32_t x = 0; x < 5; ++x) ASSERT_EQ(b->ColourAt(x, y), 0u);
}

TEST_F(ImageStoreTest, BlankDibIsBottomUpWithItsDepth) {
  ASSERT_NE(CreateBlankImage(1, 5, 7, 24), 0);
  const ImageRecord* r = TheImageTable().FindObject(1);
  EXPECT_EQ(r->depth, 24);
  EXPECT_EQ(r->flags, 0);
  auto* b = static_cast<Bitmap*>(ImageHandleOf(1));
  EXPECT_EQ(b->Order(), RowOrder::kBottomUp);
  EXPECT_FALSE(b->IsDisplayCompatible());
}

TEST_F(ImageStoreTest, WideImagesKeepTheirSize) {
  // 40000 is above 32767, so the width must come back unchanged rather than cut to 16 signed bits.
  ASSERT_NE(CreateBlankImage(0, 40000, 1, 24), 0);
  EXPECT_EQ(ImageWidthOf(0), 40000);
  EXPECT_EQ(ImageHeightOf(0), 1);
}

TEST_F(ImageStoreTest, CreatingIntoAnOccupiedSlotReleasesTheOldImageEvenOnFailure) {
  ASSERT_NE(CreateBlankImage(0, 2, 2), 0);
  // The zero-width request fails, yet slot 0's old 2 × 2 image is already gone.
  EXPECT_EQ(CreateBlankImage(0, 0, 2), 0);
  EXPECT_EQ(ImageWidthOf(0), 0);
  EXPECT_EQ(ImageHandleOf(0), nullptr);
}

TEST_F(ImageStoreTest, AnySlotImagesGetTheirOwnNumbers) {
  const ObjectNumber a = CreateBlankImage(AnySlot, 2, 3);
  const ObjectNumber b = CreateBlankImage(AnySlot, 4, 5);
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  EXPECT_NE(a, b);
  ReleaseImage(a);
  EXPECT_EQ(ImageWidthOf(a), 0);
  EXPECT_EQ(ImageWidthOf(b), 4);
  // An AnySlot request with zero width answers 0 rather than a number.
  EXPECT_EQ(CreateBlankImage(AnySlot, 0, 1), 0);
}

TEST_F(ImageStoreTest, ReleaseAllFreesSlotsThenListImagesOldestFirst) {
  ASSERT_NE(CreateBlankImage(3, 1, 1), 0);
  ASSERT_NE(CreateBlankImage(1, 1, 1), 0);
  const ObjectNumber older = CreateBlankImage(AnySlot, 1, 1);
  const ObjectNumber newer = CreateBlankImage(AnySlot, 1, 1);
  std::vector<ObjectNumber> order;
  ImageTable& table = TheImageTable();
  table.RewindObjects();
  ObjectNumber n = 0;
  while (table.NextObject(&n) != nullptr) order.push_back(n);
  EXPECT_EQ(order, (std::vector<ObjectNumber>{1, 3, older, newer}));
  ReleaseAllImages();
  // After ReleaseAllImages no number, slot or list, has a handle.
  for (ObjectNumber slot : {ObjectNumber{1}, ObjectNumber{3}, older, newer}) {
    EXPECT_EQ(ImageHandleOf(slot), nullptr);
  }
}

TEST_F(ImageStoreTest, ImageTargetSelectsTheImageUntilReleased) {
  ASSERT_NE(CreateBlankImage(0, 2, 2), 0);
  DrawTarget* target = ImageDrawTarget(0);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->kind, ImageTarget);
  auto* image = static_cast<Bitmap*>(ImageHandleOf(0));
  EXPECT_EQ(image->SelectedIn(), target->device_context);
  // A second target ends the first.
  ASSERT_NE(CreateBlankImage(1, 2, 2), 0);
  ASSERT_NE(ImageDrawTarget(1), nullptr);
  // Making the target for image 1 deselects image 0.
  EXPECT_EQ(image->SelectedIn(), nullptr);
  ReleaseImageTarget();
  // Slot 9 holds no image, so no target is made.
  EXPECT_EQ(ImageDrawTarget(9), nullptr);
}

}  // namespace
}  // namespace wt
