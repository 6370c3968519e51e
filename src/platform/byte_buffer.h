#pragma once
// A growable byte buffer that keeps its memory between uses and does not
// zero-fill when it grows: the extraction job reads thousands of files into one.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

namespace tamblet {

class ByteBuffer {
public:
    std::uint8_t* data() { return bytes_.get(); }
    const std::uint8_t* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::span<const std::uint8_t> view() const { return {bytes_.get(), size_}; }

    // Sets the size; content up to the old size is kept. Throws std::bad_alloc.
    void resize(std::size_t newSize) {
        reserve(newSize);
        size_ = newSize;
    }

    // Makes room for at least wanted bytes, keeping the content.
    void reserve(std::size_t wanted) {
        if (wanted <= capacity_) return;
        std::size_t grown = capacity_ + capacity_ / 2;
        if (grown < wanted) grown = wanted;
        auto bigger = std::make_unique_for_overwrite<std::uint8_t[]>(grown);
        if (size_ != 0) std::memcpy(bigger.get(), bytes_.get(), size_);
        bytes_ = std::move(bigger);
        capacity_ = grown;
    }

    std::size_t capacity() const { return capacity_; }
    void clear() { size_ = 0; }

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace tamblet
