/*
 * Gives decoding failures their fixed text, whatever input caused them.
 */
#include "remote/RemoteError.hpp"

namespace aurelune::remote {

RemoteDecodingError::RemoteDecodingError() : RemoteFailure(texts::kUnexpectedData) {}

} // namespace aurelune::remote
