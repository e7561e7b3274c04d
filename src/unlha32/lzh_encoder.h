#pragma once
// The -lh5-/-lh6-/-lh7- bit-stream encoder: one implementation, parameterised by method.
// Streams: memory stays bounded whatever the input size.

#include "command.h"
#include "common/expected.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace unlha {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to n bytes into buf; 0 at the end; nullopt on a read error.
    virtual std::optional<size_t> read(uint8_t *buf, size_t n) = 0;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // All n bytes or false (the caller asks the sink why: disk full, other error).
    virtual bool write(const uint8_t *buf, size_t n) = 0;
};

struct EncodeResult {
    uint64_t originalSize = 0;
    uint64_t packedSize = 0; // bytes written to the sink
    uint16_t crc = 0;        // CRC-16 of the original bytes
};

enum class EncodeError { ReadFailed, WriteFailed, NoMemory, UnsupportedMethod };

// Compresses everything `in` gives into `out` with method Lh5, Lh6 or Lh7 (any other method:
// UnsupportedMethod). Output is deterministic: the same input and method give the same bytes.
// Memory stays under 2 MiB whatever the input size; exceptions never leave it.
//
// What the caller must know:
// - Store the member (-lh0-) when packedSize >= originalSize, and also whenever packedSize is
//   under 8 bytes: such a stream is one block shorter than 64 bits, which libarchive cannot
//   read. (Inputs that short gain nothing anyway; packedSize is 0 for an empty input, which
//   is stored as an empty -lh0- member.)
// - The stream's last byte always holds 6 or 7 zero padding bits (unar 1.10.1 rejects many
//   streams whose last code ends near the last byte). Never append anything to the stream:
//   the compressed size must be exactly packedSize.
// - The sink receives the stream in pieces; on failure (ReadFailed, WriteFailed, NoMemory)
//   part of it may already have been written, and the caller discards the member.
// - result.crc is the CRC-16 of the bytes read, for the member header.
tv::Expected<EncodeResult, EncodeError> encodeStream(Method method, ByteSource &in, ByteSink &out);

// CRC-16 (reflected 0xA001, start 0) continued over more bytes.
uint16_t crc16Update(uint16_t crc, const uint8_t *data, size_t n);

} // namespace unlha
