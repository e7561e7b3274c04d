/*
 * Decoding goes block by block: decodeLhStream reads a 16-bit token count, then the T, C and P
 * tables in that order, since the C table's lengths are themselves coded with T. Tokens then
 * become literals or copies out of the data decoded so far, which serves as the dictionary across
 * blocks. BitReader holds the one shared position. A broken rule throws detail::Fail from any
 * depth, and decodeLhStream turns it into Decoded::error, so callers see no exception for a bad
 * stream.
 */
#pragma once
// A strict -lh5-/-lh6-/-lh7- decoder for tests: it refuses everything that one of the common
// decoders refuses (incomplete or oversubscribed tables, codes over 16 bits, zero runs past
// the table, references before the start or past the end, leftover block counts, non-zero
// padding, unread bytes) and reports the stream's shape so tests can check the writer's rules.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lhtest {

// The three block vectors grow together, one entry per finished block. After an error they cover
// the blocks before it, while totalBits, unusedBitsInLastByte and peekPastEnd may still hold their
// defaults.
struct StreamShape {
    std::vector<uint32_t> blockTokens; // COUNT of each block
    std::vector<uint64_t> blockBits;   // length of each block in bits
    std::vector<uint64_t> blockEnds;   // bytes decoded up to the end of each block
    uint64_t totalBits = 0;            // without the final padding
    int unusedBitsInLastByte = 0;      // padding bits in the last byte (0..7)
    bool oneSymbolCTable = false;      // some block used the n = 0 form of the C table
    int longestCode = 0;               // over all codes of all tables
    uint32_t longestDistance = 0;
    // Some symbol starts so close to the end that peeking min(longest code of its table, 10)
    // bits from its start passes the last byte (unar 1.10.1 fails on that).
    bool peekPastEnd = false;
};

// On an error, data keeps the bytes decoded before the failure.
struct Decoded {
    std::optional<std::string> error; // nullopt: decoded cleanly
    std::vector<uint8_t> data;
    StreamShape shape;
};

// np is the number of P symbols and pbit the width of that table's count field. The largest
// symbol, np - 1, reaches offset 2^(np-1) - 1: for np = 14 that is 8191, the last one in a 13-bit
// dictionary.
struct LhParams {
    int dictBits; // 13, 15, 16
    int np;       // 14, 16, 17
    int pbit;     // 4, 5, 5
};

inline LhParams lhParamsForDictBits(int dictBits) {
    if (dictBits == 13)
        return {13, 14, 4};
    if (dictBits == 15)
        return {15, 16, 5};
    return {16, 17, 5};
}

