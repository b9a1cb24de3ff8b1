#include "codecs/png/parallel_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "codecs/png/filtered_rows.h"

namespace wt {
namespace {

using Bytes = std::vector<uint8_t>;

// A top-down picture with padding bytes that must never be read, and the
// filtered rows the PNG stream must hold for it, built here byte by byte.
struct RowsPicture {
  Bitmap bitmap;

  RowsPicture(uint32_t w, uint32_t h, unsigned seed, PixelLayout format = kBgr8)
      : bitmap(Bitmap::Create(static_cast<int32_t>(w), static_cast<int32_t>(h), format)) {
    std::mt19937 random(seed);
    const size_t pixel_bytes = static_cast<size_t>(BytesPerPixel(format));
    for (uint32_t y = 0; y < h; ++y) {
      uint8_t* row = bitmap.Row(static_cast<int32_t>(y));
      std::fill(row, row + bitmap.stride(), 0xAB);
      for (size_t i = 0; i < size_t{w} * 3; ++i) {
        // Repeats across rows, so matches reach back over chunk boundaries
        // into the window that primes each chunk.
        row[i / 3 * pixel_bytes + i % 3] =
            static_cast<uint8_t>(i % 23 * 11 + (random() % 8 == 0 ? random() : 0));
      }
    }
  }

  FilteredRows Rows() const { return FilteredRows(bitmap.View()); }
  Bytes Expected() const { return ExpectedRows(bitmap.View()); }

