#include "platform/sfs2x/codec/Serializer.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <memory_resource>
#include <new>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "platform/sfs2x/codec/CodecError.h"
#include "platform/sfs2x/codec/SFSArray.h"

namespace velmora::sfs2x::detail {
namespace {

// Peers read counts and string lengths as signed 16-bit numbers.
constexpr std::size_t kMaxCount = 32767;
// Checked here only when decoding. EncodeObject writes key lengths unchecked and relies on
// SFSObject::Put having refused longer keys.
constexpr std::size_t kMaxKey = 255;
// Encoding refuses deeper trees too, which also stops a container that contains itself.
constexpr std::size_t kMaxEncodeDepth = 64;

// ---- encoding ----

template <class T>
void Big(std::vector<std::uint8_t>& out, T value) {
  using U = std::make_unsigned_t<T>;
  // Working on the unsigned type makes the right shifts bring in zeros and keeps the two's
  // complement pattern: int16_t -2 becomes 0xFFFE and is written as FF FE.
  auto bits = static_cast<U>(value);
  // The shift has to be signed, because the loop ends by going below zero: a 32-bit value uses 24,
  // 16, 8 and 0, then stops at -8.
  for (int shift = (sizeof(T) - 1) * 8; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(bits >> shift));
  }
}

// The limit is that of a signed 16-bit number although the cast is unsigned: 32768 would fit in
// the two bytes, but the Reader would see it as -32768 and reject it.
void Count(std::vector<std::uint8_t>& out, std::size_t count, const char* what) {
  if (count > kMaxCount) {
    throw CodecError(std::string(what) + " has " + std::to_string(count) + " items; at most 32767 fit");
  }
  Big(out, static_cast<std::uint16_t>(count));
}

// The source must not lie inside the output vector, since insert may reallocate it. A size of zero
// appends nothing, even when an empty container gives a null data pointer.
void Raw(std::vector<std::uint8_t>& out, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  out.insert(out.end(), p, p + size);
}

void ShortString(std::vector<std::uint8_t>& out, std::string_view s) {
  if (s.size() > kMaxCount) {
    throw CodecError("UTF string of " + std::to_string(s.size()) + " bytes; at most 32767 (use TEXT)");
  }
  Big(out, static_cast<std::uint16_t>(s.size()));
  Raw(out, s.data(), s.size());
}

void EncodeValue(const SFSDataWrapper& w, std::vector<std::uint8_t>& out, std::size_t depth) {
  const auto& v = w.Data();
  switch (w.Type()) {
    case SFSDataType::Null:
      out.push_back(0x00);
      return;
    case SFSDataType::Bool:
      out.push_back(0x01);
      out.push_back(std::get<bool>(v) ? 1 : 0);
      return;
    case SFSDataType::Byte:
      out.push_back(0x02);
      out.push_back(std::get<std::uint8_t>(v));
      return;
    case SFSDataType::Short:
      out.push_back(0x03);
      Big(out, std::get<std::int16_t>(v));
      return;
    case SFSDataType::Int:
      out.push_back(0x04);
      Big(out, std::get<std::int32_t>(v));
      return;
    case SFSDataType::Long:
      out.push_back(0x05);
      Big(out, std::get<std::int64_t>(v));
      return;
    case SFSDataType::Float:
      out.push_back(0x06);
      Big(out, std::bit_cast<std::uint32_t>(std::get<float>(v)));
      return;
    case SFSDataType::Double:
      out.push_back(0x07);
      Big(out, std::bit_cast<std::uint64_t>(std::get<double>(v)));
      return;
    case SFSDataType::UtfString:
      out.push_back(0x08);
      ShortString(out, std::get<std::pmr::string>(v));
      return;
    case SFSDataType::BoolArray: {
      const auto& a = std::get<std::vector<bool>>(v);
      out.push_back(0x09);
      Count(out, a.size(), "BOOL_ARRAY");
      for (bool b : a) out.push_back(b ? 1 : 0);
      return;
    }
    case SFSDataType::ByteArray: {
      const auto& a = std::get<std::pmr::vector<std::uint8_t>>(v);
      if (a.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw CodecError("BYTE_ARRAY larger than 2 GiB");
      }
      out.push_back(0x0A);
      Big(out, static_cast<std::int32_t>(a.size()));
      Raw(out, a.data(), a.size());
      return;
    }
    case SFSDataType::ShortArray: {
      const auto& a = std::get<std::pmr::vector<std::int16_t>>(v);
      out.push_back(0x0B);
      Count(out, a.size(), "SHORT_ARRAY");
      for (auto x : a) Big(out, x);
      return;
    }
    case SFSDataType::IntArray: {
      const auto& a = std::get<std::pmr::vector<std::int32_t>>(v);
      out.push_back(0x0C);
      Count(out, a.size(), "INT_ARRAY");
      for (auto x : a) Big(out, x);
      return;
    }
    case SFSDataType::LongArray: {
      const auto& a = std::get<std::pmr::vector<std::int64_t>>(v);
      out.push_back(0x0D);
      Count(out, a.size(), "LONG_ARRAY");
      for (auto x : a) Big(out, x);
      return;
    }
    case SFSDataType::FloatArray: {
      const auto& a = std::get<std::pmr::vector<float>>(v);
      out.push_back(0x0E);
      Count(out, a.size(), "FLOAT_ARRAY");
      for (auto x : a) Big(out, std::bit_cast<std::uint32_t>(x));
      return;
    }
    case SFSDataType::DoubleArray: {
      const auto& a = std::get<std::pmr::vector<double>>(v);
      out.push_back(0x0F);
      Count(out, a.size(), "DOUBLE_ARRAY");
      for (auto x : a) Big(out, std::bit_cast<std::uint64_t>(x));
      return;
    }
    case SFSDataType::UtfStringArray: {
      const auto& a = std::get<std::vector<std::string>>(v);
      out.push_back(0x10);
      Count(out, a.size(), "UTF_STRING_ARRAY");
      for (const auto& s : a) ShortString(out, s);
      return;
    }
    case SFSDataType::SFSArray:
      EncodeArray(*std::get<SFSArrayPtr>(v), out, depth + 1);
      return;
    case SFSDataType::SFSObject:
      EncodeObject(*std::get<SFSObjectPtr>(v), out, depth + 1);
      return;
    case SFSDataType::Text: {
      const auto& s = std::get<std::pmr::string>(v);
      if (s.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw CodecError("TEXT larger than 2 GiB");
      }
      out.push_back(0x14);
      Big(out, static_cast<std::int32_t>(s.size()));
      Raw(out, s.data(), s.size());
      return;
    }
    case SFSDataType::Class:
      break;
  }
  throw CodecError("cannot encode type " + std::string(DataTypeName(w.Type())));
}

// Depth 64 still passes and 65 throws. A container that holds itself raises the depth on each
// round, so it ends here instead of exhausting the stack.
void CheckEncodeDepth(std::size_t depth) {
  if (depth > kMaxEncodeDepth) throw CodecError("nesting deeper than 64 levels (or a cycle)");
}

// ---- decoding ----

// Each thread keeps the first block of a small tree for its next message, so a stream of game
// messages decodes without touching the heap, and a few full-size blocks, so a large message does
// not give its memory back to the system only to fault it in again with the next one.
constexpr std::size_t kSpareSize = 2048;
// Blocks stay below the allocator's default threshold for mapping memory of its own.
constexpr std::size_t kBlockLimit = 64 * 1024;

class BlockCache {
 public:
  static constexpr std::size_t kFullBlocks = 8;

