// One stretch of a -lh5-/-lh6-/-lh7- member: LZ77 tokens from the match finder through a
// parser, grouped into blocks that each carry their own Huffman tables.

#include "segment_encoder.h"

#include "parse_lazy.h"

#include <algorithm>

namespace unlha {

SegmentEncoder::SegmentEncoder(const MethodParams &mp, ByteSink *out)
    : m_mp(mp), m_mf(mp), m_planner(mp, out), m_optimal(mp, m_mf, m_planner) {}

std::optional<EncodeError> SegmentEncoder::parse(ByteSource &in, int32_t history) {
    // The history is smaller than the window's read-ahead, so the first fill brings it whole;
    // the parsers add its positions to the chains before their first search.
    int32_t pos = history;
    bool first = true;
    for (;;) {
        int32_t shift = 0;
        if (m_mf.fill(in, pos, kStep + 2 * kMaxMatch, shift) != MatchFinder::FillStatus::Ok)
            return EncodeError::ReadFailed;
        pos -= shift;
        if (pos >= m_mf.end())
            break;
        const int32_t segEnd = std::min(m_mf.end(), pos + kStep);
        if (m_mp.optimal) {
            m_optimal.parse(pos, segEnd, first);
            pos = segEnd;
        } else {
            pos = parseLazy(m_mp, m_mf, m_planner, pos, segEnd);
        }
        first = false;
        if (m_planner.writeFailed())
            return EncodeError::WriteFailed;
    }
    return std::nullopt;
}

bool SegmentEncoder::finish(uint64_t bitsBefore) {
    return m_planner.finish(m_mf.data(), m_mf.end(), bitsBefore);
}

} // namespace unlha
