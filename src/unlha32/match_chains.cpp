#include "match_chains.h"

#include <algorithm>
#include <cstring>

namespace unlha {

MatchChains::MatchChains(const MethodParams &params, const MatchWindow &window)
    : m_w(window), m_dictSize(params.dictSize()), m_dictMask(params.dictSize() - 1),
      m_hashBits(params.hashBits), m_hashShift(32 - params.hashBits),
      m_hashSize(uint32_t(1) << params.hashBits), m_head(new int32_t[m_hashSize]),
      m_head3(new int32_t[size_t(1) << kHash3Bits]), m_prev(new int32_t[m_dictSize]) {}

void MatchChains::restart() {
    m_hashShift = 32 - m_hashBits;
    m_hashSize = uint32_t(1) << m_hashBits;
    m_inserted = 0;
    m_prepared = false;
}

// Most members are small files, and clearing tables sized for the largest input would cost
// more than compressing them: when the whole input came with the first fill, the head table
// shrinks to about twice the input and only the chain slots the input can use are cleared.
// Which case applies depends only on the input's size (under what the first fill asks for),
// never on how the source splits its reads, so the output stays the same.
void MatchChains::prepareTables() {
    m_prepared = true;
    uint32_t prevUsed = m_dictSize;
    if (m_w.inputEnded()) {
        int bits = 10;
        while (bits < 32 - m_hashShift && (int32_t(1) << (bits - 1)) < m_w.end())
            ++bits;
        m_hashShift = 32 - bits;
        m_hashSize = uint32_t(1) << bits;
        prevUsed = std::min<uint32_t>(m_dictSize, uint32_t(m_w.end()));
    }
    std::fill_n(m_head.get(), m_hashSize, kNoPosition);
    std::fill_n(m_head3.get(), size_t(1) << kHash3Bits, kNoPosition);
    std::fill_n(m_prev.get(), prevUsed, kNoPosition);
}

void MatchChains::afterFill(int32_t shift) {
    if (!m_prepared)
        prepareTables();
    if (shift == 0)
        return;
    m_inserted -= shift;
    for (uint32_t i = 0; i < m_hashSize; ++i)
        m_head[i] = rebased(m_head[i], shift);
    for (uint32_t i = 0; i < (uint32_t(1) << kHash3Bits); ++i)
        m_head3[i] = rebased(m_head3[i], shift);
    // Chain slots are indexed by position modulo the dictionary; the shift keeps that
    // mapping only when it is a multiple of the dictionary size, so move the slots too.
    const uint32_t rot = uint32_t(shift) & m_dictMask;
    std::rotate(m_prev.get(), m_prev.get() + rot, m_prev.get() + m_dictSize);
    for (uint32_t i = 0; i < m_dictSize; ++i)
        m_prev[i] = rebased(m_prev[i], shift);
}

// Inserts p, then reports each match longer than every nearer one: found(length, distance).
template <class Found>
int MatchChains::search(int32_t p, int maxLength, int chain, int nice, int atLeast, Found &&found) {
    const int32_t near3 = m_head3[hash3At(p)];
    int32_t cand = kNoPosition;
    const bool four = p + 4 <= m_w.end();
    uint32_t h4 = 0;
    if (four) {
        h4 = hash4At(p);
        cand = m_head[h4];
    }
    m_head3[hash3At(p)] = p;
    if (four) {
        m_prev[uint32_t(p) & m_dictMask] = cand;
        m_head[h4] = p;
    }

    int bestLen = std::max(atLeast, kMinMatch - 1);
    if (bestLen >= maxLength)
        return bestLen;
    nice = std::min(nice, maxLength);
    const uint8_t *cur = m_w.data() + p;
    const int32_t lowest = std::max<int32_t>(0, p - int32_t(m_dictSize));
    if (near3 >= lowest && near3 < p) {
        const int len = commonLength(m_w.data() + near3, cur, maxLength);
        if (len > bestLen) {
            bestLen = len;
            found(len, uint32_t(p - near3));
            if (len >= nice)
                return bestLen;
        }
    }
    while (cand >= lowest && chain-- > 0) {
        const uint8_t *m = m_w.data() + cand;
        if (m[bestLen] == cur[bestLen]) {
            const int len = commonLength(m, cur, maxLength);
            if (len > bestLen) {
                bestLen = len;
                found(len, uint32_t(p - cand));
                if (len >= nice)
                    break;
            }
        }
        const int32_t next = m_prev[uint32_t(cand) & m_dictMask];
        if (next >= cand)
            break;
        cand = next;
    }
    return bestLen;
}

int MatchChains::insertAndFindAll(int32_t p, int maxLength, int chain, int nice, Match *out) {
    int n = 0;
    search(p, maxLength, chain, nice, 0, [&](int len, uint32_t dist) { out[n++] = {len, dist}; });
    return n;
}

Match MatchChains::insertAndFind(int32_t p, int maxLength, int chain, int nice, int atLeast) {
    Match best;
    search(p, maxLength, chain, nice, atLeast, [&](int len, uint32_t dist) { best = {len, dist}; });
    return best;
}

} // namespace unlha
