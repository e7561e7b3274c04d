// -lh5-/-lh6-/-lh7- encoder: LZ77 tokens from the match finder, grouped into blocks that
// each carry their own Huffman tables.

#include "lzh_encoder.h"

#include "bit_writer.h"
#include "huffman.h"
#include "lzh_method.h"
#include "match_finder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace unlha {

namespace {

// One literal (sym < 256) or match (sym = 256 + length - 3, q = distance - 1).
struct Token {
    uint16_t sym;
    uint16_t q;
};

inline int positionSymbol(uint32_t q) { return q ? 32 - __builtin_clz(q) : 0; }
inline int extraBits(int k) { return k > 1 ? k - 1 : 0; }
inline Token literalToken(uint8_t b) { return {b, 0}; }
inline Token matchToken(int length, uint32_t distance) {
    return {uint16_t(256 + length - kMinMatch), uint16_t(distance - 1)};
}

struct Freqs {
    std::array<uint32_t, kNC> c{};
    std::array<uint32_t, kMaxNP> p{};

    void add(Token t, int sign = 1) {
        c[t.sym] += uint32_t(sign);
        if (t.sym >= 256)
            p[positionSymbol(t.q)] += uint32_t(sign);
    }
};

// Freedom in how one block's tables are written, used to shape the end of the last block:
// give a length to one unused C symbol (the dummy partner of a lone C symbol, or a split
// leaf) or to one unused position symbol, or exchange two symbols' lengths. Any complete
// code decodes the same tokens.
struct Tweak {
    int cExtra = -1;
    int pExtra = -1;
    int cSwap[2] = {-1, -1}; // exchange the code lengths of these two C symbols
    int pSwap[2] = {-1, -1};
};

inline void swapLengths(uint8_t *len, int n, const int (&pair)[2]) {
    if (pair[0] >= 0 && pair[1] >= 0 && pair[0] < n && pair[1] < n)
        std::swap(len[pair[0]], len[pair[1]]);
}

// Bits of one length in the T-/P-table layout: 3 bits up to 6, then a unary-like form.
inline int ptLengthBits(int len) { return len <= 6 ? 3 : len - 3; }

struct Tables {
    std::array<uint8_t, kNC> cLen{};
    std::array<uint16_t, kNC> cCode{};
    int cN = 0;
    std::array<uint8_t, kNT> tLen{};
    std::array<uint16_t, kNT> tCode{};
    int tN = 0;
    int tSingle = -1; // one-symbol T-table form, else -1
    std::array<uint8_t, kMaxNP> pLen{};
    std::array<uint16_t, kMaxNP> pCode{};
    int pN = 0;
    int pSingle = -1;
    uint64_t bits = 0; // the whole block: count, three tables, tokens
};

// Gives one more symbol a code by splitting the longest leaf shorter than 16 bits.
void splitLeafFor(uint8_t *len, int n, int extra) {
    if (extra < 0 || extra >= n || len[extra] != 0)
        return;
    int leaf = -1;
    for (int s = 0; s < n; ++s)
        if (len[s] && len[s] < kMaxCodeLength && (leaf < 0 || len[s] >= len[leaf]))
            leaf = s;
    if (leaf < 0)
        return;
    ++len[leaf];
    len[extra] = len[leaf];
}

// Walks the C-table items: f(tSymbol, extraBitCount, extraValue).
template <class F> void forEachCItem(const Tables &t, F &&f) {
    int i = 0;
    while (i < t.cN) {
        if (t.cLen[i]) {
            f(t.cLen[i] + 2, 0, 0);
            ++i;
            continue;
        }
        int run = 1;
        while (i + run < t.cN && t.cLen[i + run] == 0)
            ++run;
        i += run;
        if (run <= 2) {
            for (int k = 0; k < run; ++k)
                f(0, 0, 0);
        } else if (run <= 18) {
            f(1, 4, run - 3);
        } else if (run == 19) {
            f(0, 0, 0);
            f(1, 4, 15);
        } else {
            f(2, kCBit, run - 20);
        }
    }
}

inline int lastUsed(const uint8_t *len, int n) {
    while (n > 0 && len[n - 1] == 0)
        --n;
    return n;
}

// Zero lengths at T indices 3..5 that the 2-bit field after index 2 skips.
inline int tSkippedZeros(const Tables &t) {
    int z = 0;
    while (z < 3 && 3 + z < t.tN && t.tLen[3 + z] == 0)
        ++z;
    return z;
}

void planBlock(const Freqs &f, const MethodParams &mp, Tweak tw, Tables &t, bool withCodes = true) {
    // C: literal/length code. A lone symbol gets a dummy partner (both 1 bit): the
    // one-symbol form trips libarchive and jlha at some bit alignments.
    const int cUsed = buildCodeLengths(f.c.data(), kNC, kMaxCodeLength, t.cLen.data());
    if (cUsed == 1) {
        const int s = int(std::find_if(f.c.begin(), f.c.end(), [](uint32_t v) { return v != 0; }) - f.c.begin());
        const int dummy = (tw.cExtra >= 0 && tw.cExtra != s) ? tw.cExtra : (s == 0 ? 1 : 0);
        t.cLen[s] = t.cLen[dummy] = 1;
    } else {
        splitLeafFor(t.cLen.data(), kNC, tw.cExtra);
    }
    swapLengths(t.cLen.data(), kNC, tw.cSwap);
    t.cN = lastUsed(t.cLen.data(), kNC);

    // T: the code for the C-table items.
    std::array<uint32_t, kNT> tFreq{};
    uint64_t cItemExtra = 0;
    forEachCItem(t, [&](int sym, int nExtra, int) {
        ++tFreq[sym];
        cItemExtra += uint64_t(nExtra);
    });
    const int tUsed = buildCodeLengths(tFreq.data(), kNT, kMaxCodeLength, t.tLen.data());
    t.tSingle = -1;
    if (tUsed == 1)
        t.tSingle = int(std::find_if(tFreq.begin(), tFreq.end(), [](uint32_t v) { return v != 0; }) - tFreq.begin());
    t.tN = lastUsed(t.tLen.data(), kNT);

    // P: position code. No match or one position symbol: the one-symbol form, which every
    // decoder takes; a tweak may give it a second, unused symbol instead.
    const int np = mp.np;
    const int pUsed = buildCodeLengths(f.p.data(), np, kMaxCodeLength, t.pLen.data());
    t.pSingle = -1;
    if (pUsed <= 1) {
        int k = 0;
        for (int s = 0; s < np; ++s)
            if (f.p[s])
                k = s;
        if (tw.pExtra >= 0 && tw.pExtra < np && tw.pExtra != k)
            t.pLen[k] = t.pLen[tw.pExtra] = 1;
        else
            t.pSingle = k;
    } else {
        splitLeafFor(t.pLen.data(), np, tw.pExtra);
    }
    if (t.pSingle < 0)
        swapLengths(t.pLen.data(), np, tw.pSwap);
    t.pN = t.pSingle >= 0 ? 0 : lastUsed(t.pLen.data(), np);

    // Exact size.
    uint64_t bits = 16;
    if (t.tSingle >= 0) {
        bits += 2 * kTBit;
    } else {
        bits += kTBit;
        for (int i = 0; i < t.tN; ++i)
            bits += uint64_t(ptLengthBits(t.tLen[i]));
        if (t.tN >= 3)
            bits += 2 - 3 * uint64_t(tSkippedZeros(t));
    }
    bits += kCBit + cItemExtra;
    if (t.tSingle < 0)
        for (int s = 0; s < kNT; ++s)
            bits += uint64_t(tFreq[s]) * t.tLen[s];
    if (t.pSingle >= 0) {
        bits += 2 * uint64_t(mp.pbit);
    } else {
        bits += uint64_t(mp.pbit);
        for (int i = 0; i < t.pN; ++i)
            bits += uint64_t(ptLengthBits(t.pLen[i]));
    }
    for (int s = 0; s < kNC; ++s)
        bits += uint64_t(f.c[s]) * t.cLen[s];
    for (int k = 0; k < np; ++k)
        bits += uint64_t(f.p[k]) * uint64_t(t.pLen[k] + extraBits(k));
    t.bits = bits;
    if (!withCodes)
        return;
    canonicalCodes(t.cLen.data(), kNC, t.cCode.data());
    canonicalCodes(t.tLen.data(), kNT, t.tCode.data());
    canonicalCodes(t.pLen.data(), np, t.pCode.data());
}

void putPtLength(BitWriter &bw, int len) {
    if (len <= 6)
        bw.put(uint32_t(len), 3);
    else
        bw.put((uint32_t(1) << (len - 3)) - 2, len - 3);
}

void writeBlock(BitWriter &bw, const Tables &t, const MethodParams &mp, const Token *tokens, size_t n) {
    bw.put(uint32_t(n), 16);
    if (t.tSingle >= 0) {
        bw.put(0, kTBit);
        bw.put(uint32_t(t.tSingle), kTBit);
    } else {
        bw.put(uint32_t(t.tN), kTBit);
        const int skip = tSkippedZeros(t);
        for (int i = 0; i < t.tN; ++i) {
            putPtLength(bw, t.tLen[i]);
            if (i == 2) {
                bw.put(uint32_t(skip), 2);
                i += skip;
            }
        }
    }
    bw.put(uint32_t(t.cN), kCBit);
    forEachCItem(t, [&](int sym, int nExtra, int extra) {
        if (t.tSingle < 0)
            bw.put(t.tCode[sym], t.tLen[sym]);
        if (nExtra)
            bw.put(uint32_t(extra), nExtra);
    });
    if (t.pSingle >= 0) {
        bw.put(0, mp.pbit);
        bw.put(uint32_t(t.pSingle), mp.pbit);
    } else {
        bw.put(uint32_t(t.pN), mp.pbit);
        for (int i = 0; i < t.pN; ++i)
            putPtLength(bw, t.pLen[i]);
    }
    for (size_t i = 0; i < n; ++i) {
        const Token tk = tokens[i];
        bw.put(t.cCode[tk.sym], t.cLen[tk.sym]);
        if (tk.sym >= 256) {
            const int k = positionSymbol(tk.q);
            if (t.pLen[k])
                bw.put(t.pCode[k], t.pLen[k]);
            if (k > 1)
                bw.put(tk.q, k - 1);
        }
    }
}

// Bits a token costs under the current tables; a rough guess before the first block.
struct Prices {
    std::array<uint32_t, kNC> sym{};
    std::array<uint32_t, kMaxNP> pos{}; // position code plus its extra bits

