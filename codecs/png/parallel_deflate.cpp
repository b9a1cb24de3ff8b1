#include "codecs/png/parallel_deflate.h"

#include "codecs/png/deflate_join.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <stop_token>
#include <system_error>
#include <optional>

namespace wt {
namespace {

// Each chunk is compressed apart, starting with no history: on filtered
// image data 1 MiB chunks cost at most a few tenths of a percent against one
// whole stream, and small chunks let the cores finish together.
constexpr size_t kChunkBytes = kParallelDeflateMinBytes;
// Data this small is compressed both with libdeflate and with zlib at
// level 9, and the smaller kept: on small screenshots zlib can win by a
// fifth, and for so little data the second try costs next to nothing.
constexpr size_t kBothWaysBelow = size_t{64} << 10;
// libdeflate's levels. On colour, 9 came out within 2% of zlib's level 9 on
// large pictures (a scan 1.6% larger, a photo 0.4%) in a fifth to two thirds
// of its time; 10 was a few percent smaller again, but on photo-like data
// slower than zlib. On grey, where zlib filters, 9 was 2.2% larger on a
// scan and 10 3% smaller, in a third of zlib's time. 12 is a few percent
// smaller still, for several times the time. No level matches zlib's
// Huffman coding alone on noise (level 1 was 7% larger), so noise stays
// with zlib.
constexpr int kColourLevel = 9;
constexpr int kGreyLevel = 10;
constexpr int kMaxLevel = 12;
// CMF: deflate, 32 KiB window; FLG: maximum compression, no dictionary,
// check bits making the pair a multiple of 31.
constexpr uint8_t kZlibHeader[2] = {0x78, 0xDA};

int ZlibStrategy(DeflateStrategy strategy) {
  switch (strategy) {
    case DeflateStrategy::kFiltered:
      return Z_FILTERED;
    case DeflateStrategy::kHuffmanOnly:
      return Z_HUFFMAN_ONLY;
    case DeflateStrategy::kDefault:
      break;
  }
  return Z_DEFAULT_STRATEGY;
}

// Grey data is the data tuned with zlib's filtered strategy.
int LibdeflateLevel(const DeflateTuning& tuning) {
  if (tuning.effort == DeflateEffort::kMax) return kMaxLevel;
  return tuning.strategy == DeflateStrategy::kFiltered ? kGreyLevel : kColourLevel;
}

// A raw deflate stream of the data from zlib at level 9 with the tuning, in
// *out: whole (Z_FINISH), or ended on a byte boundary with no final block,
// ready for another to follow (Z_SYNC_FLUSH). False when zlib fails. May
// throw bad_alloc.
bool ZlibDeflate(const uint8_t* data, size_t size, int memory_level, int strategy,
                 std::vector<uint8_t>* out, int flush = Z_FINISH) {
  z_stream stream{};
  if (deflateInit2(&stream, 9, Z_DEFLATED, -15, memory_level, strategy) != Z_OK) return false;
  struct End {
    z_stream* stream;
    ~End() { deflateEnd(stream); }
  } end{&stream};
  // The bound is for Z_FINISH; a sync flush's empty stored block is at
  // most 5 bytes more. Room left over means the flush is complete.
  constexpr size_t kFlushBytes = 16;
  out->resize(deflateBound(&stream, static_cast<uLong>(size)) + kFlushBytes);
  stream.next_in = const_cast<uint8_t*>(data);
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = out->data();
  stream.avail_out = static_cast<uInt>(out->size());
  const int status = deflate(&stream, flush);
  if (flush == Z_FINISH ? status != Z_STREAM_END
                        : status != Z_OK || stream.avail_in != 0 || stream.avail_out == 0) {
    return false;
  }
  out->resize(out->size() - stream.avail_out);
  return true;
}

// Bytes of a raw deflate stream of the data at level 9 with the strategy;
// SIZE_MAX when zlib fails.
size_t DeflatedSize(const std::vector<uint8_t>& data, int memory_level, int strategy) {
  std::vector<uint8_t> out;
  return ZlibDeflate(data.data(), data.size(), memory_level, strategy, &out) ? out.size()
                                                                             : SIZE_MAX;
}

using Block = std::vector<uint8_t>;
// Takes a chunk's output. May throw bad_alloc.
using BlockSink = std::function<void(Block&&)>;

struct Chunk {
  std::deque<Block> blocks;  // output not handed out yet, oldest first
  uLong adler = 1;
  size_t length = 0;
  bool done = false;          // every block is in `blocks`
  bool check_joined = false;  // its Adler-32 is joined into the stream's
};

struct LibdeflateFree {
  void operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
  }
};

// Compresses chunks one at a time, each into a whole raw deflate stream
// (zlib's Huffman coding alone for kHuffmanOnly, else libdeflate); all but
// the last are made joinable to the next.
class Compressor {
 public:
  [[nodiscard]] bool Init(const DeflateTuning& tuning) {
    tuning_ = tuning;
    if (tuning.strategy == DeflateStrategy::kHuffmanOnly) return true;
    compressor_.reset(libdeflate_alloc_compressor(LibdeflateLevel(tuning)));
    return compressor_ != nullptr;
  }

