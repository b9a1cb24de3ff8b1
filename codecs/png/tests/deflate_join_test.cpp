#include "codecs/png/deflate_join.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace wt {
namespace {

using Bytes = std::vector<uint8_t>;

// A whole raw deflate stream of the data from libdeflate at the level.
Bytes Deflate(const Bytes& data, int level) {
  std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
      libdeflate_alloc_compressor(level), libdeflate_free_compressor);
  Bytes out(libdeflate_deflate_compress_bound(compressor.get(), data.size()));
  out.resize(libdeflate_deflate_compress(compressor.get(), data.data(), data.size(), out.data(),
                                         out.size()));
  return out;
}

// The data zlib inflates from a raw deflate stream; nullopt unless the
// stream ends exactly at the end of the bytes.
std::optional<Bytes> Inflate(const Bytes& stream) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
  Bytes out;
  Bytes buffer(65536);
  z.next_in = const_cast<uint8_t*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  int status;
  do {
    z.next_out = buffer.data();
    z.avail_out = static_cast<uInt>(buffer.size());
    status = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), buffer.data(), z.next_out);
  } while (status == Z_OK);
  const bool whole = status == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  if (!whole) return std::nullopt;
  return out;
}

Bytes Random(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes data(size);
  for (auto& byte : data) byte = static_cast<uint8_t>(random());
  return data;
}

Bytes Text(size_t size) {
  const std::string words = "the margin of a scanned page is white, and so is most of a screenshot; ";
  Bytes data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(words[(i * 7 / 5) % words.size()]);
  return data;
}

// Joins the pieces' streams (each compressed apart) and checks that zlib
// inflates the whole to the pieces' data in order. Adds to *growths how
// many bytes each join appended.
void ExpectJoinInflates(const std::vector<Bytes>& pieces, int level, std::set<size_t>* growths) {
  Bytes joined;
  Bytes whole;
  for (size_t k = 0; k < pieces.size(); ++k) {
    Bytes stream = Deflate(pieces[k], level);
    ASSERT_FALSE(stream.empty());
    if (k + 1 < pieces.size()) {
      const size_t before = stream.size();
      ASSERT_TRUE(MakeDeflateJoinable(&stream)) << "piece " << k << " level " << level;
      growths->insert(stream.size() - before);
    }
    joined.insert(joined.end(), stream.begin(), stream.end());
    whole.insert(whole.end(), pieces[k].begin(), pieces[k].end());
  }
  const std::optional<Bytes> inflated = Inflate(joined);
  ASSERT_TRUE(inflated.has_value()) << "level " << level;
  EXPECT_EQ(*inflated, whole) << "level " << level;
}

TEST(DeflateJoinTest, JoinedPiecesOfEveryKindInflateToTheirData) {
  const std::vector<Bytes> kinds = {Random(70000, 1), Text(100000), Bytes(200000, 0), Bytes(1, 42),
                                    Bytes{}, Text(3), Random(5, 2)};
  std::set<size_t> growths;
  for (int level : {0, 1, 6, 9, 12}) {
    // Every kind before and after every other.
    for (const Bytes& first : kinds) {
      for (const Bytes& second : kinds) {
        ExpectJoinInflates({first, second, first}, level, &growths);
      }
    }
  }
  // Both byte-aligned ends and ends within a byte were met.
  EXPECT_TRUE(growths.count(0));
  EXPECT_TRUE(growths.count(4) && growths.count(5));
}

TEST(DeflateJoinTest, EveryCutOfTheDataJoins) {
  // Cut at every byte, the pieces end on every bit of their last byte.
  const Bytes text = Text(600);
  Bytes mixed = Random(300, 3);
  mixed.insert(mixed.end(), text.begin(), text.begin() + 300);
  std::set<size_t> growths;
  for (const Bytes* data : std::vector<const Bytes*>{&text, &mixed}) {
    for (size_t cut = 0; cut <= data->size(); ++cut) {
      const Bytes head(data->begin(), data->begin() + static_cast<ptrdiff_t>(cut));
      const Bytes tail(data->begin() + static_cast<ptrdiff_t>(cut), data->end());
      ExpectJoinInflates({head, tail}, 12, &growths);
      ExpectJoinInflates({head, tail}, 1, &growths);
    }
  }
  EXPECT_EQ(growths, (std::set<size_t>{0, 4, 5}));
}

TEST(DeflateJoinTest, AJoinedStreamStillEndsWhereItsDataEnds) {
  // The cleared BFINAL bit: zlib must read on into what follows, which a
  // stream left final would not let it.
  Bytes first = Deflate(Text(1000), 9);
  const Bytes second = Deflate(Random(100, 4), 9);
  Bytes kept_final = first;
  ASSERT_TRUE(MakeDeflateJoinable(&first));
  kept_final.insert(kept_final.end(), second.begin(), second.end());
  EXPECT_FALSE(Inflate(kept_final).has_value());
  // Made joinable, it is no longer a complete stream by itself.
  EXPECT_FALSE(Inflate(first).has_value());
}

TEST(DeflateJoinTest, RefusesWhatIsNotOneCompleteStreamAndLeavesIt) {
  const Bytes whole = Deflate(Text(5000), 9);
  Bytes truncated(whole.begin(), whole.end() - 3);
  Bytes trailing = whole;
  trailing.push_back(0);
  Bytes garbage = {0xFF, 0xFF, 0xFF, 0xFF};
  Bytes empty;
  for (Bytes* stream : {&truncated, &trailing, &garbage, &empty}) {
    const Bytes before = *stream;
    EXPECT_FALSE(MakeDeflateJoinable(stream));
    EXPECT_EQ(*stream, before);
  }
}

}  // namespace
}  // namespace wt