    void setDefault() {
        for (int s = 0; s < 256; ++s)
            sym[size_t(s)] = 8;
        for (int l = kMinMatch; l <= kMaxMatch; ++l)
            sym[size_t(256 + l - kMinMatch)] = l < 8 ? 4 + uint32_t(l - kMinMatch) / 2 : l < 32 ? 8 : 10;
        for (int k = 0; k < kMaxNP; ++k)
            pos[size_t(k)] = 4 + uint32_t(extraBits(k));
    }
    // From a block's tables: an unused symbol costs two bits more than the longest code.
    void setFrom(const Tables &t, int np) {
        auto fill = [](const uint8_t *len, int n, uint32_t *out) {
            int longest = 1;
            for (int s = 0; s < n; ++s)
                longest = std::max<int>(longest, len[s]);
            for (int s = 0; s < n; ++s)
                out[s] = len[s] ? len[s] : uint32_t(std::min(longest + 2, 18));
        };
        fill(t.cLen.data(), kNC, sym.data());
        if (t.pSingle >= 0) {
            for (int k = 0; k < np; ++k)
                pos[size_t(k)] = k == t.pSingle ? 0 : 4;
        } else {
            fill(t.pLen.data(), np, pos.data());
        }
        for (int k = 0; k < np; ++k)
            pos[size_t(k)] += uint32_t(extraBits(k));
    }
};

// Tokens are gathered in chunks; a chunk either joins the open block or, when coding it
// with its own tables is cheaper, closes the open block and starts the next one. A closed
// block is written at once, so only the open block and one chunk are ever held.
constexpr size_t kChunkTokens = 4096;
constexpr size_t kMaxOpenBlock = size_t(kMaxBlockTokens) - kChunkTokens - 2 * kMaxMatch;
// Positions parsed per optimal-parse segment.
constexpr int32_t kSegment = 1 << 14;

class Encoder {
public:
    Encoder(const MethodParams &mp, ByteSink &out) : m_mp(mp), m_out(out), m_mf(mp) {
        m_tokens.reserve(kMaxOpenBlock + kChunkTokens + 2 * kMaxMatch);
        m_prices.setDefault();
    }