  // Compresses [begin, end) and hands its output to sink; *adler gets the
  // Adler-32 of the range. False on a failure or when stop is asked for.
  // May throw bad_alloc.
  [[nodiscard]] bool Compress(const DeflateSource& source, size_t begin, size_t end,
                              bool last, const std::stop_token& stop,
                              const BlockSink& sink, uLong* adler) {
    if (stop.stop_requested()) return false;
    const size_t size = end - begin;
    input_.resize(size);
    source(begin, size, input_.data());
    *adler = adler32_z(adler32(0, nullptr, 0), input_.data(), size);
    if (stop.stop_requested()) return false;
    Block output;
    if (!compressor_) {
      // zlib ends a chunk ready for the next by itself: nothing to join.
      if (!ZlibDeflate(input_.data(), size, tuning_.memory_level, Z_HUFFMAN_ONLY, &output,
                       last ? Z_FINISH : Z_SYNC_FLUSH)) {
        return false;
      }
    } else {
      output.resize(libdeflate_deflate_compress_bound(compressor_.get(), size));
      output.resize(libdeflate_deflate_compress(compressor_.get(), input_.data(), size,
                                                output.data(), output.size()));
      if (output.empty()) return false;
      if (size < kBothWaysBelow) {
        Block zlib_output;
        if (!ZlibDeflate(input_.data(), size, tuning_.memory_level,
                         ZlibStrategy(tuning_.strategy), &zlib_output)) {
          return false;
        }
        if (zlib_output.size() < output.size()) output = std::move(zlib_output);
      }
      if (!last && !MakeDeflateJoinable(&output)) return false;
    }
    output.shrink_to_fit();
    sink(std::move(output));
    return true;
  }

 private:
  DeflateTuning tuning_;
  std::unique_ptr<libdeflate_compressor, LibdeflateFree> compressor_;
  std::vector<uint8_t> input_;
};

}  // namespace

bool StringMatchingPays(size_t data_size, const DeflateSource& source,
                        const DeflateTuning& tuning) {
  constexpr size_t kSamples = 4;
  constexpr size_t kSampleBytes = size_t{64} << 10;
  const size_t count = data_size <= kSamples * kSampleBytes ? 1 : kSamples;
  size_t matched = 0;
  size_t huffman = 0;
  std::vector<uint8_t> sample;
  for (size_t k = 0; k < count; ++k) {
    const size_t begin = DeflateChunkBegin(data_size, count, k);
    sample.resize(std::min(kSampleBytes, DeflateChunkBegin(data_size, count, k + 1) - begin));
    if (count == 1) sample.resize(data_size);
    source(begin, sample.size(), sample.data());
    const size_t with_matches =
        DeflatedSize(sample, tuning.memory_level, ZlibStrategy(tuning.strategy));
    const size_t without = DeflatedSize(sample, tuning.memory_level, Z_HUFFMAN_ONLY);
    // A failure here leaves the choice to the tuning; the stream reports it.
    if (with_matches == SIZE_MAX || without == SIZE_MAX) return true;
    matched += with_matches;
    huffman += without;
  }
  return matched < huffman;
}

