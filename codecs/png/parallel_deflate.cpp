#include "codecs/png/parallel_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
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
constexpr size_t kReadBlock = size_t{256} << 10;
// CMF: deflate, 32 KiB window; FLG: maximum compression, no dictionary,
// check bits making the pair a multiple of 31.
constexpr uint8_t kZlibHeader[2] = {0x78, 0xDA};

struct Chunk {
  std::vector<uint8_t> bytes;
  uLong adler = 1;
  size_t length = 0;
  bool done = false;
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

  [[nodiscard]] bool Init() {
    ready_ = deflateInit2(&stream_, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    return ready_;
  }

  // Compresses [begin, end) into *chunk, primed with the window before it.
  // False on a zlib error or when stop is asked for. May throw bad_alloc.
  [[nodiscard]] bool Compress(const DeflateSource& source, size_t begin, size_t end,
                              bool last, const std::stop_token& stop, Chunk* chunk) {
    if (deflateReset(&stream_) != Z_OK) return false;
    input_.resize(std::max(kReadBlock, kWindowBytes));
    if (begin > 0) {
      const size_t window = std::min(begin, kWindowBytes);
      source(begin - window, window, input_.data());
      if (deflateSetDictionary(&stream_, input_.data(), static_cast<uInt>(window)) != Z_OK) {
        return false;
      }
    }
    const size_t length = end - begin;
    output_.resize(deflateBound(&stream_, static_cast<uLong>(length)) + 64);
    used_ = 0;
    uLong adler = adler32(0, nullptr, 0);
    for (size_t at = begin; at < end;) {
      if (stop.stop_requested()) return false;
      const size_t size = std::min(kReadBlock, end - at);
      source(at, size, input_.data());
      adler = adler32_z(adler, input_.data(), size);
      at += size;
      stream_.next_in = input_.data();
      stream_.avail_in = static_cast<uInt>(size);
      if (!Pump(Z_NO_FLUSH)) return false;
    }
    if (!Pump(last ? Z_FINISH : Z_SYNC_FLUSH)) return false;
    chunk->bytes.assign(output_.begin(), output_.begin() + static_cast<ptrdiff_t>(used_));
    chunk->adler = adler;
    chunk->length = length;
    return true;
  }

 private:
  // Runs deflate until the input is taken and the flush is complete.
  bool Pump(int flush) {
    for (;;) {
      if (used_ == output_.size()) output_.resize(output_.size() * 2);
      stream_.next_out = output_.data() + used_;
      stream_.avail_out = static_cast<uInt>(std::min<size_t>(output_.size() - used_, UINT32_MAX));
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
  std::vector<uint8_t> output_;
  size_t used_ = 0;
};

}  // namespace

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
  DeflateSource source;
  std::vector<Chunk> chunks;
  std::atomic<size_t> next_claim{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  std::condition_variable chunk_done;
  size_t next_piece = 0;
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
      Chunk chunk;
      bool ok;
      try {
        ok = compressor->Compress(source, DeflateChunkBegin(data_size, count, k),
                                  DeflateChunkBegin(data_size, count, k + 1), k + 1 == count,
                                  stop, &chunk);
      } catch (const std::bad_alloc&) {
        ok = false;
      }
      {
        std::lock_guard lock(mutex);
        if (ok) {
          chunk.done = true;
          chunks[k] = std::move(chunk);
        } else {
          failed = true;
        }
      }
      chunk_done.notify_all();
      if (!ok) return false;
    }
    return true;
  }

  void Fail() {
    {
      std::lock_guard lock(mutex);
      failed = true;
    }
    chunk_done.notify_all();
  }
};

ParallelDeflate::ParallelDeflate(size_t data_size, DeflateSource source)
    : ParallelDeflate(data_size, std::move(source), DeflateChunkCount(data_size), 0) {}

ParallelDeflate::ParallelDeflate(size_t data_size, DeflateSource source, size_t chunk_count,
                                 unsigned threads)
    : state_(new (std::nothrow) State) {
  if (!state_) return;
  State& state = *state_;
  state.data_size = data_size;
  state.source = std::move(source);
  chunk_count = std::clamp<size_t>(chunk_count, 1, std::max<size_t>(data_size, 1));
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  try {
    state.chunks.resize(chunk_count);
    if (chunk_count == 1) return;
    const size_t wanted = std::min<size_t>(threads, chunk_count);
    state.threads.reserve(wanted);
    for (size_t i = 0; i < wanted; ++i) {
      state.threads.emplace_back([&state](std::stop_token stop) {
        Compressor compressor;
        if (!compressor.Init() || !state.Work(&compressor, stop)) state.Fail();
      });
    }
  } catch (const std::bad_alloc&) {
    if (state.chunks.size() != chunk_count) state.failed = true;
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
  const size_t k = state.next_piece;
  if (k == count) return DeflateStep::kDone;
  if (state.threads.empty()) {
    // No thread: compress the chunk here.
    if (!state.own) {
      state.own.reset(new (std::nothrow) Compressor);
      if (!state.own || !state.own->Init()) return DeflateStep::kFailed;
    }
    if (!state.Work(state.own.get(), std::stop_token(), 1)) return DeflateStep::kFailed;
  }
  Chunk chunk;
  {
    std::unique_lock lock(state.mutex);
    state.chunk_done.wait(lock, [&] { return state.chunks[k].done || state.failed.load(); });
    if (!state.chunks[k].done) return DeflateStep::kFailed;
    chunk = std::move(state.chunks[k]);
  }
  try {
    piece->clear();
    if (k == 0) piece->assign(std::begin(kZlibHeader), std::end(kZlibHeader));
    piece->insert(piece->end(), chunk.bytes.begin(), chunk.bytes.end());
    state.adler = k == 0 ? chunk.adler
                         : adler32_combine(state.adler, chunk.adler,
                                           static_cast<z_off_t>(chunk.length));
    if (k + 1 == count) {
      for (int shift = 24; shift >= 0; shift -= 8) {
        piece->push_back(static_cast<uint8_t>(state.adler >> shift));
      }
    }
  } catch (const std::bad_alloc&) {
    return DeflateStep::kFailed;
  }
  ++state.next_piece;
  return DeflateStep::kPiece;
}

}  // namespace wt