    tv::Expected<EncodeResult, EncodeError> run(ByteSource &in);

private:
    void emit(Token t) {
        m_tokens.push_back(t);
        m_chunkFreqs.add(t);
    }
    void endChunkIfFull() {
        if (m_tokens.size() - m_blockEnd >= kChunkTokens)
            endChunk();
    }
    void endChunk();
    bool writeOpenBlock();
    bool writeOut(bool all);
    bool finish();

    void insertUpTo(int32_t p) {
        while (m_inserted < p)
            m_mf.insert(m_inserted++);
    }
    int32_t parseLazy(int32_t pos, int32_t segEnd);
    bool m_writeFailed = false;
    void parseOptimal(int32_t pos, int32_t segEnd, bool twice);

    const MethodParams &m_mp;
    ByteSink &m_out;
    MatchFinder m_mf;
    BitWriter m_bw;
    std::vector<Token> m_tokens; // the open block [0, m_blockEnd), then the current chunk
    size_t m_blockEnd = 0;
    Freqs m_blockFreqs, m_chunkFreqs;
    uint64_t m_blockBits = 0; // of the open block alone
    Tables m_tables, m_scratch;
    Prices m_prices;
    int32_t m_inserted = 0; // positions below this are in the chains

    // optimal parse state, one segment long
    struct Step {
        uint16_t length; // 1: literal
        uint16_t q;
    };
    std::vector<uint32_t> m_price;
    std::vector<Step> m_step;
    std::vector<Match> m_matchCache;
    std::vector<uint32_t> m_matchStart;
};

Freqs operator+(const Freqs &a, const Freqs &b) {
    Freqs r;
    for (int s = 0; s < kNC; ++s)
        r.c[size_t(s)] = a.c[size_t(s)] + b.c[size_t(s)];
    for (int k = 0; k < kMaxNP; ++k)
        r.p[size_t(k)] = a.p[size_t(k)] + b.p[size_t(k)];
    return r;
}

// Hands whole bytes to the sink in pieces of 64 KiB or more (all of them when `all`). A
// failed write is final: the sink may hold part of the piece, so nothing more is written.
bool Encoder::writeOut(bool all) {
    if (m_writeFailed)
        return false;
    if (!all && m_bw.bytes().size() < (size_t(1) << 16))
        return true;
    if (!m_bw.bytes().empty() && !m_out.write(m_bw.bytes().data(), m_bw.bytes().size())) {
        m_writeFailed = true;
        return false;
    }
    m_bw.dropBytes();
    return true;
}

bool Encoder::writeOpenBlock() {
    planBlock(m_blockFreqs, m_mp, {}, m_tables);
    writeBlock(m_bw, m_tables, m_mp, m_tokens.data(), m_blockEnd);
    m_tokens.erase(m_tokens.begin(), m_tokens.begin() + std::ptrdiff_t(m_blockEnd));
    m_blockEnd = 0;
    m_blockFreqs = Freqs{};
    m_blockBits = 0;
    return writeOut(false);
}

void Encoder::endChunk() {
    const size_t chunk = m_tokens.size() - m_blockEnd;
    planBlock(m_chunkFreqs, m_mp, {}, m_scratch, false);
    const uint64_t chunkBits = m_scratch.bits;
    if (m_blockEnd == 0) {
        m_blockBits = chunkBits;
        m_prices.setFrom(m_scratch, m_mp.np);
    } else {
        const Freqs merged = m_blockFreqs + m_chunkFreqs;
        planBlock(merged, m_mp, {}, m_tables, false);
        if (m_blockEnd + chunk <= kMaxOpenBlock && m_tables.bits <= m_blockBits + chunkBits) {
            m_blockBits = m_tables.bits;
            m_prices.setFrom(m_tables, m_mp.np);
        } else {
            writeOpenBlock(); // a failed write stops the run after this segment
            m_blockBits = chunkBits;
            m_prices.setFrom(m_scratch, m_mp.np);
        }
    }
    m_blockFreqs = m_blockFreqs + m_chunkFreqs;
    m_chunkFreqs = Freqs{};
    m_blockEnd = m_tokens.size();
}

// Lazy matching that weighs matches by price: a match is worth the bytes it covers (at
// byteValue quarter-bits each, about what a byte costs in the finished stream) minus what
// it costs to code. Of the matches found the most valuable is kept, and it gives way to a
// literal plus a more valuable match one byte later.
int32_t Encoder::parseLazy(int32_t pos, int32_t segEnd) {
    const MethodParams &mp = m_mp;
    const int32_t end = m_mf.end();
    const uint8_t *data = m_mf.data();
    const int32_t byteValue = mp.byteValue;
    std::array<Match, kMaxMatch + 1> found;
    struct Choice {
        Match m;
        int32_t value = INT32_MIN; // of a literal when m.length == 0
    };
    auto bestAt = [&](int32_t p, int chain) -> Choice {
        Choice c;
        c.value = byteValue - 4 * int32_t(m_prices.sym[data[p]]);
        const int maxLen = int(std::min<int32_t>(kMaxMatch, end - p));
        if (maxLen < kMinMatch)
            return c;
        insertUpTo(p);
        ++m_inserted;
        const int k = m_mf.insertAndFindAll(p, maxLen, chain, mp.niceLength, found.data());
        for (int j = 0; j < k; ++j) {
            const Match m = found[size_t(j)];
            const int32_t v = m.length * byteValue -
                              4 * int32_t(m_prices.sym[size_t(256 + m.length - kMinMatch)] +
                                          m_prices.pos[size_t(positionSymbol(m.distance - 1))]);
            if (v > c.value || (c.m.length && v == c.value)) {
                c.m = m;
                c.value = v;
            }
        }
        return c;
    };
    while (pos < segEnd) {
        Choice c = bestAt(pos, mp.maxChain);
        while (c.m.length && c.m.length < mp.lazyLength && pos + 1 < end) {
            const int chain = c.m.length >= mp.goodLength ? mp.maxChain / 4 : mp.maxChain;
            const Choice next = bestAt(pos + 1, chain);
            const int32_t literal = byteValue - 4 * int32_t(m_prices.sym[data[pos]]);
            if (!next.m.length || next.value + literal <= c.value)
                break;
            emit(literalToken(data[pos]));
            ++pos;
            c = next;
        }
        if (c.m.length) {
            emit(matchToken(c.m.length, c.m.distance));
            insertUpTo(std::min<int32_t>(pos + c.m.length, end - (kMinMatch - 1)));
            pos += c.m.length;
        } else {
            emit(literalToken(data[pos]));
            ++pos;
        }
        endChunkIfFull();
    }
    return pos;
}

// Cheapest parse of [pos, segEnd) under the current prices (a shortest path over literal and
// match steps; a match may stop at any length up to the longest found). The match lists are
// kept, so that the first segment can be parsed again once it has given real prices.
void Encoder::parseOptimal(int32_t pos, int32_t segEnd, bool twice) {
    const MethodParams &mp = m_mp;
    const int32_t end = m_mf.end();
    const uint8_t *data = m_mf.data();
    const int32_t n = segEnd - pos;
    if (m_price.size() < size_t(n) + 1) {
        m_price.resize(size_t(n) + 1);
        m_step.resize(size_t(n) + 1);
    }
    m_matchCache.clear();
    m_matchStart.assign(size_t(n) + 1, 0);
    std::array<Match, kMaxMatch + 1> found;
    int32_t skipUntil = pos;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t p = pos + i;
        m_matchStart[size_t(i)] = uint32_t(m_matchCache.size());
        const int maxLen = int(std::min<int32_t>(kMaxMatch, segEnd - p));
        if (end - p < kMinMatch)
            continue;
        insertUpTo(p);
        if (p < skipUntil || maxLen < kMinMatch) {
            m_mf.insert(m_inserted++);
            continue;
        }
        ++m_inserted;
        const int k = m_mf.insertAndFindAll(p, maxLen, mp.maxChain, mp.niceLength, found.data());
        m_matchCache.insert(m_matchCache.end(), found.begin(), found.begin() + k);
        // A match this long is taken as it is: parsing inside it would rarely pay.
        if (k && found[size_t(k - 1)].length >= mp.niceLength)
            skipUntil = p + found[size_t(k - 1)].length;
    }
    m_matchStart[size_t(n)] = uint32_t(m_matchCache.size());