  static void* TakeFirst() noexcept { return std::exchange(slots_.first, nullptr); }
  static void GiveFirst(void* block) noexcept {
    if (slots_.first) {
      ::operator delete(block);
    } else {
      slots_.first = block;
    }
  }
  static void* TakeFull() noexcept { return slots_.count ? slots_.full[--slots_.count] : nullptr; }
  static void GiveFull(void* block) noexcept {
    if (slots_.count < kFullBlocks) {
      slots_.full[slots_.count++] = block;
    } else {
      ::operator delete(block);
    }
  }

 private:
  struct Slots {
    void* first = nullptr;
    void* full[kFullBlocks] = {};
    std::size_t count = 0;
    ~Slots() {
      ::operator delete(first);
      while (count) ::operator delete(full[--count]);
    }
  };
  static thread_local Slots slots_;
};

thread_local BlockCache::Slots BlockCache::slots_;

// The memory of one decoded tree: its objects, arrays, entry lists, key index, strings and byte
// and number arrays are carved from a few blocks that go together with the tree's last node, in
// place of an allocation each.
// Once the tree is built, a list that grows moves to the ordinary heap, so a tree handed to
// other threads never takes from its blocks concurrently.
class TreeArena final : public std::pmr::memory_resource {
 public:
  static TreeArena* Create(std::size_t inputSize) {
    // Small values take a few times their wire size, strings and arrays about their own: the first
    // block fits a game message, and is the thread's spare when it has one; a tree that needs more
    // adds blocks, each twice the last.
    const std::size_t first = std::clamp<std::size_t>(inputSize * 2 + 512, kSpareSize, kBlockLimit);
    void* memory = first == kSpareSize ? BlockCache::TakeFirst() : nullptr;
    if (!memory) memory = ::operator new(sizeof(TreeArena) + first);
    return new (memory) TreeArena(first);
  }

