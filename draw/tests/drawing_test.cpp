/*
 * Tests drawing on image slots: which targets ReadPixel reads, how BeginDrawing sets the state and
 * EndDrawing restores the context, and how BlitImage copies with negative offsets, draws icons
 * through their masks and refuses the bitmap being drawn on.
 */
#include "draw/drawing.h"

#include <gtest/gtest.h>

#include "image/image_table.h"

namespace wt {
namespace {

class DrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitDrawingDefaults();
    InitImageStore();
  }
  void TearDown() override {
    // Drawing ends before images are released, so no bitmap is still selected when its slot is
    // freed.
    EndDrawing();
    ReleaseAllImages();
  }
  // Creates a blank image in the slot and fills all of it with one colour.
  Bitmap* Make(ObjectNumber slot, int32_t w, int32_t h, Colour fill, int depth = 24) {
    EXPECT_NE(CreateBlankImage(slot, w, h, depth), 0);
    auto* b = static_cast<Bitmap*>(ImageHandleOf(slot));
    b->Fill(0, 0, w, h, fill);
    return b;
  }
};

TEST_F(DrawingTest, ReadPixelNeedsACurrentTarget) {
  Make(0, 2, 2, 0xFFFFFF);
  EXPECT_EQ(ReadPixel(0, 0), kInvalidColour);
  ASSERT_NE(BeginDrawing(ImageDrawTarget(0)), nullptr);
  EXPECT_EQ(ReadPixel(0, 0), 0xFFFFFFu);
  EXPECT_EQ(ReadPixel(1, 1), 0xFFFFFFu);
  // x 2 is one past a 2-wide image.
  EXPECT_EQ(ReadPixel(2, 0), kInvalidColour);
  EXPECT_EQ(ReadPixel(-1, 0), kInvalidColour);
  EndDrawing();
  EXPECT_EQ(ReadPixel(0, 0), kInvalidColour);
  EndDrawing();  // a second EndDrawing does nothing
  EXPECT_EQ(CurrentDrawingState().device_context, nullptr);
}

// Reads go through a copy of the target's geometry: it must follow the
// target, from one image to the next, at every depth, and go when the
// target's bitmap does.
TEST_F(DrawingTest, ReadPixelFollowsTheTargetAndItsBitmap) {
  Make(0, 3, 2, MakeColour(1, 2, 3), 32);
  const Bitmap* packed = Make(1, 2, 4, MakeColour(255, 255, 255), 16);
  ASSERT_NE(BeginDrawing(ImageDrawTarget(0)), nullptr);
  EXPECT_EQ(ReadPixel(2, 1), MakeColour(1, 2, 3));
  // Image 0 is 3 × 2, so row 2 is outside it.
  EXPECT_EQ(ReadPixel(1, 2), kInvalidColour);
  EndDrawing();
  ASSERT_NE(BeginDrawing(ImageDrawTarget(1)), nullptr);
  EXPECT_NE(packed->ColourAt(1, 3), 0u);
  // The fill is checked against the bitmap's own ColourAt, not the colour given to Fill.
  EXPECT_EQ(ReadPixel(1, 3), packed->ColourAt(1, 3)) << "a 16-bit target reads through its masks";
  EXPECT_EQ(ReadPixel(2, 0), kInvalidColour);
  // The target's image is freed while drawing lasts.
  ReleaseImage(1);
  EXPECT_EQ(ReadPixel(0, 0), kInvalidColour) << "the bitmap is gone, and nothing of it is read";
}

TEST_F(DrawingTest, BeginSetsTheStateAndEndRestoresTheContext) {
  Make(0, 2, 2, 0);
  DrawTarget* target = ImageDrawTarget(0);
  MemoryDC* dc = BeginDrawing(target);
  ASSERT_EQ(dc, target->device_context);
  const DrawingState& s = CurrentDrawingState();
  EXPECT_EQ(s.kind, ImageTarget);
  EXPECT_EQ(s.background_colour, 0xFFFFFFu);
  EXPECT_EQ(s.text_colour, 0u);
  EXPECT_NE(s.fill_brush, nullptr);
  EXPECT_TRUE(dc->UpdatesCurrentPosition());
  EndDrawing();
  // s refers to the live state, so it shows what EndDrawing changed.
  EXPECT_EQ(s.fill_brush, nullptr);
  EXPECT_EQ(static_cast<Bitmap*>(ImageHandleOf(0))->SelectedIn(), nullptr);
}