    for (int pass = twice ? 0 : 1; pass < 2; ++pass) {
        const Prices &pr = m_prices;
        std::fill(m_price.begin(), m_price.begin() + n + 1, UINT32_MAX);
        m_price[0] = 0;
        for (int32_t i = 0; i < n; ++i) {
            const uint32_t base = m_price[size_t(i)];
            const uint32_t lit = base + pr.sym[data[pos + i]];
            if (lit < m_price[size_t(i) + 1]) {
                m_price[size_t(i) + 1] = lit;
                m_step[size_t(i) + 1] = {1, 0};
            }
            int prevLen = kMinMatch - 1;
            for (uint32_t j = m_matchStart[size_t(i)]; j < m_matchStart[size_t(i) + 1]; ++j) {
                const Match m = m_matchCache[j];
                const uint32_t q = m.distance - 1;
                const uint32_t withPos = base + pr.pos[size_t(positionSymbol(q))];
                // Every length up to a bound, then only the full one: cutting a long match
                // short seldom pays, and trying each length would cost most of the time.
                const int upTo = std::min(m.length, std::max(prevLen, mp.allLengths));
                auto relax = [&](int l) {
                    const uint32_t c = withPos + pr.sym[size_t(256 + l - kMinMatch)];
                    if (c < m_price[size_t(i + l)]) {
                        m_price[size_t(i + l)] = c;
                        m_step[size_t(i + l)] = {uint16_t(l), uint16_t(q)};
                    }
                };
                for (int l = prevLen + 1; l <= upTo; ++l)
                    relax(l);
                if (m.length > upTo)
                    relax(m.length);
                prevLen = m.length;
            }
        }
        if (pass == 0) {
            // Prices from this parse, for the parse that counts.
            Freqs f;
            for (int32_t i = n; i > 0;) {
                const Step st = m_step[size_t(i)];
                f.add(st.length == 1 ? literalToken(data[pos + i - 1]) : Token{uint16_t(256 + st.length - kMinMatch), st.q});
                i -= st.length;
            }
            planBlock(f, mp, {}, m_scratch, false);
            m_prices.setFrom(m_scratch, mp.np);
        }
    }
    // Walk back, then emit forwards.
    int32_t i = n;
    size_t count = 0;
    while (i > 0) {
        i -= m_step[size_t(i)].length;
        ++count;
    }
    std::vector<Step> path(count);
    for (i = n; i > 0; i -= m_step[size_t(i)].length)
        path[--count] = m_step[size_t(i)];
    int32_t p = pos;
    for (const Step &st : path) {
        emit(st.length == 1 ? literalToken(data[p]) : Token{uint16_t(256 + st.length - kMinMatch), st.q});
        p += st.length;
        endChunkIfFull();
    }
}

