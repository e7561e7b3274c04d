// Block tables and bits of the -lh5- family (see block_coder.h).
#include "block_coder.h"

#include "huffman.h"

#include <algorithm>

namespace unlha {

namespace {

// Only between two symbols that both have a code: a tweak chosen on one plan is tried on
// variants of the block whose used symbols differ, and giving a used symbol the length 0 of
// an unused one would leave it without a code.
inline void swapLengths(uint8_t *len, int n, const int (&pair)[2]) {
    if (pair[0] >= 0 && pair[1] >= 0 && pair[0] < n && pair[1] < n && len[pair[0]] && len[pair[1]])
        std::swap(len[pair[0]], len[pair[1]]);
}

// Bits of one length in the T-/P-table layout: 3 bits up to 6, then a unary-like form.
inline int ptLengthBits(int len) {
    return len <= 6 ? 3 : len - 3;
}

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

// The tables and exact size for C lengths built from cFreq (the block's own frequencies, or
// a flattened form of them).
void planWith(const Freqs &f, const uint32_t *cFreq, int cMaxLength, const MethodParams &mp, Tweak tw,
              Tables &t) {
    // C: literal/length code. A lone symbol gets a dummy partner (both 1 bit): the
    // one-symbol form trips libarchive and jlha at some bit alignments.
    const int cUsed = buildCodeLengths(cFreq, kNC, cMaxLength, t.cLen.data());
    if (cUsed == 1) {
        const int s =
            int(std::find_if(f.c.begin(), f.c.end(), [](uint32_t v) { return v != 0; }) - f.c.begin());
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
        t.tSingle =
            int(std::find_if(tFreq.begin(), tFreq.end(), [](uint32_t v) { return v != 0; }) - tFreq.begin());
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
    // A tweak must never leave a used symbol without a code: such a plan is never the
    // smallest.
    for (int s = 0; s < kNC; ++s)
        if (f.c[size_t(s)] && !t.cLen[size_t(s)])
            t.bits = UINT64_MAX;
    if (t.pSingle < 0)
        for (int k = 0; k < np; ++k)
            if (f.p[size_t(k)] && !t.pLen[size_t(k)])
                t.bits = UINT64_MAX;
}

} // namespace

void planBlock(const Freqs &f, const MethodParams &mp, Tweak tw, Tables &t, bool withCodes) {
    // The C table can cost as much as the tokens (short blocks, many symbols used once): a
    // flatter code, whose lengths take fewer distinct values and so cost less to send, may
    // come out smaller. The exact size decides.
    uint64_t tokens = 0;
    int used = 0;
    for (uint32_t v : f.c) {
        tokens += v;
        used += v != 0;
    }
    constexpr int kShapes = 7;
    auto plan = [&](int shape, Tables &out) {
        if (shape == 0) {
            planWith(f, f.c.data(), kMaxCodeLength, mp, tw, out);
        } else {
            const uint32_t add = shape <= 3 ? 1 : uint32_t(tokens / uint64_t(std::max(used, 1)) + 1);
            const int maxLength = (shape - 1) % 3 == 0 ? kMaxCodeLength : (shape - 1) % 3 == 1 ? 10 : 8;
            std::array<uint32_t, kNC> flat;
            for (int s = 0; s < kNC; ++s)
                flat[size_t(s)] = f.c[size_t(s)] ? f.c[size_t(s)] * 2 + add : 0;
            planWith(f, flat.data(), maxLength, mp, tw, out);
        }
        out.cShape = shape;
    };
    if (tw.cShape >= 0 && tw.cShape < kShapes) {
        plan(tw.cShape, t);
    } else {
        plan(0, t);
        if (used > 2) {
            Tables alt;
            for (int shape = 1; shape < kShapes; ++shape) {
                if ((shape - 1) % 3 == 2 && used > 256)
                    continue; // 8-bit lengths cannot give every used symbol a code
                plan(shape, alt);
                if (alt.bits < t.bits)
                    t = alt;
            }
        }
    }
    if (!withCodes)
        return;
    canonicalCodes(t.cLen.data(), kNC, t.cCode.data());
    canonicalCodes(t.tLen.data(), kNT, t.tCode.data());
    canonicalCodes(t.pLen.data(), mp.np, t.pCode.data());
}

namespace {

void putPtLength(BitWriter &bw, int len) {
    if (len <= 6)
        bw.put(uint32_t(len), 3);
    else
        bw.put((uint32_t(1) << (len - 3)) - 2, len - 3);
}

} // namespace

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

} // namespace unlha
