#pragma once
// A fixed ring for exactly one producer thread and one consumer thread, without locks.
// Empty when both indices are equal, so it holds capacity - 1 items. Slots are allocated once
// and reused: the producer fills a slot in place before it publishes the advanced write index
// (release); the consumer reads that index (acquire) before it touches the slot and publishes
// the advanced read index (release) only after it has finished with the slot.

#include <atomic>
#include <cstddef>
#include <vector>

template <typename T>
class SpscRing {
public:
    explicit SpscRing(std::size_t slots = 2) : slots_(slots < 2 ? 2 : slots) {}

    // Only while neither thread uses the ring.
    void resize(std::size_t slots) {
        slots_ = std::vector<T>(slots < 2 ? 2 : slots);
        read_.store(0, std::memory_order_relaxed);
        write_.store(0, std::memory_order_relaxed);
    }
    std::size_t capacity() const { return slots_.size() - 1; }
    // Only while neither thread uses the ring: prepares every slot (buffers reserved up front).
    template <typename F>
    void forEach(F&& f) {
        for (T& slot : slots_) f(slot);
    }

    // Producer: the slot to fill, or nullptr when full; publish() hands it over.
    T* claim() {
        const std::size_t w = write_.load(std::memory_order_relaxed);
        if (next(w) == read_.load(std::memory_order_acquire)) return nullptr;
        return &slots_[w];
    }
    void publish() {
        const std::size_t w = write_.load(std::memory_order_relaxed);
        write_.store(next(w), std::memory_order_release);
    }

    // Consumer: the oldest slot, or nullptr when empty; release() gives it back.
    T* front() {
        const std::size_t r = read_.load(std::memory_order_relaxed);
        if (r == write_.load(std::memory_order_acquire)) return nullptr;
        return &slots_[r];
    }
    void release() {
        const std::size_t r = read_.load(std::memory_order_relaxed);
        read_.store(next(r), std::memory_order_release);
    }
    // Consumer: drop everything published so far, emptying the slots so that what they held goes
    // now (a slot type with clear() keeps its buffers).
    void discard() {
        const std::size_t w = write_.load(std::memory_order_acquire);
        for (std::size_t r = read_.load(std::memory_order_relaxed); r != w; r = next(r)) {
            if constexpr (requires(T& t) { t.clear(); }) slots_[r].clear();
            else slots_[r] = T{};
        }
        read_.store(w, std::memory_order_release);
    }

    // Either side: true when nothing is waiting (a snapshot).
    bool empty() const {
        return read_.load(std::memory_order_acquire) == write_.load(std::memory_order_acquire);
    }
    std::size_t readIndex() const { return read_.load(std::memory_order_acquire); }
    std::size_t writeIndex() const { return write_.load(std::memory_order_acquire); }

private:
    std::size_t next(std::size_t i) const { return i + 1 == slots_.size() ? 0 : i + 1; }

    std::vector<T> slots_;
    alignas(64) std::atomic<std::size_t> read_{0};
    alignas(64) std::atomic<std::size_t> write_{0};
};