  // A node made while building is counted once the build ends; its release counts at once.
  void* AllocateNode(std::size_t size, std::size_t align) {
    ++made_;
    return Bump(size, align);
  }
  void ReleaseNode() noexcept { Drop(1); }
  // Nodes taken along by a node that still holds its own: when theirs and its are all the holds
  // left, nobody else can change the count, so it takes a plain write.
  void ReleaseTakenAlong(std::size_t count) noexcept {
    if (refs_.load(std::memory_order_acquire) == count + 1) {
      refs_.store(1, std::memory_order_relaxed);
    } else {
      refs_.fetch_sub(count, std::memory_order_acq_rel);
    }
  }
  // The decoder's hold ends; from here on lists grow on the heap.
  void FinishBuilding() noexcept {
    sealed_ = true;
    // No other thread has seen the tree yet, so the count takes a plain write.
    const std::size_t left = refs_.load(std::memory_order_relaxed) - (kBuilding - made_);
    refs_.store(left, std::memory_order_relaxed);
    if (left == 0) Free();
  }

  void* Bump(std::size_t size, std::size_t align) {
    std::uintptr_t at = (cursor_ + align - 1) & ~(align - 1);
    if (size > limit_ - at || at > limit_) {
      // A large value gets a block of its own, and the current block stays in use.
      if (size > kBlockLimit / 4) return Separate(size, align);
      Grow(size + align);
      at = (cursor_ + align - 1) & ~(align - 1);
    }
    cursor_ = at + size;
    return reinterpret_cast<void*>(at);
  }

 private:
  struct alignas(std::max_align_t) Block {
    Block* next;
    std::size_t size;
  };

  explicit TreeArena(std::size_t first)
      : cursor_(reinterpret_cast<std::uintptr_t>(this + 1)),
        limit_(cursor_ + first),
        firstBegin_(cursor_),
        firstEnd_(limit_),
        nextSize_(std::min(first * 2, kBlockLimit)) {}

  ~TreeArena() override {
    while (extra_) {
      Block* next = extra_->next;
      if (extra_->size == kBlockLimit) {
        BlockCache::GiveFull(extra_);
      } else {
        ::operator delete(static_cast<void*>(extra_));
      }
      extra_ = next;
    }
  }

  Block* AddBlock(std::size_t size) {
    void* memory = size == kBlockLimit ? BlockCache::TakeFull() : nullptr;
    auto* block = static_cast<Block*>(memory ? memory : ::operator new(sizeof(Block) + size));
    block->next = extra_;
    block->size = size;
    extra_ = block;
    return block;
  }

  void Grow(std::size_t atLeast) {
    const std::size_t size = std::max(nextSize_, atLeast);
    Block* block = AddBlock(size);
    cursor_ = reinterpret_cast<std::uintptr_t>(block + 1);
    limit_ = cursor_ + size;
    nextSize_ = std::min(size * 2, kBlockLimit);
  }

  void* Separate(std::size_t size, std::size_t align) {
    Block* block = AddBlock(size + align);
    const auto begin = reinterpret_cast<std::uintptr_t>(block + 1);
    return reinterpret_cast<void*>((begin + align - 1) & ~(align - 1));
  }

  bool Owns(const void* p) const noexcept {
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    if (at >= firstBegin_ && at < firstEnd_) return true;
    for (const Block* b = extra_; b; b = b->next) {
      const auto begin = reinterpret_cast<std::uintptr_t>(b + 1);
      if (at >= begin && at < begin + b->size) return true;
    }
    return false;
  }

