/*
 * A small byte vector for cards that stores up to 22 inside the object and moves to the heap
 * beyond that. Whether heap_ is set decides where the cards are, and the accessors reach them
 * through data(). Copies go through assign, moves through take and growth through reserve. Indexes
 * are not checked, and any growth makes earlier pointers and iterators invalid.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

// The cards of one group of a hand, kept in place: a hand holds at most 20 cards, so a record
// carrying one (a bash, a draw, a return to the table) is read without an allocation for each
// group. A longer group, which only a malformed record carries, goes to the heap.
class CardGroup {
public:
    using value_type = uint8_t;
    using size_type = std::size_t;
    using iterator = uint8_t*;
    using const_iterator = const uint8_t*;
    static constexpr std::size_t kInPlace = 22;

    CardGroup() = default;
    CardGroup(std::initializer_list<uint8_t> cards) { assign(cards.begin(), cards.size()); }
    CardGroup(std::span<const uint8_t> cards) { assign(cards.data(), cards.size()); }
    CardGroup(const std::vector<uint8_t>& cards) { assign(cards.data(), cards.size()); }
    CardGroup(const CardGroup& other) { assign(other.data(), other.size()); }
    CardGroup(CardGroup&& other) noexcept { take(other); }
    CardGroup& operator=(const CardGroup& other) {
        // Without this test assign would memcpy a block onto itself, which is undefined.
        if (this != &other) assign(other.data(), other.size());
        return *this;
    }
    CardGroup& operator=(CardGroup&& other) noexcept {
        // Taking from itself would end by setting the size to 0 and lose the cards.
        if (this != &other) take(other);
        return *this;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const uint8_t* data() const { return heap_ ? heap_.get() : inPlace_; }
    uint8_t* data() { return heap_ ? heap_.get() : inPlace_; }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + size_; }
    uint8_t* begin() { return data(); }
    uint8_t* end() { return data() + size_; }
    uint8_t operator[](std::size_t i) const { return data()[i]; }
    uint8_t& operator[](std::size_t i) { return data()[i]; }
    uint8_t front() const { return data()[0]; }
    // Needs a non-empty group: at size 0 the index wraps around.
    uint8_t back() const { return data()[size_ - 1]; }

    // Keeps the heap block and its capacity for reuse.
    void clear() { size_ = 0; }
    void push_back(uint8_t card) {
        reserve(size_ + 1);
        data()[size_++] = card;
    }
    uint8_t* insert(const uint8_t* at, std::initializer_list<uint8_t> cards) {
        // The offset is taken before reserve, which may move the cards and leave at dangling.
        // Inserting 3, 4 at index 2 of 1, 2, 5 shifts the 5 to index 4 and returns a pointer to
        // the 3.
        const std::size_t offset = static_cast<std::size_t>(at - data());
        reserve(size_ + cards.size());
        uint8_t* p = data() + offset;
        std::memmove(p + cards.size(), p, size_ - offset);
        std::copy(cards.begin(), cards.end(), p);
        size_ += cards.size();
        return p;
    }

    operator std::vector<uint8_t>() const { return {begin(), end()}; }

    friend bool operator==(const CardGroup& a, const CardGroup& b) {
        // The four-iterator form also compares lengths; where the cards are stored plays no part.
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const CardGroup& a, const std::vector<uint8_t>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    void reserve(std::size_t count) {
        if (count <= capacity_) return;
        // At least doubles, so the 23rd push_back moves to a capacity of 44.
        const std::size_t capacity = std::max(count, capacity_ * 2);
        auto bigger = std::make_unique<uint8_t[]>(capacity);
        if (size_) std::memcpy(bigger.get(), data(), size_);
        // Frees any earlier heap block, so the cards must have been copied out by now.
        heap_ = std::move(bigger);
        capacity_ = capacity;
    }
    void assign(const uint8_t* cards, std::size_t count) {
        // Emptied first so that reserve does not copy cards about to be overwritten. The source
        // must not lie inside this group, since reserve can free it.
        size_ = 0;
        reserve(count);
        if (count) std::memcpy(data(), cards, count);
        size_ = count;
    }
    void take(CardGroup& other) {
        if (other.heap_) {
            heap_ = std::move(other.heap_);
            capacity_ = other.capacity_;
            size_ = other.size_;
        } else {
            heap_.reset();
            capacity_ = kInPlace;
            size_ = other.size_;
            // Cards held in place cannot change owner, so they are copied; neither branch
            // allocates, as noexcept requires.
            if (size_) std::memcpy(inPlace_, other.inPlace_, size_);
        }
        // The source no longer has a heap block, so its capacity must return to the in-place size
        // or later writes would overrun the buffer.
        other.capacity_ = kInPlace;
        other.size_ = 0;
    }

    std::unique_ptr<uint8_t[]> heap_;
    std::size_t size_ = 0;
    std::size_t capacity_ = kInPlace;
    uint8_t inPlace_[kInPlace] = {};
};
