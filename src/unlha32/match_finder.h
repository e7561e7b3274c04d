#pragma once
// The sliding window over the input and its hash chains. The window holds the last
// dictionary's worth of bytes plus a read-ahead chunk, so memory is bounded whatever the
// input size; positions are indices into the window and move when it slides.

#include "lzh_encoder.h"
#include "lzh_method.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace unlha {

struct Match {
    int length = 0; // 0 when nothing of at least kMinMatch was found
    uint32_t distance = 0;
};

class MatchFinder {
public:
    // Allocates the window and the chains (throws std::bad_alloc).
    explicit MatchFinder(const MethodParams &params);

    enum class FillStatus { Ok, ReadFailed };

    // Forgets the input, keeping the allocations, for another stream.
    void restart();

    // Makes at least `ahead` bytes (at most readAhead()) available from `pos` on, unless
    // the input ends first; reads in chunks and slides the window when it is full. `pos` and every
    // window position the caller holds must be moved by the returned shift (subtract it).
    FillStatus fill(ByteSource &in, int32_t pos, int32_t ahead, int32_t &shift);

    static int32_t readAhead();
    const uint8_t *data() const { return m_window.get(); }
    int32_t end() const { return m_end; } // bytes of input in the window
    bool inputEnded() const { return m_eof; }
    uint64_t windowStart() const { return m_base; } // input offset of data()[0]
    uint64_t bytesRead() const { return m_base + uint64_t(m_end); }
    uint16_t crc() const { return m_crc; }

    // Adds position p (which has kMinMatch bytes) to its chain.
    void insert(int32_t p) {
        m_head3[hash3At(p)] = p;
        if (p + 4 <= m_end) {
            const uint32_t h = hash4At(p);
            m_prev[uint32_t(p) & m_dictMask] = m_head[h];
            m_head[h] = p;
        }
    }

    // Adds every position below p (each with kMinMatch bytes) that is not in a chain yet.
    void insertUpTo(int32_t p) {
        while (m_inserted < p)
            insert(m_inserted++);
    }
    // insertUpTo(p), then insertAndFindAll at p.
    int findAllAt(int32_t p, int maxLength, int chain, int nice, Match *out) {
        insertUpTo(p);
        ++m_inserted;
        return insertAndFindAll(p, maxLength, chain, nice, out);
    }

    // Adds p to its chain and appends to `out` every match that is longer than all nearer
    // ones (so lengths rise and each is the nearest of its length), at most maxLength long,
    // trying at most `chain` candidates and stopping at `nice`. Returns how many it added.
    int insertAndFindAll(int32_t p, int maxLength, int chain, int nice, Match *out);

    // Adds p to its chain and returns the longest match of more than `atLeast` bytes
    // (at most maxLength, nearest first among equals), trying at most `chain` candidates.
    Match insertAndFind(int32_t p, int maxLength, int chain, int nice, int atLeast);

private:
    // Chains link positions by their first four bytes, so that a walk is not spent on the
    // many candidates that match in three bytes only (runs of zeros in binaries); a separate
    // table remembers the nearest position for each three-byte prefix.
    uint32_t hash4At(int32_t p) const {
        uint32_t v;
        std::memcpy(&v, m_window.get() + p, 4);
        return (v * 2654435761u) >> m_hashShift;
    }
    uint32_t hash3At(int32_t p) const {
        const uint8_t *s = m_window.get() + p;
        const uint32_t v = uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16;
        return (v * 2246822519u) >> (32 - kHash3Bits);
    }
    static constexpr int kHash3Bits = 12;
    template <class Found>
    int search(int32_t p, int maxLength, int chain, int nice, int atLeast, Found &&found);
    void slide(int32_t shift);
    void prepareTables();

    uint32_t m_dictSize;
    uint32_t m_dictMask;
    int m_hashBits;
    int m_hashShift;
    uint32_t m_hashSize;
    int32_t m_capacity;
    std::unique_ptr<uint8_t[]> m_window; // m_capacity bytes plus slack for 8-byte compares
    std::unique_ptr<int32_t[]> m_head;
    std::unique_ptr<int32_t[]> m_head3;
    std::unique_ptr<int32_t[]> m_prev; // indexed by position modulo the dictionary size
    int32_t m_end = 0;
    int32_t m_inserted = 0; // positions below this are in the chains
    uint64_t m_base = 0;
    bool m_eof = false;
    bool m_prepared = false; // tables cleared (after the first fill)
    uint16_t m_crc = 0;
};

} // namespace unlha