  void* do_allocate(std::size_t size, std::size_t align) override {
    if (!sealed_) return Bump(size, align);
    return ::operator new(size);
  }
  void do_deallocate(void* p, std::size_t, std::size_t) override {
    if (!Owns(p)) ::operator delete(p);
  }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  // While building the count stands high, so nodes dropped by a failed decode cannot reach 0.
  static constexpr std::size_t kBuilding = std::size_t{1} << 40;

  // Holding every hold left, nobody else can change the count, so the last release needs no
  // atomic write.
  void Drop(std::size_t count) noexcept {
    if (refs_.load(std::memory_order_acquire) == count || refs_.fetch_sub(count, std::memory_order_acq_rel) == count) {
      Free();
    }
  }

  void Free() noexcept {
    const bool spare = firstEnd_ - firstBegin_ == kSpareSize;
    this->~TreeArena();
    if (spare) {
      BlockCache::GiveFirst(this);
    } else {
      ::operator delete(static_cast<void*>(this));
    }
  }

  std::atomic<std::size_t> refs_{kBuilding};
  std::size_t made_ = 0;
  bool sealed_ = false;
  std::uintptr_t cursor_;
  std::uintptr_t limit_;
  std::uintptr_t firstBegin_;
  std::uintptr_t firstEnd_;
  std::size_t nextSize_;
  Block* extra_ = nullptr;
};

// Puts a node and its shared_ptr count in the tree's blocks. Each node holds the blocks from
// its allocation to its deallocation (the last thing its control block does), so a nested
// object kept after its root is dropped stays valid.
struct Teardown {
  TreeArena* arena = nullptr;
  std::size_t released = 0;
};
thread_local Teardown teardown;

template <class T>
struct NodeAllocator {
  using value_type = T;
  TreeArena* arena;

  explicit NodeAllocator(TreeArena* a) noexcept : arena(a) {}
  template <class U>
  NodeAllocator(const NodeAllocator<U>& other) noexcept : arena(other.arena) {}

  T* allocate(std::size_t n) { return static_cast<T*>(arena->AllocateNode(n * sizeof(T), alignof(T))); }
  void deallocate(T*, std::size_t) noexcept {
    if (teardown.arena == arena) {
      ++teardown.released;
    } else {
      arena->ReleaseNode();
    }
  }
  // The nodes of the same tree that a node takes with it give their holds back together, after it,
  // in place of an atomic operation each.
  template <class U>
  void destroy(U* node) noexcept {
    if (teardown.arena == arena) {
      node->~U();
      return;
    }
    const Teardown outer = std::exchange(teardown, Teardown{arena, 0});
    node->~U();
    const std::size_t released = std::exchange(teardown, outer).released;
    if (released != 0) arena->ReleaseTakenAlong(released);
  }
  template <class U>
  bool operator==(const NodeAllocator<U>& other) const noexcept {
    return arena == other.arena;
  }
};

// The decoder's own hold on the blocks while it builds.
class ArenaHold {
 public:
  explicit ArenaHold(std::size_t inputSize) : arena_(TreeArena::Create(inputSize)) {}
  ArenaHold(const ArenaHold&) = delete;
  ArenaHold& operator=(const ArenaHold&) = delete;
  ~ArenaHold() { arena_->FinishBuilding(); }
  TreeArena& operator*() const { return *arena_; }
  TreeArena* operator->() const { return arena_; }

 private:
  TreeArena* arena_;
};

template <class T>
T Load(const std::uint8_t* p) {
  using U = std::make_unsigned_t<T>;
  U bits;
  std::memcpy(&bits, p, sizeof(U));
  if constexpr (std::endian::native == std::endian::little) {
    if constexpr (sizeof(U) == 2) bits = static_cast<U>(__builtin_bswap16(bits));
    if constexpr (sizeof(U) == 4) bits = __builtin_bswap32(bits);
    if constexpr (sizeof(U) == 8) bits = __builtin_bswap64(bits);
  }
  return static_cast<T>(bits);
}

// Objects of a few keys are scanned for a repeated key; larger ones keep an open-addressing
// index of their entries.
class KeyIndex {
 public:
  static constexpr std::size_t kScanUpTo = 16;

  KeyIndex(TreeArena& arena, std::size_t count) {
    if (count <= kScanUpTo) return;
    const std::size_t size = std::bit_ceil(count * 2);
    slots_ = static_cast<std::uint32_t*>(arena.Bump(size * sizeof(std::uint32_t), alignof(std::uint32_t)));
    std::memset(slots_, 0, size * sizeof(std::uint32_t));
    mask_ = size - 1;
  }

