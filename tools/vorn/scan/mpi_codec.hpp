// A computed chunk as bytes, to send it from the rank that computed it to the
// writing rank.  Values travel bit for bit (doubles as their bytes), so the
// writer stores exactly what a single process would; the ranks of one job run
// the same binary on machines of one architecture.
#ifndef VORN_TOOL_SCAN_MPI_CODEC_HPP
#define VORN_TOOL_SCAN_MPI_CODEC_HPP

#include "scan/output.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn_tool {

// The chunk's number, its rendered text and, with `with_results` (the writer
// needs them for HDF5 and for the colour map), every field of its results.
std::string encode_chunk(std::int64_t number, const chunk_t &chunk, bool with_results);

// The inverse: fills `chunk`, returns its number; throws io_error on bytes
// that are not a whole encoded chunk.
std::int64_t decode_chunk(std::string_view bytes, chunk_t &chunk);

}  // namespace vorn_tool

#endif  // VORN_TOOL_SCAN_MPI_CODEC_HPP
