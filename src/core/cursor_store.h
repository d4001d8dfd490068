#pragma once

// The blocks a cursor's column store keeps its cells in. A column grows by
// blocks that never move, so appending copies nothing already held and a load
// touches each byte once; a small column takes a small block.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace core::cursor_store {

// Values of one kind by row: blocks of 16, 32 ... 8192 values, then of 8192.
template <class T>
class blocks {
public:
    void push_back(T v)
    {
        if (left_ == 0)
            grow();
        *next_++ = v;
        --left_;
        ++size_;
    }
    T operator[](std::size_t i) const { return *at(i); }
    T back() const { return *at(size_ - 1); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    static constexpr int first_shift = 4, last_shift = 13;
    static constexpr std::size_t growing_blocks = last_shift - first_shift + 1;
    static constexpr std::size_t first_span = (std::size_t(1) << first_shift) * ((std::size_t(1) << growing_blocks) - 1);

    const T *at(std::size_t i) const
    {
        if (i < first_span) {
            const std::size_t j = i + (std::size_t(1) << first_shift);
            const int high = std::bit_width(j) - 1;
            return blocks_[static_cast<std::size_t>(high - first_shift)].get() + (j - (std::size_t(1) << high));
        }
        const std::size_t q = i - first_span;
        return blocks_[growing_blocks + (q >> last_shift)].get() + (q & ((std::size_t(1) << last_shift) - 1));
    }
    void grow()
    {
        const std::size_t k = blocks_.size();
        const std::size_t n = k < growing_blocks ? std::size_t(1) << (first_shift + k) : std::size_t(1) << last_shift;
        blocks_.push_back(std::make_unique_for_overwrite<T[]>(n));
        next_ = blocks_.back().get();
        left_ = n;
    }

    std::vector<std::unique_ptr<T[]>> blocks_;
    T *next_ = nullptr;
    std::size_t left_ = 0;
    std::size_t size_ = 0;
};

// The texts of one column, one after another: each text lies whole in one
// block (256 bytes doubling to 64 KiB; a longer text gets a block of its own).
// A text is found by its start among all the bytes held.
class text_blocks {
public:
    // Appends the bytes and `pad` blanks.
    void append(const char *p, std::size_t n, std::size_t pad)
    {
        const std::size_t need = n + pad;
        if (need == 0)
            return;
        if (need > left_)
            grow(need);
        std::memcpy(next_, p, n);
        std::memset(next_ + n, ' ', pad);
        next_ += need;
        left_ -= need;
        total_ += need;
    }
    // All the bytes held.
    std::uint64_t size() const { return total_; }
    // The bytes of a text that starts at `begin` and is not empty.
    const char *at(std::uint64_t begin) const
    {
        const auto it = std::upper_bound(starts_.begin(), starts_.end(), begin);
        const auto k = static_cast<std::size_t>(it - starts_.begin() - 1);
        return chunks_[k].get() + (begin - starts_[k]);
    }

private:
    static constexpr std::size_t first_block = 256, last_block = 64 * 1024;
    void grow(std::size_t need)
    {
        const std::size_t k = chunks_.size();
        std::size_t n = k < 8 ? first_block << k : last_block;
        n = std::max(n, need);
        chunks_.push_back(std::make_unique_for_overwrite<char[]>(n));
        starts_.push_back(total_);
        next_ = chunks_.back().get();
        left_ = n;
    }

    std::vector<std::unique_ptr<char[]>> chunks_;
    std::vector<std::uint64_t> starts_;  // where each block's first text starts among all the bytes
    char *next_ = nullptr;
    std::size_t left_ = 0;
    std::uint64_t total_ = 0;
};

// Which rows of a column are null: a bit per row, held only once a null comes.
class null_bits {
public:
    void set(std::size_t row)
    {
        const std::size_t w = row >> 6;
        if (w >= bits_.size())
            bits_.resize(std::max(w + 1, bits_.size() * 2), 0);
        bits_[w] |= std::uint64_t(1) << (row & 63);
    }
    bool test(std::size_t row) const
    {
        const std::size_t w = row >> 6;
        return w < bits_.size() && ((bits_[w] >> (row & 63)) & 1);
    }

private:
    std::vector<std::uint64_t> bits_;
};

} // namespace core::cursor_store