  // True when `key` is among `entries`; otherwise it is indexed as the entry appended next.
  bool Seen(std::string_view key, const SFSObject::EntryList& entries) {
    if (!slots_) {
      for (const auto& entry : entries) {
        if (Same(entry.first, key)) return true;
      }
      return false;
    }
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : key) hash = (hash ^ static_cast<std::uint8_t>(c)) * 1099511628211ull;
    for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
      const std::uint32_t slot = slots_[at];
      if (slot == 0) {
        slots_[at] = static_cast<std::uint32_t>(entries.size() + 1);
        return false;
      }
      if (Same(entries[slot - 1].first, key)) return true;
    }
  }

 private:
  // Keys are short: a byte loop beats a call to memcmp.
  static bool Same(const std::string& a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < b.size(); ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }

  std::uint32_t* slots_ = nullptr;
  std::size_t mask_ = 0;
};

class Reader {
 public:
  Reader(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, TreeArena& arena)
      : bytes_(bytes), limits_(limits), arena_(arena) {}

  // Cannot wrap around, because Take refuses to move the position past the end.
  std::size_t Remaining() const { return bytes_.size() - pos_; }
  std::size_t Offset() const { return pos_; }

  [[noreturn]] void Fail(const std::string& what) const {
    throw CodecError(what + " at offset " + std::to_string(pos_));
  }

  [[noreturn]] void Truncated(std::size_t n, const char* what) const {
    Fail(std::string("truncated ") + what + ": needs " + std::to_string(n) + " bytes, " +
         std::to_string(Remaining()) + " left");
  }

  const std::uint8_t* Take(std::size_t n, const char* what) {
    if (n > Remaining()) Truncated(n, what);
    const auto* p = bytes_.data() + pos_;
    pos_ += n;
    return p;
  }

  template <class T>
  T Big(const char* what) {
    return Load<T>(Take(sizeof(T), what));
  }

  // A signed 16-bit count, checked against what could possibly follow.
  std::size_t Count(const char* what, std::size_t minItemSize) {
    const auto count = Big<std::int16_t>(what);
    if (count < 0) Fail(std::string("negative ") + what + " count " + std::to_string(count));
    // Keeps a short message from causing a large reserve: an INT_ARRAY claiming 1000 items needs
    // 4000 bytes and fails at once if only 10 are left. The product stays small, as the count is
    // at most 32767 and the callers' item sizes at most 8.
    if (static_cast<std::size_t>(count) * minItemSize > Remaining()) {
      Fail(std::string(what) + " count " + std::to_string(count) + " beyond the data");
    }
    return static_cast<std::size_t>(count);
  }

  // A signed 32-bit length, checked against the bytes left before anything is allocated.
  std::size_t Length32(const char* what) {
    const auto size = Big<std::int32_t>(what);
    if (size < 0) Fail(std::string("negative ") + what + " length");
    if (static_cast<std::size_t>(size) > Remaining()) {
      Fail(std::string(what) + " length " + std::to_string(size) + " beyond the data (" +
           std::to_string(Remaining()) + " bytes left)");
    }
    return static_cast<std::size_t>(size);
  }

  std::string_view ShortString(const char* what) {
    const auto size = Big<std::int16_t>(what);
    if (size < 0) Fail(std::string("negative ") + what + " length");
    const auto* p = Take(static_cast<std::size_t>(size), what);
    return {reinterpret_cast<const char*>(p), static_cast<std::size_t>(size)};
  }

  // Fixed-size numbers: the count was checked against the bytes left, so the items are there.
  template <class T, class Bits = T>
  void Numbers(SFSDataWrapper& out, SFSDataType type, const char* what) {
    const std::size_t count = Count(what, sizeof(T));
    const auto* p = Take(count * sizeof(T), what);
    auto& items = ObjectAccess::Make<std::pmr::vector<T>>(out, type, count, &arena_);
    for (std::size_t i = 0; i < count; ++i) items[i] = std::bit_cast<T>(Load<Bits>(p + i * sizeof(T)));
  }

  SFSObjectPtr Object(std::size_t depth);
  SFSArrayPtr ArrayOfValues(std::size_t depth);
  void Value(std::size_t depth, SFSDataWrapper& out);

  // Called before a container's count is read, so the recursion is bounded by the limit and not by
  // the input.
  void EnterContainer(std::size_t depth) {
    if (depth > limits_.maxDepth) Fail("nesting deeper than " + std::to_string(limits_.maxDepth) + " levels");
  }

