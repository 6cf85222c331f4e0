// The ISO-8601 reader of server times.
#include "fuzz_input.h"

#include "core/instant.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(tavro::fuzz::bytesOf(data, size));
    const auto instant = tavro::Instant::parse(text);
    if (!instant)
        return 0;
    // Our own text form of a time reads back as the same time.
    const auto again = tavro::Instant::parse(instant->toIso8601());
    if (!again || *again != *instant || again->isUtc() != instant->isUtc())
        tavro::fuzz::fail("ISO-8601 text of a parsed time not read back");
    (void)instant->toDateTime();
    return 0;
}
