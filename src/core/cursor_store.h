#pragma once

// The blocks a cursor's column store keeps its cells in. A column grows by
// blocks that never move, so appending copies nothing already held and a load
// touches each byte once; a small column takes a small block, and the
// full-size blocks of a store that goes serve the next load.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace core::cursor_store {

// Full-size blocks (32 and 64 KiB) that a store let go, kept on this thread
// for the next load: a list loaded again takes them back instead of fresh
// pages from the system. At most 16 MiB of each size is kept.
class spare {
public:
    static void *take(std::size_t bytes)
    {
        std::vector<void *> *list = of(bytes);
        if (!list || list->empty())
            return ::operator new(bytes);
        void *p = list->back();
        list->pop_back();
        return p;
    }
    static void give(void *p, std::size_t bytes)
    {
        std::vector<void *> *list = of(bytes);
        if (list && list->size() * bytes < kept_bytes) {
            list->push_back(p);
            return;
        }
        ::operator delete(p);
    }
    // Gives every kept block back to the system.
    static void release()
    {
        for (std::vector<void *> *list : {of(small), of(large)}) {
            if (!list)
                continue;
            for (void *p : *list)
                ::operator delete(p);
            list->clear();
        }
    }

private:
    static constexpr std::size_t small = 32 * 1024, large = 64 * 1024, kept_bytes = 16 * 1024 * 1024;
    // A store that goes after its thread's lists went (a static at exit) frees its blocks at once.
    static bool &torn_down()
    {
        thread_local bool gone = false;
        return gone;
    }
    struct lists {
        std::vector<void *> small, large;
        ~lists()
        {
            torn_down() = true;
            for (void *p : small)
                ::operator delete(p);
            for (void *p : large)
                ::operator delete(p);
        }
    };
    static std::vector<void *> *of(std::size_t bytes)
    {
        if ((bytes != small && bytes != large) || torn_down())
            return nullptr;
        thread_local lists l;
        return bytes == small ? &l.small : &l.large;
    }
};

// Values of one kind by row: blocks of 16, 32 ... 8192 values, then of 8192.
template <class T>
class blocks {
public:
    blocks() = default;
    blocks(blocks &&o) noexcept { take_from(o); }
    blocks &operator=(blocks &&o) noexcept
    {
        if (this != &o) {
            free_all();
            take_from(o);
        }
        return *this;
    }
    blocks(const blocks &) = delete;
    blocks &operator=(const blocks &) = delete;
    ~blocks() { free_all(); }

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
            return blocks_[static_cast<std::size_t>(high - first_shift)] + (j - (std::size_t(1) << high));
        }
        const std::size_t q = i - first_span;
        return blocks_[growing_blocks + (q >> last_shift)] + (q & ((std::size_t(1) << last_shift) - 1));
    }
    static std::size_t length(std::size_t k)
    {
        return k < growing_blocks ? std::size_t(1) << (first_shift + k) : std::size_t(1) << last_shift;
    }
    void grow()
    {
        const std::size_t n = length(blocks_.size());
        T *p = static_cast<T *>(spare::take(n * sizeof(T)));
        try {
            blocks_.push_back(p);
        } catch (...) {
            spare::give(p, n * sizeof(T));
            throw;
        }
        next_ = p;
        left_ = n;
    }
    void free_all()
    {
        for (std::size_t k = 0; k < blocks_.size(); ++k)
            spare::give(blocks_[k], length(k) * sizeof(T));
        blocks_.clear();
        next_ = nullptr;
        left_ = size_ = 0;
    }
    void take_from(blocks &o)
    {
        blocks_ = std::move(o.blocks_);
        next_ = o.next_;
        left_ = o.left_;
        size_ = o.size_;
        o.blocks_.clear();
        o.next_ = nullptr;
        o.left_ = o.size_ = 0;
    }

    std::vector<T *> blocks_;
    T *next_ = nullptr;
    std::size_t left_ = 0;
    std::size_t size_ = 0;
};

// The texts of one column, one after another: each text lies whole in one
// block (256 bytes doubling to 64 KiB; a longer text gets a block of its own).
// A text is found by its start among all the bytes held.
class text_blocks {
public:
    text_blocks() = default;
    text_blocks(text_blocks &&o) noexcept { take_from(o); }
    text_blocks &operator=(text_blocks &&o) noexcept
    {
        if (this != &o) {
            free_all();
            take_from(o);
        }
        return *this;
    }
    text_blocks(const text_blocks &) = delete;
    text_blocks &operator=(const text_blocks &) = delete;
    ~text_blocks() { free_all(); }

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
        return chunks_[k].p + (begin - starts_[k]);
    }

private:
    static constexpr std::size_t first_block = 256, last_block = 64 * 1024;
    void grow(std::size_t need)
    {
        const std::size_t k = chunks_.size();
        std::size_t n = k < 8 ? first_block << k : last_block;
        n = std::max(n, need);
        char *p = static_cast<char *>(spare::take(n));
        try {
            starts_.reserve(k + 1 > starts_.capacity() ? 2 * (k + 1) : starts_.capacity());
            chunks_.push_back({p, n});
        } catch (...) {
            spare::give(p, n);
            throw;
        }
        starts_.push_back(total_);
        next_ = p;
        left_ = n;
    }
    void free_all()
    {
        for (const chunk &c : chunks_)
            spare::give(c.p, c.bytes);
        chunks_.clear();
        starts_.clear();
        next_ = nullptr;
        left_ = 0;
        total_ = 0;
    }
    void take_from(text_blocks &o)
    {
        chunks_ = std::move(o.chunks_);
        starts_ = std::move(o.starts_);
        next_ = o.next_;
        left_ = o.left_;
        total_ = o.total_;
        o.chunks_.clear();
        o.starts_.clear();
        o.next_ = nullptr;
        o.left_ = 0;
        o.total_ = 0;
    }

    struct chunk {
        char *p;
        std::size_t bytes;
    };
    std::vector<chunk> chunks_;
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