// The end of the stream has to suit unar 1.10.1, which starts decoding every Huffman symbol
// by peeking min(longest code of its table, 10) bits and fails when that peek passes the
// end of the data, and which rejects many members whose last byte holds fewer than 6
// padding bits. So the last block is re-encoded until its last byte holds 6 or 7 unused bits,
// no symbol near the end starts closer than that peek to the end, and (for libarchive) the
// block is at least 64 bits long. Tokens near the end may be re-expressed (a match
// shortened, split or turned into literals) and the tables may give a length to an unused
// symbol or exchange two lengths; every variant decodes to the same bytes.
bool tailSuitsDecoders(const Tables &t, uint64_t before, const Token *tail, size_t n, bool needLength) {
    const uint64_t total = before + t.bits;
    const uint64_t padded = (total + 7) / 8 * 8;
    const uint64_t unused = padded - total;
    if (unused != 6 && unused != 7)
        return false;
    if (needLength && t.bits < 64)
        return false;
    int maxC = 0, maxP = 0;
    for (int s = 0; s < kNC; ++s)
        maxC = std::max<int>(maxC, t.cLen[size_t(s)]);
    for (int k = 0; k < kMaxNP; ++k)
        maxP = std::max<int>(maxP, t.pLen[size_t(k)]);
    const uint64_t peekC = uint64_t(std::min(maxC, 10)), peekP = uint64_t(std::min(maxP, 10));
    uint64_t pos = total;
    for (size_t i = n; i-- > 0;) {
        const Token tk = tail[i];
        if (tk.sym >= 256) {
            const int k = positionSymbol(tk.q);
            pos -= uint64_t(extraBits(k));
            pos -= t.pLen[size_t(k)];
            if (t.pLen[size_t(k)] && pos + peekP > padded)
                return false;
        }
        pos -= t.cLen[tk.sym];
        if (pos + peekC > padded)
            return false;
        if (pos + 10 <= padded - 16)
            return true; // everything earlier is further from the end
    }
    return true;
}

