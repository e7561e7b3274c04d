#pragma once
// Hash chains over the window: the lazy parser's finder (-lh5-). Inserting a position costs
// two stores, so the positions a match covers are passed over cheaply.

#include "match_window.h"

namespace unlha {

class MatchChains {
public:
    // Allocates the chains (throws std::bad_alloc).
    MatchChains(const MethodParams &params, const MatchWindow &window);

    // Forgets the input, keeping the allocations, for another stream.
    void restart();
    // After every fill of the window: sizes and clears the tables after the first, moves
    // the positions by the window's shift.
    void afterFill(int32_t shift);

    const MatchWindow &window() const { return m_w; }

    // Adds position p (which has kMinMatch bytes) to its chain.
    void insert(int32_t p) {
        m_head3[hash3At(p)] = p;
        if (p + 4 <= m_w.end()) {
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
        std::memcpy(&v, m_w.data() + p, 4);
        return (v * 2654435761u) >> m_hashShift;
    }
    uint32_t hash3At(int32_t p) const {
        const uint8_t *s = m_w.data() + p;
        const uint32_t v = uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16;
        return (v * 2246822519u) >> (32 - kHash3Bits);
    }
    static constexpr int kHash3Bits = 12;
    template <class Found>
    int search(int32_t p, int maxLength, int chain, int nice, int atLeast, Found &&found);
    void prepareTables();

    const MatchWindow &m_w;
    uint32_t m_dictSize;
    uint32_t m_dictMask;
    int m_hashBits;
    int m_hashShift;
    uint32_t m_hashSize;
    std::unique_ptr<int32_t[]> m_head;
    std::unique_ptr<int32_t[]> m_head3;
    std::unique_ptr<int32_t[]> m_prev; // indexed by position modulo the dictionary size
    int32_t m_inserted = 0;            // positions below this are in the chains
    bool m_prepared = false;           // tables cleared (after the first fill)
};

} // namespace unlha
