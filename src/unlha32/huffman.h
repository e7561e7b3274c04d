#pragma once
// Huffman code lengths limited to 16 bits and the canonical codes the -lh5- family derives
// from them (shorter codes first, equal lengths in symbol order).

#include <cstdint>

namespace unlha {

// Fills lengths[0, n) from freq[0, n): 0 for unused symbols, otherwise at most maxLength
// bits. With two or more used symbols the code is complete (Kraft sum exactly 1). With one
// or none, every length is left 0 and the caller chooses the table's special form.
// Deterministic: equal frequencies are ordered by symbol. Returns the number of used
// symbols. n <= 1024.
int buildCodeLengths(const uint32_t *freq, int n, int maxLength, uint8_t *lengths);

// Canonical codes for lengths[0, n) (each <= 16): codes[s] holds the lengths[s] low bits.
void canonicalCodes(const uint8_t *lengths, int n, uint16_t *codes);

// Sum over used symbols of 2^(16 - length): 65536 exactly for a complete code.
uint32_t kraftSum(const uint8_t *lengths, int n);

} // namespace unlha
