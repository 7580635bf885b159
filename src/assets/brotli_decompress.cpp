/*
 * Decodes a whole Brotli buffer into a string. The entire input goes to a streaming decoder at
 * once, and output is drained through a 16 KiB chunk. The loop repeats only while the decoder
 * wants more output room. Success also requires the stream to end exactly where the buffer does.
 */
#include "assets/brotli_decompress.hpp"

#include <brotli/decode.h>

#include <array>
#include <memory>

namespace vornix {

Result<std::string> brotli_decompress(std::span<const unsigned char> compressed) {
  const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder{
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance};
  if (!decoder) return failure<std::string>("out of memory");

  std::string plain;
  std::size_t available_in = compressed.size();
  const std::uint8_t* next_in = compressed.data();
  std::array<std::uint8_t, 16384> chunk{};
  for (;;) {
    std::size_t available_out = chunk.size();
    std::uint8_t* next_out = chunk.data();
    const auto status = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                      &available_out, &next_out, nullptr);
    // Appends what this call wrote, the chunk size minus the room left, before looking at the
    // status. That way the output of the final call is kept.
    plain.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
    switch (status) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0) return failure<std::string>("trailing bytes after the Brotli stream");
        return success(std::move(plain));
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // All input was handed over in the first call, so a request for more means the data stops
        // mid-stream.
        return failure<std::string>("truncated Brotli stream");
      case BROTLI_DECODER_RESULT_ERROR:
        break;
    }
    // Reached only on ERROR, and the decoder's own error text is added.
    return failure<std::string>(
        std::string{"corrupt Brotli stream: "} +
        BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
  }
}

}  // namespace vornix
