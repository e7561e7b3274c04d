#include "match_finder.h"

#include <algorithm>
#include <cstring>

namespace unlha {

namespace {

constexpr int32_t kNone = -(1 << 30); // below any valid position, even after shifts
constexpr int32_t kReadChunk = 1 << 18;
constexpr int32_t kLookahead = 1 << 15; // the most any caller asks to see ahead
constexpr int32_t kSlack = 16;

// Bytes that agree at a and b, at most maxLength.
inline int commonLength(const uint8_t *a, const uint8_t *b, int maxLength) {
    int len = 0;
    while (len + 8 <= maxLength) {
        uint64_t x, y;
        std::memcpy(&x, a + len, 8);
        std::memcpy(&y, b + len, 8);
        if (const uint64_t diff = x ^ y)
            return len + (__builtin_ctzll(diff) >> 3);
        len += 8;
    }
    while (len < maxLength && a[len] == b[len])
        ++len;
    return len;
}

} // namespace

MatchFinder::MatchFinder(const MethodParams &params)
    : m_dictSize(params.dictSize()), m_dictMask(params.dictSize() - 1), m_hashBits(params.hashBits),
      m_hashShift(32 - params.hashBits), m_hashSize(uint32_t(1) << params.hashBits),
      m_capacity(int32_t(params.dictSize()) + kReadChunk + kLookahead),
      m_window(new uint8_t[size_t(m_capacity) + kSlack]), m_head(new int32_t[m_hashSize]),
      m_head3(new int32_t[size_t(1) << kHash3Bits]), m_prev(new int32_t[m_dictSize]) {
    std::fill_n(m_window.get() + m_capacity, kSlack, uint8_t(0));
}

void MatchFinder::restart() {
    m_hashShift = 32 - m_hashBits;
    m_hashSize = uint32_t(1) << m_hashBits;
    m_end = 0;
    m_inserted = 0;
    m_base = 0;
    m_eof = false;
    m_prepared = false;
    m_crc = 0;
}

// Most members are small files, and clearing tables sized for the largest input would cost
// more than compressing them: when the whole input came with the first fill, the head table
// shrinks to about twice the input and only the chain slots the input can use are cleared.
// Which case applies depends only on the input's size (under what the first fill asks for),
// never on how the source splits its reads, so the output stays the same.
void MatchFinder::prepareTables() {
    m_prepared = true;
    uint32_t prevUsed = m_dictSize;
    if (m_eof) {
        int bits = 10;
        while (bits < 32 - m_hashShift && (int32_t(1) << (bits - 1)) < m_end)
            ++bits;
        m_hashShift = 32 - bits;
        m_hashSize = uint32_t(1) << bits;
        prevUsed = std::min<uint32_t>(m_dictSize, uint32_t(m_end));
    }
    std::fill_n(m_head.get(), m_hashSize, kNone);
    std::fill_n(m_head3.get(), size_t(1) << kHash3Bits, kNone);
    std::fill_n(m_prev.get(), prevUsed, kNone);
}

int32_t MatchFinder::readAhead() {
    return kLookahead;
}

MatchFinder::FillStatus MatchFinder::fill(ByteSource &in, int32_t pos, int32_t ahead, int32_t &shift) {
    shift = 0;
    while (!m_eof && m_end - pos < ahead) {
        if (m_end == m_capacity) {
            // Keep one dictionary of history; everything older can no longer be referenced.
            shift = pos - int32_t(m_dictSize);
            slide(shift);
            pos -= shift;
        }
        const auto got = in.read(m_window.get() + m_end, size_t(m_capacity - m_end));
        if (!got)
            return FillStatus::ReadFailed;
        if (*got == 0) {
            m_eof = true;
            break;
        }
        m_crc = crc16Update(m_crc, m_window.get() + m_end, *got);
        m_end += int32_t(*got);
    }
    if (!m_prepared)
        prepareTables();
    return FillStatus::Ok;
}

void MatchFinder::slide(int32_t shift) {
    std::memmove(m_window.get(), m_window.get() + shift, size_t(m_end - shift));
    m_end -= shift;
    m_inserted -= shift;
    m_base += uint64_t(shift);
    auto rebase = [shift](int32_t v) { return v >= shift ? v - shift : kNone; };
    for (uint32_t i = 0; i < m_hashSize; ++i)
        m_head[i] = rebase(m_head[i]);
    for (uint32_t i = 0; i < (uint32_t(1) << kHash3Bits); ++i)
        m_head3[i] = rebase(m_head3[i]);
    // Chain slots are indexed by position modulo the dictionary; the shift keeps that
    // mapping only when it is a multiple of the dictionary size, so move the slots too.
    const uint32_t rot = uint32_t(shift) & m_dictMask;
    std::rotate(m_prev.get(), m_prev.get() + rot, m_prev.get() + m_dictSize);
    for (uint32_t i = 0; i < m_dictSize; ++i)
        m_prev[i] = rebase(m_prev[i]);
}

// Inserts p, then reports each match longer than every nearer one: found(length, distance).
template <class Found>
int MatchFinder::search(int32_t p, int maxLength, int chain, int nice, int atLeast, Found &&found) {
    const int32_t near3 = m_head3[hash3At(p)];
    int32_t cand = kNone;
    const bool four = p + 4 <= m_end;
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
    const uint8_t *cur = m_window.get() + p;
    const int32_t lowest = std::max<int32_t>(0, p - int32_t(m_dictSize));
    if (near3 >= lowest && near3 < p) {
        const int len = commonLength(m_window.get() + near3, cur, maxLength);
        if (len > bestLen) {
            bestLen = len;
            found(len, uint32_t(p - near3));
            if (len >= nice)
                return bestLen;
        }
    }
    while (cand >= lowest && chain-- > 0) {
        const uint8_t *m = m_window.get() + cand;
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

int MatchFinder::insertAndFindAll(int32_t p, int maxLength, int chain, int nice, Match *out) {
    int n = 0;
    search(p, maxLength, chain, nice, 0, [&](int len, uint32_t dist) { out[n++] = {len, dist}; });
    return n;
}

Match MatchFinder::insertAndFind(int32_t p, int maxLength, int chain, int nice, int atLeast) {
    Match best;
    search(p, maxLength, chain, nice, atLeast, [&](int len, uint32_t dist) { best = {len, dist}; });
    return best;
}

} // namespace unlha