TEST_F(DrawingTest, NoTargetOrVacantSlotLeavesNoCurrentTarget) {
  // Slot 4 holds no image, so there is no target.
  EXPECT_EQ(ImageDrawTarget(4), nullptr);
  EXPECT_EQ(BeginDrawing(nullptr), nullptr);
  EXPECT_EQ(ReadPixel(0, 0), kInvalidColour);
  EXPECT_EQ(BlitImage(nullptr, 0, 0), 0);
  // A default DrawTarget has no context, so BeginDrawing yields null.
  DrawTarget empty;
  EXPECT_EQ(BeginDrawing(&empty), nullptr);
  EXPECT_EQ(CurrentDrawingState().device_context, nullptr);
}

TEST_F(DrawingTest, BlitCopiesTheKeptRectangleAtANegativeOffset) {
  Bitmap* source = Make(0, 10, 10, 0);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 10; ++x)
      source->SetColourAt(x, y, MakeColour(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 1));
  Make(1, 4, 4, 0, kDisplayDepth);
  ASSERT_NE(BeginDrawing(ImageDrawTarget(1)), nullptr);
  // At (-3, -2) the target's (x, y) gets the source's (x + 3, y + 2); only the 4 × 4 that overlaps
  // is kept.
  EXPECT_NE(BlitImage(ImageHandleOf(0), -3, -2), 0);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x)
      EXPECT_EQ(ReadPixel(x, y), MakeColour(static_cast<uint8_t>(x + 3), static_cast<uint8_t>(y + 2), 1));
}

TEST_F(DrawingTest, TheImageBeingDrawnOnCannotBeABlitSource) {
  Make(0, 2, 2, 0xFFFFFF);
  Make(1, 2, 2, 0);
  ASSERT_NE(BeginDrawing(ImageDrawTarget(0)), nullptr);
  // Image 0 is selected into the current context, so it cannot be selected as the source.
  EXPECT_EQ(BlitImage(ImageHandleOf(0), 0, 0), 0);
  // Ending drawing on image 0 and drawing on image 1 frees image 0 as a source.
  EndDrawing();
  ASSERT_NE(BeginDrawing(ImageDrawTarget(1)), nullptr);
  EXPECT_NE(BlitImage(ImageHandleOf(0), 0, 0), 0);
  // Image 0 is white, so its copy shows over image 1's black.
  EXPECT_EQ(ReadPixel(1, 1), 0xFFFFFFu);
}

TEST_F(DrawingTest, IconsAreDrawnThroughTheirMaskAndCannotBeTargets) {
  auto colour = Bitmap::CreateDib(2, 2, 24, RowOrder::kTopDown);
  colour->Fill(0, 0, 2, 2, MakeColour(0, 0, 255));
  const Colour mono[] = {0, 0xFFFFFF};
  auto mask = Bitmap::CreateDib(2, 2, 1, RowOrder::kTopDown, mono);
  mask->SetColourAt(1, 1, 0xFFFFFF);
  // At (1, 1) the mask is white and the colour black, so the target shows through; elsewhere the
  // blue colour is drawn.
  colour->SetColourAt(1, 1, 0);
  TheImageTable().ClaimObject(0)->handle = Icon::Create(std::move(colour), std::move(mask));
  // An icon is not a bitmap, so it gives no draw target.
  EXPECT_EQ(ImageDrawTarget(0), nullptr);
  Make(1, 3, 3, 0xFFFFFF);
  ASSERT_NE(BeginDrawing(ImageDrawTarget(1)), nullptr);
  // Drawn at (1, 1): target (1, 1) is icon (0, 0), blue; target (2, 2) is the masked icon (1, 1),
  // so it stays white.
  EXPECT_NE(BlitImage(ImageHandleOf(0), 1, 1), 0);
  EXPECT_EQ(ReadPixel(1, 1), MakeColour(0, 0, 255));
  EXPECT_EQ(ReadPixel(2, 2), 0xFFFFFFu);
  EXPECT_EQ(ReadPixel(0, 0), 0xFFFFFFu);
}

}  // namespace
}  // namespace wt