 private:
  std::span<const std::uint8_t> bytes_;
  const DecodeLimits& limits_;
  TreeArena& arena_;
  std::size_t pos_ = 0;
};

SFSObjectPtr Reader::Object(std::size_t depth) {
  EnterContainer(depth);
  // Type byte already consumed by the caller.
  const std::size_t count = Count("SFS_OBJECT", 3);  // key length (2) + type (1)
  auto object = std::allocate_shared<SFSObject>(NodeAllocator<SFSObject>(&arena_),
                                                static_cast<std::pmr::memory_resource*>(&arena_));
  auto& entries = ObjectAccess::Entries(*object);
  entries.reserve(count);
  KeyIndex index(arena_, count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto keySize = Big<std::int16_t>("key length");
    if (keySize < 0 || static_cast<std::size_t>(keySize) > kMaxKey) {
      Fail("key length " + std::to_string(keySize) + " outside 0..255");
    }
    const auto* p = Take(static_cast<std::size_t>(keySize), "key");
    const std::string_view key(reinterpret_cast<const char*>(p), static_cast<std::size_t>(keySize));
    if (index.Seen(key, entries)) Fail("duplicate key \"" + std::string(key) + "\"");
    auto& entry = entries.emplace_back(std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple());
    Value(depth, entry.second);
  }
  return object;
}

SFSArrayPtr Reader::ArrayOfValues(std::size_t depth) {
  EnterContainer(depth);
  const std::size_t count = Count("SFS_ARRAY", 1);
  auto array = std::allocate_shared<SFSArray>(NodeAllocator<SFSArray>(&arena_),
                                              static_cast<std::pmr::memory_resource*>(&arena_));
  auto& items = ObjectAccess::Items(*array);
  items.reserve(count);
  for (std::size_t i = 0; i < count; ++i) Value(depth, items.emplace_back());
  return array;
}

void Reader::Value(std::size_t depth, SFSDataWrapper& out) {
  const std::uint8_t code = *Take(1, "type code");
  const auto type = static_cast<SFSDataType>(code);
  switch (type) {
    case SFSDataType::Null:
      return;  // a new wrapper is NULL
    case SFSDataType::Bool: {
      const std::uint8_t b = *Take(1, "BOOL");
      if (b > 1) Fail("BOOL value " + std::to_string(b));
      ObjectAccess::Make<bool>(out, type, b == 1);
      return;
    }
    case SFSDataType::Byte:
      ObjectAccess::Make<std::uint8_t>(out, type, *Take(1, "BYTE"));
      return;
    case SFSDataType::Short:
      ObjectAccess::Make<std::int16_t>(out, type, Big<std::int16_t>("SHORT"));
      return;
    case SFSDataType::Int:
      ObjectAccess::Make<std::int32_t>(out, type, Big<std::int32_t>("INT"));
      return;
    case SFSDataType::Long:
      ObjectAccess::Make<std::int64_t>(out, type, Big<std::int64_t>("LONG"));
      return;
    case SFSDataType::Float:
      ObjectAccess::Make<float>(out, type, std::bit_cast<float>(Big<std::uint32_t>("FLOAT")));
      return;
    case SFSDataType::Double:
      ObjectAccess::Make<double>(out, type, std::bit_cast<double>(Big<std::uint64_t>("DOUBLE")));
      return;
    case SFSDataType::UtfString: {
      const auto text = ShortString("UTF_STRING");
      ObjectAccess::Make<std::pmr::string>(out, type, text, &arena_);
      return;
    }
    case SFSDataType::BoolArray: {
      const std::size_t count = Count("BOOL_ARRAY", 1);
      auto& items = ObjectAccess::Make<std::vector<bool>>(out, type, count);
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = *Take(1, "BOOL_ARRAY");
        if (b > 1) Fail("BOOL_ARRAY value " + std::to_string(b));
        items[i] = b == 1;
      }
      return;
    }
    case SFSDataType::ByteArray: {
      const std::size_t size = Length32("BYTE_ARRAY");
      const auto* p = Take(size, "BYTE_ARRAY");
      ObjectAccess::Make<std::pmr::vector<std::uint8_t>>(out, type, p, p + size, &arena_);
      return;
    }
    case SFSDataType::ShortArray:
      Numbers<std::int16_t>(out, type, "SHORT_ARRAY");
      return;
    case SFSDataType::IntArray:
      Numbers<std::int32_t>(out, type, "INT_ARRAY");
      return;
    case SFSDataType::LongArray:
      Numbers<std::int64_t>(out, type, "LONG_ARRAY");
      return;
    case SFSDataType::FloatArray:
      Numbers<float, std::uint32_t>(out, type, "FLOAT_ARRAY");
      return;
    case SFSDataType::DoubleArray:
      Numbers<double, std::uint64_t>(out, type, "DOUBLE_ARRAY");
      return;
    case SFSDataType::UtfStringArray: {
      const std::size_t count = Count("UTF_STRING_ARRAY", 2);
      auto& items = ObjectAccess::Make<std::vector<std::string>>(out, type);
      items.reserve(count);
      for (std::size_t i = 0; i < count; ++i) items.emplace_back(ShortString("UTF_STRING_ARRAY item"));
      return;
    }
    case SFSDataType::SFSArray: {
      auto array = ArrayOfValues(depth + 1);
      ObjectAccess::Make<SFSArrayPtr>(out, type, std::move(array));
      return;
    }
    case SFSDataType::SFSObject: {
      auto object = Object(depth + 1);
      ObjectAccess::Make<SFSObjectPtr>(out, type, std::move(object));
      return;
    }
    case SFSDataType::Text: {
      const std::size_t size = Length32("TEXT");
      const auto* p = Take(size, "TEXT");
      ObjectAccess::Make<std::pmr::string>(out, type, reinterpret_cast<const char*>(p), size, &arena_);
      return;
    }
    case SFSDataType::Class:
      break;
  }
  pos_ -= 1;
  Fail("unknown type code 0x" + [&] {
    static const char* digits = "0123456789abcdef";
    return std::string{digits[code >> 4], digits[code & 15]};
  }());
}

