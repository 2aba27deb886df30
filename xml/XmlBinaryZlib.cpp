// The zlib coder of the binary form.
#include <zlib.h>

#include <cstdint>
#include <string>

#include "xml/XmlBinary.h"
#include "xml/XmlError.h"
#include "xml/XmlStreams.h"

namespace {

// Both coders move data through fixed buffers of this many bytes, so a single deflate or inflate
// call never reads or writes more than one chunk.
constexpr std::int32_t kChunk = 16384;
constexpr char kCoderName[] = "zlib";

// Closes a zlib stream however the coding ends.
struct DeflateGuard {
  // Each guard is made only after its init call has succeeded, so the matching end call runs
  // exactly once, on a started stream, including when EXmlError leaves the coder early.
  z_stream* z;
  ~DeflateGuard() { deflateEnd(z); }
};
struct InflateGuard {
  z_stream* z;
  ~InflateGuard() { inflateEnd(z); }
};

// A count of zero writes nothing; a short write raises EXmlError instead of dropping bytes.
void WriteAll(TStream& target, const unsigned char* bytes, std::int32_t count) {
  if (count > 0 && target.Write(bytes, count) != count) throw EXmlError("cannot write coded data");
}

}  // namespace

void XmlZlibEncode(TXmlDocument& /*document*/, TStream& source, TStream& target, std::string& coderName) {
  coderName = kCoderName;
  z_stream z{};
  if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) throw EXmlError("zlib cannot start");
  DeflateGuard guard{&z};
  // The source is always coded from its start, whatever its position was.
  source.SetPosition(0);
  unsigned char in[kChunk];
  unsigned char out[kChunk];
  int flush = Z_NO_FLUSH;
  do {
    const std::int32_t got = source.Read(in, kChunk);
    // A read of zero or less bytes ends the input, and the pass that follows calls deflate with
    // Z_FINISH and no input.
    flush = got > 0 ? Z_NO_FLUSH : Z_FINISH;
    z.next_in = in;
    z.avail_in = static_cast<uInt>(got > 0 ? got : 0);
    // A full output buffer means deflate may still hold output, so it is called again until it
    // leaves room to spare.
    do {
      z.next_out = out;
      z.avail_out = kChunk;
      if (deflate(&z, flush) == Z_STREAM_ERROR) throw EXmlError("zlib cannot code");
      WriteAll(target, out, kChunk - static_cast<std::int32_t>(z.avail_out));
    } while (z.avail_out == 0);
  } while (flush != Z_FINISH);
}

void XmlZlibDecode(TXmlDocument& /*document*/, TStream& source, TStream& target, std::string& coderName,
                   std::uint32_t plainSize) {
  coderName = kCoderName;
  source.SetPosition(0);
  target.SetPosition(0);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw EXmlError("zlib cannot start");
  InflateGuard guard{&z};
  unsigned char in[kChunk];
  unsigned char out[kChunk];
  // Output grows with what really comes out, never by the announced size.
  std::uint64_t produced = 0;
  bool ended = false;
  while (!ended) {
    const std::int32_t got = source.Read(in, kChunk);
    // The source ran out before zlib reported the end of its stream.
    if (got <= 0) throw EXmlError("zlib data error: coded data cut short");
    z.next_in = in;
    z.avail_in = static_cast<uInt>(got);
    while (z.avail_in > 0 || !ended) {
      z.next_out = out;
      z.avail_out = kChunk;
      const int result = inflate(&z, Z_NO_FLUSH);
      if (result == Z_NEED_DICT || result == Z_DATA_ERROR || result == Z_MEM_ERROR || result == Z_STREAM_ERROR)
        throw EXmlError("zlib data error");
      const std::int32_t made = kChunk - static_cast<std::int32_t>(z.avail_out);
      produced += static_cast<std::uint64_t>(made);
      // The count is checked before the write, so the target never holds more than plainSize
      // bytes: with plainSize 100 and a call yielding 16384 bytes, the error is raised and none of
      // them are written.
      if (produced > plainSize) throw EXmlError("plain size mismatch");
      WriteAll(target, out, made);
      if (result == Z_STREAM_END) {
        ended = true;
        // Bytes still unread in this buffer after the stream's end are data that follows it.
        if (z.avail_in > 0) throw EXmlError("zlib data error: data after the coded stream");
        break;
      }
      // Leaves the inner loop so that the next chunk of the source is read.
      if (result == Z_BUF_ERROR || (z.avail_in == 0 && z.avail_out != 0)) break;  // needs more input
    }
  }
  // A byte still left in the source after the stream's end counts as trailing data too.
  if (source.Read(in, 1) > 0) throw EXmlError("zlib data error: data after the coded stream");
  // Less output than announced is a fault just as more is.
  if (produced != plainSize) throw EXmlError("plain size mismatch");
  target.SetPosition(0);
}
