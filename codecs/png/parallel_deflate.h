// One zlib stream, compressed on several threads.
//
// The data is split into chunks fixed by its size alone, so the same data
// always gives the same bytes whatever the number of cores. Each chunk is
// compressed apart into a whole raw deflate stream: by libdeflate (small
// data also by zlib, the smaller kept), or noise by zlib's Huffman coding
// alone. Every chunk's but the last is then made joinable to the next
// (deflate_join.h). The stream is the zlib header, the chunks in order and
// the Adler-32 of the whole data, joined from the chunks' own. Any inflater
// reads it as one ordinary stream.
//
// A chunk's part of the stream is handed out once it and every chunk before
// it are done; only the parts of chunks compressed ahead of their turn are
// held in memory.
//
// zlib and libdeflate stay behind this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/task_pool.h"

namespace wt {

// Writes bytes [offset, offset + size) of the data into out. Called from
// several threads at once, each with its own range, so it must only read
// shared state.
using DeflateSource = std::function<void(size_t offset, size_t size, uint8_t* out)>;

// Data smaller than this stays one chunk and is compressed on the calling
// thread: starting threads would cost more than they save.
inline constexpr size_t kParallelDeflateMinBytes = size_t{1} << 20;

// How many chunks data of this size is cut into: 1 below
// kParallelDeflateMinBytes, more as it grows.
size_t DeflateChunkCount(size_t data_size);
// Where chunk k of chunk_count begins: the data cut as evenly as whole bytes
// allow (k == chunk_count gives data_size).
size_t DeflateChunkBegin(size_t data_size, size_t chunk_count, size_t k);

enum class DeflateStep { kPiece, kDone, kFailed };

// zlib's settings beside level 9, for the data small enough to be tried
// with zlib too. Grey image data, unfiltered, deflates smaller with the
// filtered strategy (fewer long matches into noise, more Huffman coding)
// and the largest memory level. Noise deflates smallest, and many times
// faster, with zlib's Huffman coding alone (kHuffmanOnly), at either effort:
// libdeflate has no such mode, and its fastest level codes noise larger.
enum class DeflateStrategy : uint8_t { kDefault, kFiltered, kHuffmanOnly };
// How hard libdeflate tries: kMax makes pictures a few percent smaller for
// several times the time.
enum class DeflateEffort : uint8_t { kNormal, kMax };
struct DeflateTuning {
  DeflateStrategy strategy = DeflateStrategy::kDefault;
  int memory_level = 8;  // 1..9
  DeflateEffort effort = DeflateEffort::kNormal;
};

// True when string matching under the tuning makes the data smaller than
// Huffman coding alone, judged on a few samples of it spread over the whole
// (up to 256 KiB): false for noise, where level 9's search for matches
// costs most of the time and gains nothing. Depends on the data alone.
[[nodiscard]] bool StringMatchingPays(size_t data_size, const DeflateSource& source,
                                      const DeflateTuning& tuning);

// Pieces as long as each chunk's part of the stream.
inline constexpr size_t kWholeChunkPieces = SIZE_MAX;

class ParallelDeflate {
 public:
  // Starts compressing at once, on the pool's threads (none: on the thread
  // that calls Next, chunk by chunk), never on more than there are chunks
  // and on none for one chunk; the thread that calls Next compresses chunks
  // nobody has taken instead of waiting. Each chunk's part of the stream
  // (the zlib header counted in the first's, the check value in the last's)
  // is handed out in pieces of piece_bytes, the last piece of each part
  // shorter: the cuts depend on the data alone.
  ParallelDeflate(size_t data_size, DeflateSource source, TaskPool* pool,
                  size_t piece_bytes = kWholeChunkPieces, DeflateTuning tuning = {});
  ParallelDeflate(size_t data_size, DeflateSource source, size_t chunk_count, TaskPool* pool,
                  size_t piece_bytes = kWholeChunkPieces, DeflateTuning tuning = {});
  // Abandons the chunks not yet taken, and waits for those being compressed.
  ~ParallelDeflate();
  ParallelDeflate(const ParallelDeflate&) = delete;
  ParallelDeflate& operator=(const ParallelDeflate&) = delete;

  // The next piece of the stream, in order (waits for it): kPiece with the
  // bytes in *piece, never empty, kDone after the last, kFailed when a
  // compressor or an allocation failed. The pieces joined are the whole zlib stream.
  [[nodiscard]] DeflateStep Next(std::vector<uint8_t>* piece);

  // The tasks run on the pool's threads.
  unsigned ThreadCount() const;

 private:
  bool CompressOneHere();
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace wt