  static Bytes ExpectedRows(const BitmapView& view) {
    Bytes rows;
    for (int32_t y = 0; y < view.height; ++y) {
      rows.push_back(0);
      for (int32_t x = 0; x < view.width; ++x) {
        const Rgba pixel = view.PixelAt(x, y);
        rows.insert(rows.end(), {RedOf(pixel), GreenOf(pixel), BlueOf(pixel)});
        if (view.layout.HasAlpha()) rows.push_back(AlphaOf(pixel));
      }
    }
    return rows;
  }
};

// Every piece the stream is handed out in.
std::vector<Bytes> Pieces(const FilteredRows& rows, size_t chunks, unsigned threads,
                          size_t piece_bytes = kWholeChunkPieces, DeflateTuning tuning = {}) {
  TaskPool pool(threads);
  ParallelDeflate stream(
      rows.Size(), [&rows](size_t offset, size_t size, uint8_t* out) { rows.Read(offset, size, out); },
      chunks, &pool, piece_bytes, tuning);
  std::vector<Bytes> pieces;
  Bytes piece;
  DeflateStep step;
  while ((step = stream.Next(&piece)) == DeflateStep::kPiece) pieces.push_back(piece);
  EXPECT_EQ(step, DeflateStep::kDone);
  return pieces;
}

Bytes Compress(const FilteredRows& rows, size_t chunks, unsigned threads, DeflateTuning tuning = {}) {
  Bytes all;
  for (const Bytes& piece : Pieces(rows, chunks, threads, kWholeChunkPieces, tuning)) {
    all.insert(all.end(), piece.begin(), piece.end());
  }
  return all;
}

// zlib's verdict on the whole stream, and what it gave.
struct Inflated {
  int status = Z_OK;
  std::string message;
  Bytes data;
};

Inflated InflateAll(const Bytes& compressed) {
  Inflated result;
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return {Z_MEM_ERROR, "init", {}};
  uint8_t block[1 << 16];
  stream.next_in = const_cast<uint8_t*>(compressed.data());
  stream.avail_in = static_cast<uInt>(compressed.size());
  while (result.status == Z_OK) {
    stream.next_out = block;
    stream.avail_out = sizeof block;
    result.status = inflate(&stream, Z_NO_FLUSH);
    result.data.insert(result.data.end(), block, block + (sizeof block - stream.avail_out));
  }
  if (stream.msg != nullptr) result.message = stream.msg;
  EXPECT_EQ(stream.avail_in, 0u) << "bytes after the end of the stream";
  inflateEnd(&stream);
  return result;
}

void ExpectInflatesToTheRows(const RowsPicture& picture, size_t chunks) {
  const Inflated inflated = InflateAll(Compress(picture.Rows(), chunks, 3));
  EXPECT_EQ(inflated.status, Z_STREAM_END) << inflated.message;
  EXPECT_EQ(inflated.data, picture.Expected());
}

// Any range of the data, RGB or RGBA: a range may start and
// end on a filter byte or inside a pixel, and a part of a larger bitmap
// gives its own rows only.
TEST(FilteredRowsTest, ReadsAnyRangeOfEitherLayout) {
  for (const PixelLayout format : {kBgr8, kBgra8}) {
    const RowsPicture picture(7, 5, 3, format);
    const BitmapView views[] = {picture.bitmap.View(), picture.bitmap.View().Part({2, 1, 4, 3})};
    for (const BitmapView& view : views) {
      SCOPED_TRACE(std::to_string(view.width) + (format == kBgra8 ? ", 32-bit" : ", 24-bit"));
      const FilteredRows rows(view);
      const Bytes expected = RowsPicture::ExpectedRows(view);
      ASSERT_EQ(rows.Size(), expected.size());
      for (size_t offset = 0; offset < expected.size(); ++offset) {
        for (size_t size = 1; offset + size <= expected.size(); ++size) {
          Bytes out(size + 1, 0xCD);
          rows.Read(offset, size, out.data());
          ASSERT_TRUE(std::equal(out.begin(), out.end() - 1, expected.begin() + static_cast<ptrdiff_t>(offset)))
              << "offset " << offset << ", size " << size;
          ASSERT_EQ(out.back(), 0xCD) << "wrote past the range";
        }
      }
    }
  }
}

// Every layout reads any range as it reads the whole (what the whole holds
// is checked by decoding the encoder's files): packed depths of a part that
// starts inside a byte, palette indices remapped, pixels of 1 to 8 bytes,
// and rows converted to 8-bit RGB(A).
TEST(FilteredRowsTest, EveryLayoutReadsAnyRangeAsTheWhole) {
  struct Case {
    PixelLayout layout;
    PngRows rows;
  };
  const Case cases[] = {
      {kBgr8, PngRows::kAsStored},       {kBgra8, PngRows::kAsStored},
      {{Channels::kBgr, 16}, PngRows::kAsStored},       {{Channels::kBgra, 16}, PngRows::kAsStored},
      {{Channels::kGreyAlpha, 8}, PngRows::kAsStored},  {{Channels::kGreyAlpha, 16}, PngRows::kAsStored},
      {kGrey8, PngRows::kAsStored},      {{Channels::kGrey, 16}, PngRows::kAsStored},
      {{Channels::kGrey, 1}, PngRows::kAsStored},       {{Channels::kGrey, 2}, PngRows::kAsStored},
      {{Channels::kGrey, 4}, PngRows::kAsStored},       {{Channels::kPalette, 1}, PngRows::kAsStored},
      {{Channels::kPalette, 2}, PngRows::kAsStored},    {{Channels::kPalette, 8}, PngRows::kAsStored},
      {{Channels::kGrey, 2}, PngRows::kRgb8},           {{Channels::kPalette, 4}, PngRows::kRgba8},
      {kBgra8, PngRows::kRgba8},
  };
  // Equal and hidden entries, so that indices are remapped.
  const std::vector<Rgba> palette = {0xFF000000, 0, 0xFF000000, 0x80FFFFFF, 0x00ABCDEF};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.layout.channels)) + "/" +
                 std::to_string(c.layout.depth) + ", rows " + std::to_string(static_cast<int>(c.rows)));
    Bitmap bitmap = Bitmap::Create(11, 4, c.layout);
    std::mt19937 random(9);
    for (int32_t y = 0; y < 4; ++y) {
      for (size_t i = 0; i < bitmap.stride(); ++i) bitmap.Row(y)[i] = static_cast<uint8_t>(random() % 3 == 0 ? 0 : random());
    }
    bitmap.SetPalette(palette);
    const BitmapView view = bitmap.View().Part({1, 1, 9, 3});
    const FilteredRows rows(view, c.rows);
    EXPECT_EQ(rows.RowBytes(), 1 + (9 * static_cast<size_t>(rows.written().BitsPerPixel()) + 7) / 8);
    Bytes whole(rows.Size());
    rows.Read(0, whole.size(), whole.data());
    for (size_t offset = 0; offset < whole.size(); ++offset) {
      for (size_t size = 1; offset + size <= whole.size(); ++size) {
        Bytes out(size + 1, 0xCD);
        rows.Read(offset, size, out.data());
        ASSERT_TRUE(std::equal(out.begin(), out.end() - 1, whole.begin() + static_cast<ptrdiff_t>(offset)))
            << "offset " << offset << ", size " << size;
        ASSERT_EQ(out.back(), 0xCD) << "wrote past the range";
      }
    }
  }
}

