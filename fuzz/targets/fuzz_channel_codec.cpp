// The standard method codec of the host channels: values, calls and replies from any bytes.
#include "fuzz_input.h"

#include <fenra/message_codec.h>
#include <fenra/method_codec.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace fenra;
    const QByteArrayView bytes = tavro::fuzz::bytesOf(data, size);
    if (const auto value = StandardMessageCodec::decode(bytes)) {
        // A decoded value encodes to bytes that decode to the same value. Compared as bytes:
        // a NaN is a value too, and unequal to itself.
        const QByteArray encoded = StandardMessageCodec::encode(*value);
        const auto again = StandardMessageCodec::decode(encoded);
        if (!again || StandardMessageCodec::encode(*again) != encoded)
            tavro::fuzz::fail("codec value not read back");
    }
    if (const auto call = StandardMethodCodec::decodeMethodCall(bytes)) {
        const QByteArray encoded = StandardMethodCodec::encodeMethodCall(*call);
        const auto again = StandardMethodCodec::decodeMethodCall(encoded);
        if (!again || StandardMethodCodec::encodeMethodCall(*again) != encoded)
            tavro::fuzz::fail("method call not read back");
    }
    if (const auto reply = StandardMethodCodec::decodeReply(bytes))
        (void)StandardMethodCodec::encodeReply(*reply);
    return 0;
}