// The open block and the last chunk, written as the last block (or two) with an end that
// suits every decoder (see tailSuitsDecoders).
bool Encoder::finish() {
    if (m_tokens.empty())
        return writeOut(true);
    // The open block and the last (partial) chunk: one last block or two.
    const size_t chunk = m_tokens.size() - m_blockEnd;
    if (m_blockEnd > 0 && chunk > 0) {
        planBlock(m_chunkFreqs, m_mp, {}, m_scratch, false);
        planBlock(m_blockFreqs + m_chunkFreqs, m_mp, {}, m_tables, false);
        if (chunk < 64 || m_tables.bits <= m_blockBits + m_scratch.bits) {
            m_blockFreqs = m_blockFreqs + m_chunkFreqs;
        } else {
            if (!writeOpenBlock())
                return false;
            m_blockFreqs = m_chunkFreqs;
        }
    } else if (chunk > 0) {
        m_blockFreqs = m_chunkFreqs;
    }
    m_chunkFreqs = Freqs{};
    m_blockEnd = m_tokens.size();
    const uint64_t before = m_bw.bitCount();

    // Where each of the last matches starts in the window (the tail is always inside it).
    struct Site {
        size_t index;
        int32_t pos;
    };
    std::vector<Site> sites;
    {
        int64_t pos = int64_t(m_mf.end());
        for (size_t i = m_tokens.size(); i-- > 0 && sites.size() < 16;) {
            const Token t = m_tokens[i];
            const int len = t.sym >= 256 ? t.sym - 256 + kMinMatch : 1;
            pos -= len;
            if (pos < 0)
                break;
            if (t.sym >= 256)
                sites.push_back({i, int32_t(pos)});
        }
    }
    const uint8_t *data = m_mf.data();

    // Re-expressions of one match; kind 0 leaves the tokens alone.
    constexpr int kKinds = 6;
    auto variant = [&](const Site &s, int kind, std::vector<Token> &out) -> bool {
        const Token t = m_tokens[s.index];
        const int len = t.sym - 256 + kMinMatch;
        const uint32_t dist = uint32_t(t.q) + 1;
        out.clear();
        switch (kind) {
        case 1: // shorter match, last byte as a literal
            if (len - 1 < kMinMatch)
                return false;
            out = {matchToken(len - 1, dist), literalToken(data[s.pos + len - 1])};
            return true;
        case 2: // first byte as a literal, then the rest of the match
            if (len - 1 < kMinMatch)
                return false;
            out = {literalToken(data[s.pos]), matchToken(len - 1, dist)};
            return true;
        case 3: // two matches at the same distance
            if (len < 2 * kMinMatch)
                return false;
            out = {matchToken(len / 2, dist), matchToken(len - len / 2, dist)};
            return true;
        case 4: // shorter by two, two literals
            if (len - 2 < kMinMatch)
                return false;
            out = {matchToken(len - 2, dist), literalToken(data[s.pos + len - 2]),
                   literalToken(data[s.pos + len - 1])};
            return true;
        case 5: // all literals
            for (int k = 0; k < len; ++k)
                out.push_back(literalToken(data[s.pos + k]));
            return true;
        default:
            return false;
        }
    };

    // The last few tokens as a variant leaves them, for the check at the end.
    std::vector<Token> tail, repl;
    auto makeTail = [&](int si) {
        tail.clear();
        const size_t from = m_tokens.size() > 24 ? m_tokens.size() - 24 : 0;
        for (size_t i = from; i < m_tokens.size(); ++i) {
            if (si >= 0 && i == sites[size_t(si)].index)
                tail.insert(tail.end(), repl.begin(), repl.end());
            else
                tail.push_back(m_tokens[i]);
        }
    };

    std::vector<Tweak> tweaks{{}};
    for (int k = 0; k < m_mp.np; ++k)
        tweaks.push_back({-1, k});
    for (int u = 0; u < 24; ++u) {
        tweaks.push_back({u, -1});
        tweaks.push_back({kNC - 1 - u, -1});
        tweaks.push_back({255 - u, -1});
    }
    // Longer codes for the symbols at the very end, so that they start further from it.
    {
        planBlock(m_blockFreqs, m_mp, {}, m_tables, false);
        std::array<int, 17> cOfLength, pOfLength;
        cOfLength.fill(-1);
        pOfLength.fill(-1);
        for (int s = 0; s < kNC; ++s)
            if (cOfLength[m_tables.cLen[size_t(s)]] < 0)
                cOfLength[m_tables.cLen[size_t(s)]] = s;
        for (int k = 0; k < m_mp.np; ++k)
            if (pOfLength[m_tables.pLen[size_t(k)]] < 0)
                pOfLength[m_tables.pLen[size_t(k)]] = k;
        const Token last = m_tokens.back();
        for (int len = 1; len <= kMaxCodeLength; ++len) {
            if (cOfLength[size_t(len)] >= 0 && len > m_tables.cLen[last.sym]) {
                Tweak tw;
                tw.cSwap[0] = last.sym;
                tw.cSwap[1] = cOfLength[size_t(len)];
                tweaks.push_back(tw);
            }
            if (last.sym >= 256 && pOfLength[size_t(len)] >= 0 &&
                len > m_tables.pLen[size_t(positionSymbol(last.q))]) {
                Tweak tw;
                tw.pSwap[0] = positionSymbol(last.q);
                tw.pSwap[1] = pOfLength[size_t(len)];
                tweaks.push_back(tw);
            }
        }
    }

    // Token edits alone first, taking the first that meets every rule (they cost a few
    // bits); only if none does, the table tweaks with the edits, taking the cheapest. Failing
    // all, the first variant that meets every rule but the 64-bit length (such a stream is
    // under 8 bytes, and the caller stores the member).
    struct Choice {
        Tweak tweak;
        int site = -1;
        int kind = 0;
        uint64_t bits = UINT64_MAX;
    };
    std::optional<Choice> chosen, fallback;
    Freqs f;
    auto prepare = [&](int si, int kind) -> bool {
        f = m_blockFreqs;
        if (si >= 0) {
            if (!variant(sites[size_t(si)], kind, repl))
                return false;
            if (m_tokens.size() - 1 + repl.size() > size_t(kMaxBlockTokens))
                return false;
            f.add(m_tokens[sites[size_t(si)].index], -1);
            for (Token t : repl)
                f.add(t);
        }
        makeTail(si);
        return true;
    };
    auto consider = [&](const Tweak &tw, int si, int kind) {
        planBlock(f, m_mp, tw, m_tables, false);
        if (tailSuitsDecoders(m_tables, before, tail.data(), tail.size(), true)) {
            if (!chosen || m_tables.bits < chosen->bits)
                chosen = Choice{tw, si, kind, m_tables.bits};
        } else if (!fallback && tailSuitsDecoders(m_tables, before, tail.data(), tail.size(), false)) {
            fallback = Choice{tw, si, kind, m_tables.bits};
        }
    };
    for (int si = -1; si < int(sites.size()) && !chosen; ++si)
        for (int kind = (si < 0 ? 0 : 1); kind < (si < 0 ? 1 : kKinds) && !chosen; ++kind)
            if (prepare(si, kind))
                consider(Tweak{}, si, kind);
    for (int si = -1; si < std::min<int>(4, int(sites.size())) && !chosen; ++si)
        for (int kind = (si < 0 ? 0 : 1); kind < (si < 0 ? 1 : kKinds); ++kind)
            if (prepare(si, kind))
                for (size_t i = 1; i < tweaks.size(); ++i)
                    consider(tweaks[i], si, kind);
    const Choice c = chosen ? *chosen : fallback ? *fallback : Choice{};
    f = m_blockFreqs;
    if (c.site >= 0) {
        const Site &s = sites[size_t(c.site)];
        variant(s, c.kind, repl);
        f.add(m_tokens[s.index], -1);
        for (Token t : repl)
            f.add(t);
        m_tokens.erase(m_tokens.begin() + std::ptrdiff_t(s.index));
        m_tokens.insert(m_tokens.begin() + std::ptrdiff_t(s.index), repl.begin(), repl.end());
    }
    planBlock(f, m_mp, c.tweak, m_tables);
    writeBlock(m_bw, m_tables, m_mp, m_tokens.data(), m_tokens.size());
    m_bw.padToByte();
    return writeOut(true);
}