size_t DeflateChunkBegin(size_t data_size, size_t chunk_count, size_t k) {
  // Written so that no product can overflow.
  return k * (data_size / chunk_count) + k * (data_size % chunk_count) / chunk_count;
}

size_t DeflateChunkCount(size_t data_size) {
  if (data_size < kParallelDeflateMinBytes) return 1;
  return (data_size + kChunkBytes - 1) / kChunkBytes;
}

struct ParallelDeflate::State {
  size_t data_size = 0;
  size_t piece_bytes = kWholeChunkPieces;
  DeflateTuning tuning;
  DeflateSource source;
  std::vector<Chunk> chunks;
  std::atomic<size_t> next_claim{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  std::condition_variable output_ready;
  size_t next_piece = 0;        // the chunk whose part is being handed out
  size_t taken_from_front = 0;  // bytes of its first block already handed out
  uLong adler = 1;
  std::unique_ptr<Compressor> own;  // the caller's, for the chunks it compresses
  std::stop_source stop;
  unsigned workers = 0;  // the tasks run on the pool
  // Last, so that its tasks have ended before the rest goes.
  std::optional<TaskGroup> group;

  // Compresses up to max_chunks chunks, fewer when none is left. False after
  // a failure.
  bool Work(Compressor* compressor, const std::stop_token& stop,
            size_t max_chunks = SIZE_MAX) {
    const size_t count = chunks.size();
    for (size_t taken = 0; taken < max_chunks; ++taken) {
      if (failed.load()) return false;
      const size_t k = next_claim.fetch_add(1);
      if (k >= count) return true;
      const BlockSink sink = [this, k](Block&& block) {
        {
          std::lock_guard lock(mutex);
          chunks[k].blocks.push_back(std::move(block));
        }
        output_ready.notify_all();
      };
      uLong adler = 1;
      bool ok;
      try {
        ok = compressor->Compress(source, DeflateChunkBegin(data_size, count, k),
                                  DeflateChunkBegin(data_size, count, k + 1), k + 1 == count,
                                  stop, sink, &adler);
      } catch (const std::bad_alloc&) {
        ok = false;
      }
      {
        std::lock_guard lock(mutex);
        if (ok) {
          chunks[k].adler = adler;
          chunks[k].length = DeflateChunkBegin(data_size, count, k + 1) -
                             DeflateChunkBegin(data_size, count, k);
          chunks[k].done = true;
        } else {
          failed = true;
        }
      }
      output_ready.notify_all();
      if (!ok) return false;
    }
    return true;
  }

  void Fail() {
    {
      std::lock_guard lock(mutex);
      failed = true;
    }
    output_ready.notify_all();
  }

  // Moves bytes of the chunk's first blocks into the piece until it is full.
  // Called with the mutex held. May throw bad_alloc.
  void TakeOutput(Chunk* chunk, std::vector<uint8_t>* piece) {
    while (!chunk->blocks.empty() && piece->size() < piece_bytes) {
      const Block& front = chunk->blocks.front();
      const size_t size = std::min(piece_bytes - piece->size(), front.size() - taken_from_front);
      const auto from = front.begin() + static_cast<ptrdiff_t>(taken_from_front);
      piece->insert(piece->end(), from, from + static_cast<ptrdiff_t>(size));
      taken_from_front += size;
      if (taken_from_front == front.size()) {
        chunk->blocks.pop_front();
        taken_from_front = 0;
      }
    }
  }

  // Joins the chunk's Adler-32 into the stream's; after the last chunk the
  // stream's goes out as its part's last 4 bytes. Called with the mutex
  // held. May throw bad_alloc.
  void JoinCheck(size_t k) {
    Chunk& chunk = chunks[k];
    adler = k == 0 ? chunk.adler
                   : adler32_combine(adler, chunk.adler, static_cast<z_off_t>(chunk.length));
    chunk.check_joined = true;
    if (k + 1 == chunks.size()) {
      Block check;
      for (int shift = 24; shift >= 0; shift -= 8) check.push_back(static_cast<uint8_t>(adler >> shift));
      chunk.blocks.push_back(std::move(check));
    }
  }
};

ParallelDeflate::ParallelDeflate(size_t data_size, DeflateSource source, TaskPool* pool,
                                 size_t piece_bytes, DeflateTuning tuning)
    : ParallelDeflate(data_size, std::move(source), DeflateChunkCount(data_size), pool,
                      piece_bytes, tuning) {}

ParallelDeflate::ParallelDeflate(size_t data_size, DeflateSource source, size_t chunk_count,
                                 TaskPool* pool, size_t piece_bytes, DeflateTuning tuning)
    : state_(new (std::nothrow) State) {
  if (!state_) return;
  State& state = *state_;
  state.data_size = data_size;
  state.tuning = tuning;
  state.piece_bytes = std::max<size_t>(piece_bytes, 1);
  state.source = std::move(source);
  chunk_count = std::clamp<size_t>(chunk_count, 1, std::max<size_t>(data_size, 1));
  try {
    state.chunks.resize(chunk_count);
    state.chunks[0].blocks.emplace_back(std::begin(kZlibHeader), std::end(kZlibHeader));
    state.group.emplace(pool);
    if (chunk_count == 1 || !state.group->Parallel()) return;
    // A task a thread of the pool; each takes chunks until none is left.
    // The thread that takes the stream's pieces compresses chunks too, so
    // none waits on threads busy elsewhere.
    const size_t wanted = std::min<size_t>(pool->threads(), chunk_count);
    for (size_t i = 0; i < wanted; ++i) {
      state.group->Run([&state] {
        Compressor compressor;
        try {
          if (!compressor.Init(state.tuning) || !state.Work(&compressor, state.stop.get_token())) {
            state.Fail();
          }
        } catch (const std::bad_alloc&) {
          state.Fail();
        }
      });
      ++state.workers;
    }
  } catch (const std::bad_alloc&) {
    if (state.chunks.size() != chunk_count || state.chunks[0].blocks.empty()) state.failed = true;
  }
}

ParallelDeflate::~ParallelDeflate() {
  if (state_) state_->stop.request_stop();
}

unsigned ParallelDeflate::ThreadCount() const { return state_ ? state_->workers : 0; }

// Compresses one chunk not yet taken, if any, on the calling thread. False
// after a failure.
bool ParallelDeflate::CompressOneHere() {
  State& state = *state_;
  if (!state.own) {
    state.own.reset(new (std::nothrow) Compressor);
    if (!state.own || !state.own->Init(state.tuning)) return false;
  }
  return state.Work(state.own.get(), std::stop_token(), 1);
}

DeflateStep ParallelDeflate::Next(std::vector<uint8_t>* piece) {
  if (!state_ || state_->failed.load()) return DeflateStep::kFailed;
  State& state = *state_;
  const size_t count = state.chunks.size();
  piece->clear();
  try {
    for (; state.next_piece < count; ++state.next_piece) {
      const size_t k = state.next_piece;
      Chunk& chunk = state.chunks[k];
      std::unique_lock lock(state.mutex);
      for (;;) {
        // Rather than wait, compress a chunk nobody has taken: this one
        // first, else one after it.
        while (chunk.blocks.empty() && !chunk.done && !state.failed.load() &&
               state.next_claim.load() < count) {
          lock.unlock();
          const bool compressed = CompressOneHere();
          lock.lock();
          if (!compressed) return DeflateStep::kFailed;
        }
        state.output_ready.wait(lock, [&] {
          return !chunk.blocks.empty() || chunk.done || state.failed.load();
        });
        if (state.failed.load()) return DeflateStep::kFailed;
        state.TakeOutput(&chunk, piece);
        if (piece->size() == state.piece_bytes) return DeflateStep::kPiece;
        if (!chunk.blocks.empty() || !chunk.done) continue;
        if (chunk.check_joined) break;
        state.JoinCheck(k);
      }
      // The chunk's part ends here, and so does the piece; a part that ended
      // with a full piece leaves nothing.
      if (!piece->empty()) {
        ++state.next_piece;
        return DeflateStep::kPiece;
      }
    }
  } catch (const std::bad_alloc&) {
    state.Fail();
    return DeflateStep::kFailed;
  }
  return DeflateStep::kDone;
}

}  // namespace wt
