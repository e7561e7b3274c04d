#pragma once
// The one table that tells -lh5-, -lh6- and -lh7- apart. Everything else in the encoder is
// shared: the methods differ only in window size, position alphabet and search effort.

#include "command.h"

#include <cstdint>

namespace unlha {

// Bit-stream constants common to the three methods.
inline constexpr int kMinMatch = 3;
inline constexpr int kMaxMatch = 256;
inline constexpr int kNC = 256 + kMaxMatch - kMinMatch + 1; // literal/length alphabet: 510
inline constexpr int kCBit = 9;                             // width of the C-table count
inline constexpr int kNT = 19;                              // code-length alphabet
inline constexpr int kTBit = 5;                             // width of the T-table count
inline constexpr int kMaxCodeLength = 16;                   // every table, every decoder
inline constexpr int kMaxNP = 17;                           // largest position alphabet
inline constexpr int kMaxBlockTokens = 65535;               // a block's 16-bit count

struct MethodParams {
    const char *id; // as in the member header, e.g. "-lh5-"
    int dictBits;   // window of 1 << dictBits bytes; the largest distance equals it
    int np;         // position symbols 0 .. np-1
    int pbit;       // width of the P-table count field
    int hashBits;   // size of the match finder's head table
    int maxChain;   // candidates tried per position: chain links (lazy) or tree nodes
    int niceLength; // a match this long ends the search at once
    int lazyLength; // a match shorter than this is compared with the one a byte later
    int goodLength; // a match this long quarters the effort of the lazy look-ahead
    bool optimal;   // cheapest-path parse under the block's prices, else lazy matching
    int allLengths; // optimal parse: every length up to this is tried, longer ones whole
    int passes;     // optimal parse: parses of each stretch, each under the prices the last found
    int byteValue;  // lazy parse: what covering one byte is worth, in quarter bits

    uint32_t dictSize() const { return uint32_t(1) << dictBits; }
};

// -lh5- is the default and has to be fast: lazy matching over long hash chains (its window
// is small, so a deep search is cheap, and the positions a match covers cost two stores
// each). -lh6- and -lh7- are chosen for size: a cheapest-path parse over match trees, each
// stretch parsed twice, the second time under the prices of the first path (see
// bench/lzh/README.md for what other settings gave).
inline constexpr MethodParams kMethodTable[] = {
    // id      dict np pbit hash chain nice lazy good optimal all passes value
    {"-lh5-", 13, 14, 4, 14, 128, 128, 32, 16, false, 0, 0, 24},
    {"-lh6-", 15, 16, 5, 15, 32, 256, 0, 0, true, 128, 2, 0},
    {"-lh7-", 16, 17, 5, 16, 32, 256, 0, 0, true, 128, 2, 0},
};

// Parameters of Lh5, Lh6 or Lh7; nullptr for any other method.
inline const MethodParams *methodParams(Method m) {
    switch (m) {
    case Method::Lh5:
        return &kMethodTable[0];
    case Method::Lh6:
        return &kMethodTable[1];
    case Method::Lh7:
        return &kMethodTable[2];
    default:
        return nullptr;
    }
}

} // namespace unlha
