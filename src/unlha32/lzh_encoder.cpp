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

// Tokens kept back from every full block so that the last block never ends up tiny: the
// last block must be at least 64 bits long for libarchive, and 32 tokens of at least one
// bit each on top of the smallest possible tables (43 bits) always are.
constexpr size_t kCarryTokens = 32;

struct Freqs {
    std::array<uint32_t, kNC> c{};
    std::array<uint32_t, kMaxNP> p{};

    void add(Token t, int sign = 1) {
        c[t.sym] += uint32_t(sign);
        if (t.sym >= 256)
            p[positionSymbol(t.q)] += uint32_t(sign);
    }
};

// Freedom in how one block's tables are written, used to tune the last block's length:
// give a length to one unused C symbol (the dummy partner of a lone C symbol, or a split
// leaf) or to one unused position symbol. Any complete code decodes the same tokens.
struct Tweak {
    int cExtra = -1;
    int pExtra = -1;
};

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

void planBlock(const Freqs &f, const MethodParams &mp, Tweak tw, Tables &t) {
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

class Encoder {
public:
    Encoder(const MethodParams &mp, ByteSink &out) : m_mp(mp), m_out(out), m_mf(mp) {
        m_tokens.reserve(size_t(mp.blockTokens) + kCarryTokens + 1);
    }

    tv::Expected<EncodeResult, EncodeError> run(ByteSource &in);

private:
    void emit(Token t) {
        m_tokens.push_back(t);
        m_freqs.add(t);
    }
    bool flushFullBlock();
    bool writeOut(bool all);
    bool finish();

    const MethodParams &m_mp;
    ByteSink &m_out;
    MatchFinder m_mf;
    BitWriter m_bw;
    std::vector<Token> m_tokens;
    Freqs m_freqs;
    Tables m_tables;
};

bool Encoder::writeOut(bool all) {
    if (!all && m_bw.bytes().size() < (size_t(1) << 16))
        return true;
    if (!m_bw.bytes().empty() && !m_out.write(m_bw.bytes().data(), m_bw.bytes().size()))
        return false;
    m_bw.dropBytes();
    return true;
}

bool Encoder::flushFullBlock() {
    const size_t n = size_t(m_mp.blockTokens);
    Freqs carry;
    for (size_t i = n; i < m_tokens.size(); ++i)
        carry.add(m_tokens[i]);
    Freqs block = m_freqs;
    for (int s = 0; s < kNC; ++s)
        block.c[s] -= carry.c[s];
    for (int k = 0; k < kMaxNP; ++k)
        block.p[k] -= carry.p[k];
    planBlock(block, m_mp, {}, m_tables);
    writeBlock(m_bw, m_tables, m_mp, m_tokens.data(), n);
    m_tokens.erase(m_tokens.begin(), m_tokens.begin() + std::ptrdiff_t(n));
    m_freqs = carry;
    return writeOut(false);
}

// The last block, re-encoded until the stream's last byte holds 6 or 7 unused bits (unar
// 1.10.1 reads past the end of streams whose last code ends close to the last byte) and
// the block is at least 64 bits long. The tokens near the end may be re-expressed (a match
// shortened, split, or turned into literals) and the tables may give a length to an unused
// symbol; every variant decodes to the same bytes.
bool Encoder::finish() {
    if (m_tokens.empty())
        return writeOut(true);
    const uint64_t before = m_bw.bitCount();
    auto acceptable = [before](uint64_t blockBits, bool needLength) {
        const uint64_t lastByteBits = (before + blockBits) % 8;
        return (lastByteBits == 1 || lastByteBits == 2) && (!needLength || blockBits >= 64);
    };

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

    std::vector<Tweak> tweaks{{}};
    for (int k = 0; k < m_mp.np; ++k)
        tweaks.push_back({-1, k});
    for (int u = 0; u < 24; ++u) {
        tweaks.push_back({u, -1});
        tweaks.push_back({kNC - 1 - u, -1});
        tweaks.push_back({255 - u, -1});
    }

    // First choice that meets both rules; failing that, the first that meets the last-byte
    // rule (a stream that short is under 8 bytes, and the caller stores such members).
    std::vector<Token> repl;
    struct Choice {
        Tweak tweak;
        int site = -1;
        int kind = 0;
    };
    std::optional<Choice> chosen, fallback;
    Freqs f;
    for (const Tweak &tw : tweaks) {
        for (int si = -1; si < int(sites.size()) && !chosen; ++si) {
            for (int kind = (si < 0 ? 0 : 1); kind < (si < 0 ? 1 : kKinds) && !chosen; ++kind) {
                f = m_freqs;
                if (si >= 0) {
                    if (!variant(sites[size_t(si)], kind, repl))
                        continue;
                    if (m_tokens.size() - 1 + repl.size() > size_t(kMaxBlockTokens))
                        continue;
                    f.add(m_tokens[sites[size_t(si)].index], -1);
                    for (Token t : repl)
                        f.add(t);
                }
                planBlock(f, m_mp, tw, m_tables);
                if (acceptable(m_tables.bits, true))
                    chosen = Choice{tw, si, kind};
                else if (!fallback && acceptable(m_tables.bits, false))
                    fallback = Choice{tw, si, kind};
            }
        }
        if (chosen)
            break;
    }
    const Choice c = chosen ? *chosen : fallback ? *fallback : Choice{};
    f = m_freqs;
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
    const MethodParams &mp = m_mp;
    int32_t pos = 0;
    int32_t inserted = 0; // positions below this are already in the chains
    for (;;) {
        int32_t shift = 0;
        if (m_mf.fill(in, pos, shift) != MatchFinder::FillStatus::Ok)
            return tv::unexpected(EncodeError::ReadFailed);
        pos -= shift;
        inserted -= shift;
        const int32_t end = m_mf.end();
        if (pos >= end)
            break;
        const uint8_t *data = m_mf.data();

        auto findAt = [&](int32_t p, int atLeast, int chain) -> Match {
            const int maxLen = int(std::min<int32_t>(kMaxMatch, end - p));
            if (maxLen < kMinMatch)
                return {};
            while (inserted < p)
                m_mf.insert(inserted++);
            ++inserted;
            return m_mf.insertAndFind(p, maxLen, chain, mp.niceLength, atLeast);
        };

        Match m = findAt(pos, 0, mp.maxChain);
        // One-step lazy evaluation: a longer match one byte later wins over this one.
        while (m.length >= kMinMatch && m.length < mp.lazyLength && pos + 1 < end) {
            const int chain = m.length >= mp.goodLength ? mp.maxChain / 4 : mp.maxChain;
            const Match next = findAt(pos + 1, m.length, chain);
            if (next.length <= m.length)
                break;
            emit(literalToken(data[pos]));
            ++pos;
            m = next;
        }
        if (m.length >= kMinMatch) {
            emit(matchToken(m.length, m.distance));
            const int32_t stop = std::min<int32_t>(pos + m.length, end - (kMinMatch - 1));
            while (inserted < stop)
                m_mf.insert(inserted++);
            pos += m.length;
        } else {
            emit(literalToken(data[pos]));
            ++pos;
        }
        if (m_tokens.size() >= size_t(mp.blockTokens) + kCarryTokens && !flushFullBlock())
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
