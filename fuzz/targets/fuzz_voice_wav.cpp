// The WAV reader of voice messages, over any bytes.
#include "fuzz_input.h"

#include "media/voice_wav.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes = tavro::fuzz::bytesOf(data, size);
    const auto wav = tavro::parsePcmWav(bytes);
    if (!wav)
        return 0;
    // The samples are a view into the input, never past its end.
    if (wav->data.isEmpty() || wav->data.data() < bytes.data()
        || wav->data.data() + wav->data.size() > bytes.data() + bytes.size())
        tavro::fuzz::fail("WAV data outside the input");
    if (wav->bytesPerSecond() <= 0)
        tavro::fuzz::fail("WAV rate not positive");
    // What we write, we read back.
    const QByteArray written = tavro::pcmWav(wav->data);
    const auto again = tavro::parsePcmWav(written);
    if (!again || again->data != wav->data)
        tavro::fuzz::fail("written WAV not read back");
    return 0;
}
