// The tap the host reports on "tavro.notify": the codec's value, then the tap reader.
#include "fuzz_input.h"

#include "notify/notify_tap.h"

#include <fenra/message_codec.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto value = fenra::StandardMessageCodec::decode(tavro::fuzz::bytesOf(data, size));
    if (!value)
        return 0;
    if (const auto tap = tavro::parseNotifyTap(*value)) {
        if (tap->kind().isEmpty() || tap->event().isEmpty())
            tavro::fuzz::fail("tap without kind or event");
    }
    return 0;
}