// Every strategy and effort gives one valid stream of the rows across chunks; noise
// is found not to pay for string matching, repeated structure is.
TEST(ParallelDeflateTest, EveryStrategyInflatesAndNoiseIsHuffmanCoded) {
  const RowsPicture picture(300, 700, 4);
  for (const DeflateTuning tuning :
       {DeflateTuning{DeflateStrategy::kFiltered, 9},
        DeflateTuning{DeflateStrategy::kDefault, 8, DeflateEffort::kMax},
        DeflateTuning{DeflateStrategy::kHuffmanOnly, 9}}) {
    const Inflated inflated = InflateAll(Compress(picture.Rows(), 5, 2, tuning));
    EXPECT_EQ(inflated.status, Z_STREAM_END) << inflated.message;
    EXPECT_EQ(inflated.data, picture.Expected());
  }
  const FilteredRows rows = picture.Rows();
  const DeflateSource source = [&rows](size_t offset, size_t size, uint8_t* out) { rows.Read(offset, size, out); };
  EXPECT_TRUE(StringMatchingPays(rows.Size(), source, {DeflateStrategy::kFiltered, 9}));
  std::mt19937 random(5);
  Bytes noise(600000);
  for (uint8_t& byte : noise) byte = static_cast<uint8_t>(128 + static_cast<int>(random() % 41) - 20);
  const DeflateSource noisy = [&noise](size_t offset, size_t size, uint8_t* out) {
    std::copy_n(noise.begin() + static_cast<ptrdiff_t>(offset), size, out);
  };
  EXPECT_FALSE(StringMatchingPays(noise.size(), noisy, {DeflateStrategy::kFiltered, 9}));
}

// Every chunk count joins into one stream of the rows; the chunks here are
// longer than the 32 KiB window.
TEST(ParallelDeflateTest, InflatesToTheRowsForEveryChunkCount) {
  const RowsPicture picture(200, 900, 1);
  for (size_t chunks = 1; chunks <= 16; ++chunks) {
    SCOPED_TRACE("chunks " + std::to_string(chunks));
    ExpectInflatesToTheRows(picture, chunks);
  }
}

// A cut on a row's end, one byte after it (the next chunk starts past the
// filter byte) and one byte before it.
TEST(ParallelDeflateTest, InflatesToTheRowsWhereverACutFallsInARow) {
  for (const int wanted : {0, 1, -1}) {
    int pictures = 0;
    for (size_t chunks = 2; chunks <= 16; ++chunks) {
      for (uint32_t width = 1; width <= 40; width += 3) {
        for (uint32_t height = 2; height <= 60; ++height) {
          const size_t row = 1 + size_t{width} * 3, size = row * height;
          bool cut_there = false;
          for (size_t k = 1; k < chunks && !cut_there; ++k) {
            const size_t at = DeflateChunkBegin(size, chunks, k) % row;
            cut_there = wanted < 0 ? at == row - 1 : at == size_t(wanted);
          }
          if (!cut_there) continue;
          SCOPED_TRACE("cut " + std::to_string(wanted) + ", chunks " + std::to_string(chunks) +
                       ", " + std::to_string(width) + " x " + std::to_string(height));
          ExpectInflatesToTheRows(RowsPicture(width, height, static_cast<unsigned>(width * height)), chunks);
          ++pictures;
          break;
        }
      }
    }
    EXPECT_GT(pictures, 10) << "too few pictures with the cut " << wanted;
  }
}

// The bytes depend on the data and the chunk count only, never on the
// threads that compressed them.
TEST(ParallelDeflateTest, SameBytesWhateverTheThreads) {
  const RowsPicture picture(301, 700, 7);
  const Bytes one = Compress(picture.Rows(), 9, 1);
  EXPECT_EQ(Compress(picture.Rows(), 9, 2), one);
  EXPECT_EQ(Compress(picture.Rows(), 9, 16), one);
  EXPECT_EQ(InflateAll(one).data, picture.Expected());
}

// Each chunk's part of the stream is cut into pieces of the size asked for
// from its own start, whatever the threads: the same cuts as the whole parts
// cut one by one.
TEST(ParallelDeflateTest, PiecesAreCutWithinEachChunksPart) {
  const RowsPicture picture(301, 700, 9);
  const std::vector<Bytes> parts = Pieces(picture.Rows(), 5, 2);
  ASSERT_EQ(parts.size(), 5u);
  for (const size_t piece_bytes : {size_t{1}, size_t{7}, size_t{1000}, size_t{65539}}) {
    std::vector<Bytes> expected;
    for (const Bytes& part : parts) {
      for (size_t at = 0; at < part.size(); at += piece_bytes) {
        const size_t size = std::min(piece_bytes, part.size() - at);
        expected.emplace_back(part.begin() + static_cast<ptrdiff_t>(at),
                              part.begin() + static_cast<ptrdiff_t>(at + size));
      }
    }
    for (const unsigned threads : {1u, 3u}) {
      SCOPED_TRACE(std::to_string(piece_bytes) + " bytes, " + std::to_string(threads) + " threads");
      EXPECT_EQ(Pieces(picture.Rows(), 5, threads, piece_bytes), expected);
    }
  }
}