namespace detail {

struct Fail {
    std::string what;
};

class BitReader {
public:
    BitReader(const uint8_t *p, size_t n) : m_p(p), m_n(n) {}
    // Takes the highest bit of each byte first: from the byte 0xA0, get(3) gives binary 101, which
    // is 5. The end is checked per bit, so the last bit of the stream is still readable.
    uint32_t get(int bits) {
        uint32_t v = 0;
        for (int i = 0; i < bits; ++i) {
            if (m_pos >= uint64_t(m_n) * 8)
                throw Fail{"read past the end of the stream"};
            v = (v << 1) | ((m_p[m_pos >> 3] >> (7 - (m_pos & 7))) & 1u);
            ++m_pos;
        }
        return v;
    }
    uint64_t pos() const { return m_pos; }
    // Set by Code::decode and not cleared again, so one late symbol marks the whole stream.
    bool peekPastEnd = false;
    size_t size() const { return m_n; }
    const uint8_t *bytes() const { return m_p; }

private:
    const uint8_t *m_p;
    size_t m_n;
    uint64_t m_pos = 0;
};

// Canonical code from lengths; `single` >= 0 means the zero-bit one-symbol form.
class Code {
public:
    void setSingle(int symbol) {
        m_single = symbol;
        m_lengths.clear();
    }
    // Lengths are indexed by symbol, 0 meaning unused. `longest` is the caller's running maximum
    // over all tables; m_longest belongs to this table alone.
    void setLengths(const std::vector<int> &lengths, int &longest) {
        m_single = -1;
        m_lengths = lengths;
        uint64_t kraft = 0;
        int used = 0;
        for (int len : lengths) {
            if (len > 16)
                throw Fail{"code length over 16"};
            if (len) {
                // Each code counts as its share of 2^16, so a complete table sums to exactly
                // 65536: lengths 1, 2, 2 give 32768 + 16384 + 16384.
                kraft += uint64_t(1) << (16 - len);
                ++used;
                longest = std::max(longest, len);
            }
        }
        if (used == 0)
            throw Fail{"table without any symbol"};
        m_longest = 0;
        for (int len : lengths)
            m_longest = std::max(m_longest, len);
        if (kraft != (uint64_t(1) << 16))
            throw Fail{used == 1 ? "one-symbol table written as a 1-bit code"
                                 : "incomplete or oversubscribed table"};
        m_count.assign(17, 0);
        for (int len : lengths)
            ++m_count[size_t(len)];
        m_count[0] = 0;
        m_sorted.clear();
        // Ordering by length, then by symbol, is the canonical order that decode indexes into.
        for (int len = 1; len <= 16; ++len)
            for (size_t s = 0; s < lengths.size(); ++s)
                if (lengths[s] == len)
                    m_sorted.push_back(int(s));
    }
    int decode(BitReader &br) const {
        if (m_single >= 0)
            return m_single;
        // With 800 bits in the stream, a symbol starting at bit 795 in a table whose longest code
        // is 7 would peek to 802 and sets the flag. One-symbol tables have returned already, as
        // they read no bits.
        if (br.pos() + uint64_t(std::min(m_longest, 10)) > uint64_t(br.size()) * 8)
            br.peekPastEnd = true;
        uint32_t code = 0, first = 0;
        size_t index = 0;
        for (int len = 1; len <= 16; ++len) {
            code |= br.get(1);
            const uint32_t count = m_count[size_t(len)];
            // `first` is the lowest code of this length and `index` its place in m_sorted. With
            // lengths 1, 2, 2 and bits 11: at length 1, 1 - 0 is not below 1; at length 2, first
            // is 2 and 3 - 2 = 1 picks m_sorted[1 + 1].
            if (code - first < count)
                return m_sorted[index + (code - first)];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        throw Fail{"bad code"};
    }

private:
    int m_single = -1;
    int m_longest = 0;
    std::vector<int> m_lengths;
    std::vector<uint32_t> m_count;
    std::vector<int> m_sorted;
};

// Lengths 0 to 6 take three bits. From 7 on, each further 1 bit adds one and a 0 ends it: 1110 is
// 7, 11110 is 8.
inline int readPtLength(BitReader &br) {
    int len = int(br.get(3));
    if (len == 7) {
        while (br.get(1)) {
            ++len;
            if (len > 16)
                throw Fail{"pt length over 16"};
        }
    }
    return len;
}

// T-table (withSkip) or P-table.
inline void readPtTable(BitReader &br, Code &code, int countBits, int maxSymbols, bool withSkip,
                        int &longest) {
    const int n = int(br.get(countBits));
    if (n == 0) {
        const int value = int(br.get(countBits));
        if (value >= maxSymbols)
            throw Fail{"one-symbol table value out of range"};
        code.setSingle(value);
        return;
    }
    if (n > maxSymbols)
        throw Fail{"table count too large"};
    std::vector<int> lengths(size_t(maxSymbols), 0);
    for (int i = 0; i < n; ++i) {
        lengths[size_t(i)] = readPtLength(br);
        if (withSkip && i == 2) {
            const int z = int(br.get(2));
            // The two bits after the third length count further zero lengths. With n = 6 and z =
            // 2, symbols 3 and 4 stay 0 and reading resumes at 5. They are present even when n is
            // 3, where z must be 0.
            if (z > n - 3)
                throw Fail{"T-table skip past its count"};
            i += z;
        }
    }
    code.setLengths(lengths, longest);
}

inline void readCTable(BitReader &br, const Code &t, Code &c, bool &oneSymbol, int &longest) {
    // 256 literals plus 254 match lengths, 3 to 256.
    constexpr int kNC = 510;
    const int n = int(br.get(9));
    if (n == 0) {
        const int value = int(br.get(9));
        if (value >= kNC)
            throw Fail{"one-symbol C value out of range"};
        c.setSingle(value);
        oneSymbol = true;
        return;
    }
    if (n > kNC)
        throw Fail{"C-table count too large"};
    std::vector<int> lengths(kNC, 0);
    int i = 0;
    while (i < n) {
        const int sym = t.decode(br);
        int run = 0;
        if (sym == 0)
            run = 1;
        else if (sym == 1)
            run = int(br.get(4)) + 3;
        else if (sym == 2)
            run = int(br.get(9)) + 20;
        else {
            // T symbols 0 to 2 are zero runs of 1, 3 to 18 and 20 to 531, so real lengths are
            // shifted by 2: symbol 18 means length 16.
            lengths[size_t(i++)] = sym - 2;
            continue;
        }
        if (i + run > n)
            throw Fail{"zero run past the C-table count"};
        i += run;
    }
    c.setLengths(lengths, longest);
}

} // namespace detail

// Decodes a whole stream that must give exactly originalSize bytes.
inline Decoded decodeLhStream(const uint8_t *stream, size_t size, LhParams params, uint64_t originalSize) {
    using namespace detail;
    Decoded out;
    BitReader br(stream, size);
    const uint64_t dictSize = uint64_t(1) << params.dictBits;
    try {
        // With originalSize 0 no block is read, and the size check below then accepts just an
        // empty stream.
        while (out.data.size() < originalSize) {
            const uint64_t start = br.pos();
            const uint32_t count = br.get(16);
            if (count == 0)
                throw Fail{"block count 0"};
            Code t, c, p;
            readPtTable(br, t, 5, 19, true, out.shape.longestCode);
            readCTable(br, t, c, out.shape.oneSymbolCTable, out.shape.longestCode);
            readPtTable(br, p, params.pbit, params.np, false, out.shape.longestCode);
            for (uint32_t i = 0; i < count; ++i) {
                if (out.data.size() >= originalSize)
                    throw Fail{"block count goes past the original size"};
                const int sym = c.decode(br);
                if (sym < 256) {
                    out.data.push_back(uint8_t(sym));
                    continue;
                }
                const uint64_t len = uint64_t(sym - 253);
                const int k = p.decode(br);
                // k = 5 with extra bits 0110 gives q = 16 + 6 = 22, a distance of 23, as q = 0
                // means the previous byte.
                const uint64_t q = k < 2 ? uint64_t(k) : (uint64_t(1) << (k - 1)) + br.get(k - 1);
                if (q >= dictSize)
                    throw Fail{"distance beyond the dictionary"};
                if (q + 1 > out.data.size())
                    throw Fail{"reference before the start"};
                if (out.data.size() + len > originalSize)
                    throw Fail{"match past the original size"};
                out.shape.longestDistance = std::max(out.shape.longestDistance, uint32_t(q + 1));
                const size_t from = out.data.size() - size_t(q) - 1;
                // Copying byte by byte lets a match overlap its own output: q = 0 with len 5
                // repeats the last byte five times.
                for (uint64_t j = 0; j < len; ++j)
                    out.data.push_back(out.data[from + size_t(j)]);
            }
            out.shape.blockTokens.push_back(count);
            out.shape.blockBits.push_back(br.pos() - start);
            out.shape.blockEnds.push_back(out.data.size());
        }
        out.shape.totalBits = br.pos();
        out.shape.peekPastEnd = br.peekPastEnd;
        // 61 bits used round up to 8 bytes, leaving 3 padding bits to check with mask 7. BitReader
        // stops at the end, so bytesUsed cannot exceed size and the subtraction below does not
        // wrap.
        const uint64_t bytesUsed = (br.pos() + 7) / 8;
        if (bytesUsed != size)
            throw Fail{"stream has " + std::to_string(size - bytesUsed) + " unread bytes"};
        out.shape.unusedBitsInLastByte = int(bytesUsed * 8 - br.pos());
        if (out.shape.unusedBitsInLastByte &&
            (stream[size - 1] & ((1u << out.shape.unusedBitsInLastByte) - 1)))
            throw Fail{"non-zero padding bits"};
    } catch (const Fail &f) {
        out.error = f.what + " (at bit " + std::to_string(br.pos()) + ")";
    }
    return out;
}

} // namespace lhtest
