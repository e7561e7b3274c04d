#pragma once
// Groups a parser's tokens into blocks. Tokens come in chunks; a chunk either joins the open
// block or, when coding it with its own tables is cheaper, closes the open block and starts
// the next one. A closed block is written at once, so only the open block and one chunk are
// ever held. The prices the parsers use come from the open block's tables.

#include "bit_writer.h"
#include "block_coder.h"
#include "lzh_encoder.h"

#include <cstdint>
#include <vector>

namespace unlha {

class BlockPlanner {
public:
    // Whole bytes go to `out` in pieces of 64 KiB; with no sink they stay in bits().
    BlockPlanner(const MethodParams &mp, ByteSink *out);

    // Forgets everything held, for another stream; the bits start empty.
    void restart();

    void emit(Token t) {
        m_tokens.push_back(t);
        m_chunkFreqs.add(t);
        if (m_tokens.size() - m_blockEnd >= kChunkTokens)
            endChunk();
    }
    const Prices &prices() const { return m_prices; }
    void setPrices(const Prices &p) { m_prices = p; }
    // Prices from the tables the open block would have with `more` tokens of these
    // frequencies added.
    Prices pricesWith(const Freqs &more);

    // Writes everything held as complete blocks, so that the next token starts a block
    // (the end of a piece of a member that is encoded apart from the rest).
    bool endSegment();

    // Writes everything held as the member's last block (or two), with an end that suits
    // every decoder; `data` up to `end` is the window the last tokens were parsed from, and
    // `bitsBefore` the bits of the member written before this planner's first. With a sink,
    // pads to a byte and hands everything over.
    bool finish(const uint8_t *data, int32_t end, uint64_t bitsBefore);

    bool writeFailed() const { return m_writeFailed; }
    BitWriter &bits() { return m_bw; }

private:
    static constexpr size_t kChunkTokens = 4096;
    static constexpr size_t kMaxOpenBlock = size_t(kMaxBlockTokens) - kChunkTokens - 2 * kMaxMatch;

    void planChunk(const Freqs &f, Tables &t);
    void endChunk();
    bool writeOpenBlock();
    bool writeOut(bool all);

    const MethodParams &m_mp;
    ByteSink *m_out;
    BitWriter m_bw;
    bool m_writeFailed = false;
    std::vector<Token> m_tokens; // the open block [0, m_blockEnd), then the current chunk
    size_t m_blockEnd = 0;
    Freqs m_blockFreqs, m_chunkFreqs;
    uint64_t m_blockBits = 0; // of the open block alone
    TablePlanner m_plan, m_variantPlan;
    Tables m_tables, m_scratch, m_alt, m_chosen, m_fallback;
    int m_shape = -1; // the form of C code last chosen by a full search, -1 before the first
    Prices m_prices;
};

} // namespace unlha
