#include "codecs/png/parallel_deflate.h"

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
#include <thread>

namespace wt {
namespace {

// Each chunk's restart (a sync flush, a fresh block) costs a few bytes: on
// scans and photos 1 MiB chunks came out within 0.001% of one stream. Small
// chunks let the cores finish together.
constexpr size_t kChunkBytes = kParallelDeflateMinBytes;
constexpr size_t kWindowBytes = 32768;
// A thread reads its data, and hands on its output, in blocks of these
// sizes; zlib's output does not depend on either.
constexpr size_t kReadBlock = size_t{64} << 10;
constexpr size_t kOutputBlock = size_t{64} << 10;
// The room a chunk's final flush is given, so that it completes in one call
// as it would with unlimited room: a flush that ended exactly at the end of
// the room would need a second call, which adds an empty block. What the
// flush writes is at most zlib's buffered symbols (32K at memory level 9,
// at most 31 bits each), the last 261 bytes of input and the block headers:
// under 130 KiB.
constexpr size_t kFlushRoom = size_t{192} << 10;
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

// Bytes of a raw deflate stream of the data at level 9 with the strategy;
// SIZE_MAX when zlib fails.
size_t DeflatedSize(const std::vector<uint8_t>& data, int memory_level, int strategy) {
  z_stream stream{};
  if (deflateInit2(&stream, 9, Z_DEFLATED, -15, memory_level, strategy) != Z_OK) return SIZE_MAX;
  std::vector<uint8_t> out(deflateBound(&stream, static_cast<uLong>(data.size())));
  stream.next_in = const_cast<uint8_t*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  const size_t size = out.size() - stream.avail_out;
  deflateEnd(&stream);
  return status == Z_STREAM_END ? size : SIZE_MAX;
}

using Block = std::vector<uint8_t>;
// Takes each block of a chunk's output, in order. May throw bad_alloc.
using BlockSink = std::function<void(Block&&)>;

struct Chunk {
  std::deque<Block> blocks;  // output not handed out yet, oldest first
  uLong adler = 1;
  size_t length = 0;
  bool done = false;          // every block is in `blocks`
  bool check_joined = false;  // its Adler-32 is joined into the stream's
};

// One raw deflate stream at level 9, reset for every chunk it compresses.
class Compressor {
 public:
  Compressor() = default;
  ~Compressor() {
    if (ready_) deflateEnd(&stream_);
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  [[nodiscard]] bool Init(const DeflateTuning& tuning) {
    ready_ = deflateInit2(&stream_, 9, Z_DEFLATED, -15, tuning.memory_level,
                          ZlibStrategy(tuning.strategy)) == Z_OK;
    return ready_;
  }

  // Compresses [begin, end), primed with the window before it, handing its
  // output to sink block by block; *adler gets the Adler-32 of the range.
  // False on a zlib error or when stop is asked for. May throw bad_alloc.
  [[nodiscard]] bool Compress(const DeflateSource& source, size_t begin, size_t end,
                              bool last, const std::stop_token& stop,
                              const BlockSink& sink, uLong* adler) {
    if (deflateReset(&stream_) != Z_OK) return false;
    input_.resize(std::max(kReadBlock, kWindowBytes));
    if (begin > 0) {
      const size_t window = std::min(begin, kWindowBytes);
      source(begin - window, window, input_.data());
      if (deflateSetDictionary(&stream_, input_.data(), static_cast<uInt>(window)) != Z_OK) {
        return false;
      }
    }
    *adler = adler32(0, nullptr, 0);
    NewBlock(kOutputBlock);
    for (size_t at = begin; at < end;) {
      if (stop.stop_requested()) return false;
      const size_t size = std::min(kReadBlock, end - at);
      source(at, size, input_.data());
      *adler = adler32_z(*adler, input_.data(), size);
      at += size;
      stream_.next_in = input_.data();
      stream_.avail_in = static_cast<uInt>(size);
      if (!Pump(Z_NO_FLUSH, sink)) return false;
    }
    if (block_.size() - used_ < kFlushRoom) {
      HandOn(sink);
      NewBlock(kFlushRoom);
    }
    if (!Pump(last ? Z_FINISH : Z_SYNC_FLUSH, sink)) return false;
    HandOn(sink);
    return true;
  }

 private:
  void NewBlock(size_t size) {
    block_.resize(size);
    used_ = 0;
  }

  // Hands on the filled part of the block, if any: only that much memory
  // goes with it, since it may wait for its turn.
  void HandOn(const BlockSink& sink) {
    if (used_ == 0) return;
    block_.resize(used_);
    block_.shrink_to_fit();
    sink(std::move(block_));
    block_ = Block();
  }

  // Runs deflate until the input is taken and the flush is complete.
  bool Pump(int flush, const BlockSink& sink) {
    for (;;) {
      if (used_ == block_.size()) {
        HandOn(sink);
        NewBlock(kOutputBlock);
      }
      stream_.next_out = block_.data() + used_;
      stream_.avail_out = static_cast<uInt>(block_.size() - used_);
      const uInt room = stream_.avail_out;
      const int status = deflate(&stream_, flush);
      used_ += room - stream_.avail_out;
      if (status == Z_STREAM_ERROR) return false;
      if (flush == Z_FINISH) {
        if (status == Z_STREAM_END) return true;
      } else if (stream_.avail_out != 0) {
        return true;
      }
    }
  }

  z_stream stream_{};
  bool ready_ = false;
  std::vector<uint8_t> input_;
  Block block_;
  size_t used_ = 0;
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
  std::unique_ptr<Compressor> own;  // the caller's, when no thread started
  // Last, so the threads are stopped and joined before the rest goes.
  std::vector<std::jthread> threads;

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

ParallelDeflate::ParallelDeflate(size_t data_size, DeflateSource source, size_t piece_bytes,
                                 DeflateTuning tuning)
    : ParallelDeflate(data_size, std::move(source), DeflateChunkCount(data_size), 0,
                      piece_bytes, tuning) {}

ParallelDeflate::ParallelDeflate(size_t data_size, DeflateSource source, size_t chunk_count,
                                 unsigned threads, size_t piece_bytes, DeflateTuning tuning)
    : state_(new (std::nothrow) State) {
  if (!state_) return;
  State& state = *state_;
  state.data_size = data_size;
  state.tuning = tuning;
  state.piece_bytes = std::max<size_t>(piece_bytes, 1);
  state.source = std::move(source);
  chunk_count = std::clamp<size_t>(chunk_count, 1, std::max<size_t>(data_size, 1));
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  try {
    state.chunks.resize(chunk_count);
    state.chunks[0].blocks.emplace_back(std::begin(kZlibHeader), std::end(kZlibHeader));
    if (chunk_count == 1) return;
    const size_t wanted = std::min<size_t>(threads, chunk_count);
    state.threads.reserve(wanted);
    for (size_t i = 0; i < wanted; ++i) {
      state.threads.emplace_back([&state](std::stop_token stop) {
        Compressor compressor;
        if (!compressor.Init(state.tuning) || !state.Work(&compressor, stop)) state.Fail();
      });
    }
  } catch (const std::bad_alloc&) {
    if (state.chunks.size() != chunk_count || state.chunks[0].blocks.empty()) state.failed = true;
  } catch (const std::system_error&) {
    // A thread that cannot start: the ones that did carry on.
  }
}

ParallelDeflate::~ParallelDeflate() {
  if (!state_) return;
  for (auto& thread : state_->threads) thread.request_stop();
}

unsigned ParallelDeflate::ThreadCount() const {
  return state_ ? static_cast<unsigned>(state_->threads.size()) : 0;
}

DeflateStep ParallelDeflate::Next(std::vector<uint8_t>* piece) {
  if (!state_ || state_->failed.load()) return DeflateStep::kFailed;
  State& state = *state_;
  const size_t count = state.chunks.size();
  piece->clear();
  try {
    for (; state.next_piece < count; ++state.next_piece) {
      const size_t k = state.next_piece;
      if (state.threads.empty() && state.next_claim.load() == k) {
        // No thread: compress the chunk here.
        if (!state.own) {
          state.own.reset(new (std::nothrow) Compressor);
          if (!state.own || !state.own->Init(state.tuning)) return DeflateStep::kFailed;
        }
        if (!state.Work(state.own.get(), std::stop_token(), 1)) return DeflateStep::kFailed;
      }
      Chunk& chunk = state.chunks[k];
      std::unique_lock lock(state.mutex);
      for (;;) {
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