// Must be the first read, as the message gives offset 0. It consumes the type byte, which Object
// and ArrayOfValues expect to be gone already. Empty input fails in Take as truncated.
void ExpectRoot(Reader& reader, std::uint8_t code, const char* what) {
  const std::uint8_t first = *reader.Take(1, what);
  if (first != code) {
    throw CodecError(std::string("expected ") + what + " (type 0x" + (code == 0x12 ? "12" : "11") +
                     ") at offset 0, found type " + std::to_string(first));
  }
}

// A root container that ends early is an error, so two messages in one buffer are rejected and not
// silently cut to the first.
void ExpectEnd(const Reader& reader) {
  if (reader.Remaining() != 0) {
    reader.Fail(std::to_string(reader.Remaining()) + " trailing bytes after the root container");
  }
}

}  // namespace

// An object whose key "a" holds BOOL true becomes 12, 00 01 for the count, 00 01 61 for the key,
// then 01 01 for the value. Entries go out in stored order, so equal objects give equal bytes.
void EncodeObject(const SFSObject& object, std::vector<std::uint8_t>& out, std::size_t depth) {
  CheckEncodeDepth(depth);
  out.push_back(0x12);
  Count(out, object.Size(), "SFS_OBJECT");
  for (const auto& [key, value] : object.Entries()) {
    Big(out, static_cast<std::uint16_t>(key.size()));
    Raw(out, key.data(), key.size());
    EncodeValue(value, out, depth);
  }
}

// Like an object but without keys: an array holding one NULL is 11 00 01 00.
void EncodeArray(const SFSArray& array, std::vector<std::uint8_t>& out, std::size_t depth) {
  CheckEncodeDepth(depth);
  out.push_back(0x11);
  Count(out, array.Size(), "SFS_ARRAY");
  for (const auto& value : array.Items()) EncodeValue(value, out, depth);
}

SFSObjectPtr DecodeRootObject(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
  ArenaHold arena(bytes.size());
  Reader reader(bytes, limits, *arena);
  ExpectRoot(reader, 0x12, "SFS_OBJECT");
  auto object = reader.Object(0);
  ExpectEnd(reader);
  return object;
}

SFSArrayPtr DecodeRootArray(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
  ArenaHold arena(bytes.size());
  Reader reader(bytes, limits, *arena);
  ExpectRoot(reader, 0x11, "SFS_ARRAY");
  auto array = reader.ArrayOfValues(0);
  ExpectEnd(reader);
  return array;
}

}  // namespace velmora::sfs2x::detail