// The first chunk's part is handed out while the next chunk is still being
// compressed: the reads of the second chunk wait until a piece came out.
TEST(ParallelDeflateTest, PiecesComeOutBeforeTheNextChunkIsDone) {
  constexpr size_t kSize = size_t{4} << 20;
  std::mutex mutex;
  std::condition_variable released_changed;
  bool released = false;
  bool gave_up = false;
  ParallelDeflate stream(kSize, [&](size_t offset, size_t size, uint8_t* out) {
    // Bytes that do not compress, so output comes from the first reads on.
    for (size_t i = 0; i < size; ++i) {
      uint64_t x = (offset + i) * 0x9E3779B97F4A7C15u;  // splitmix64's mix
      x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
      x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
      out[i] = static_cast<uint8_t>(x ^ (x >> 31));
    }
    if (offset >= kSize / 2) {
      std::unique_lock lock(mutex);
      if (!gave_up &&
          !released_changed.wait_for(lock, std::chrono::seconds(20), [&] { return released; })) {
        gave_up = true;
      }
    }
  }, 2, nullptr, 1000);
  Bytes piece;
  EXPECT_EQ(stream.Next(&piece), DeflateStep::kPiece);
  {
    std::lock_guard lock(mutex);
    EXPECT_FALSE(gave_up) << "the piece waited for the whole chunk";
    released = true;
  }
  released_changed.notify_all();
}

TEST(ParallelDeflateTest, SmallDataIsOneChunkWithoutThreads) {
  EXPECT_EQ(DeflateChunkCount(1), 1u);
  EXPECT_EQ(DeflateChunkCount(kParallelDeflateMinBytes - 1), 1u);
  EXPECT_GT(DeflateChunkCount(kParallelDeflateMinBytes * 16), 1u);
  const RowsPicture picture(100, 100, 3);
  const FilteredRows rows = picture.Rows();
  TaskPool pool(2);
  ParallelDeflate stream(rows.Size(), [&rows](size_t offset, size_t size, uint8_t* out) {
    rows.Read(offset, size, out);
  }, &pool);
  EXPECT_EQ(stream.ThreadCount(), 0u);
  Bytes piece;
  ASSERT_EQ(stream.Next(&piece), DeflateStep::kPiece);
  EXPECT_EQ(stream.Next(&piece), DeflateStep::kDone);
}

// Data under 64 KiB is never larger than zlib's level 9 with the same
// tuning would make it: the smaller of the two is kept.
TEST(ParallelDeflateTest, SmallDataIsNoLargerThanZlibsLevel9) {
  const RowsPicture picture(60, 150, 12);
  const FilteredRows rows = picture.Rows();
  const Bytes data = picture.Expected();
  ASSERT_LT(data.size(), size_t{64} << 10);
  for (const DeflateTuning tuning : {DeflateTuning{DeflateStrategy::kDefault, 8},
                                     DeflateTuning{DeflateStrategy::kFiltered, 9}}) {
    z_stream z{};
    ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15, tuning.memory_level,
                           tuning.strategy == DeflateStrategy::kFiltered ? Z_FILTERED
                                                                         : Z_DEFAULT_STRATEGY),
              Z_OK);
    Bytes zlib_stream(deflateBound(&z, static_cast<uLong>(data.size())));
    z.next_in = const_cast<uint8_t*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = zlib_stream.data();
    z.avail_out = static_cast<uInt>(zlib_stream.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    const size_t zlib_size = zlib_stream.size() - z.avail_out;
    deflateEnd(&z);
    const Bytes stream = Compress(rows, 1, 1, tuning);
    EXPECT_LE(stream.size(), zlib_size);
    EXPECT_EQ(InflateAll(stream).data, data);
  }
}

// The Adler-32 joined from the chunks' own is the one of the whole data, so a
// damaged one is refused.
TEST(ParallelDeflateTest, ZlibCatchesADamagedJoinedChecksum) {
  const RowsPicture picture(250, 400, 11);
  Bytes stream = Compress(picture.Rows(), 5, 2);
  ASSERT_EQ(InflateAll(stream).status, Z_STREAM_END);
  stream[stream.size() - 2] ^= 0x10;
  const Inflated damaged = InflateAll(stream);
  EXPECT_EQ(damaged.status, Z_DATA_ERROR);
  EXPECT_EQ(damaged.message, "incorrect data check");
}

// Leaving before the end stops the threads and waits for them, before the
// data they read goes.
TEST(ParallelDeflateTest, StoppingEarlyJoinsTheThreads) {
  const RowsPicture picture(500, 900, 5);
  const FilteredRows rows = picture.Rows();
  TaskPool pool(4);
  ParallelDeflate stream(rows.Size(), [&rows](size_t offset, size_t size, uint8_t* out) {
    rows.Read(offset, size, out);
  }, 12, &pool);
  Bytes piece;
  ASSERT_EQ(stream.Next(&piece), DeflateStep::kPiece);
  EXPECT_EQ(stream.ThreadCount(), 4u);
}

}  // namespace
}  // namespace wt