tv::Expected<EncodeResult, EncodeError> Encoder::run(ByteSource &in) {
    int32_t pos = 0;
    bool first = true;
    for (;;) {
        int32_t shift = 0;
        if (m_mf.fill(in, pos, kSegment + 2 * kMaxMatch, shift) != MatchFinder::FillStatus::Ok)
            return tv::unexpected(EncodeError::ReadFailed);
        pos -= shift;
        m_inserted -= shift;
        if (pos >= m_mf.end())
            break;
        const int32_t segEnd = std::min(m_mf.end(), pos + kSegment);
        if (m_mp.optimal) {
            parseOptimal(pos, segEnd, first);
            pos = segEnd;
        } else {
            pos = parseLazy(pos, segEnd);
        }
        first = false;
        if (m_writeFailed)
            return tv::unexpected(EncodeError::WriteFailed);
    }
    if (!finish())
        return tv::unexpected(EncodeError::WriteFailed);
    EncodeResult r;
    r.originalSize = m_mf.bytesRead();
    r.packedSize = (m_bw.bitCount() + 7) / 8;
    r.crc = m_mf.crc();
    return r;
}

} // namespace

tv::Expected<EncodeResult, EncodeError> encodeStream(Method method, ByteSource &in, ByteSink &out) {
    const MethodParams *mp = methodParams(method);
    if (!mp)
        return tv::unexpected(EncodeError::UnsupportedMethod);
    try {
        auto encoder = std::make_unique<Encoder>(*mp, out);
        return encoder->run(in);
    } catch (const std::bad_alloc &) {
        return tv::unexpected(EncodeError::NoMemory);
    }
}

} // namespace unlha
