#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

// The entry point every fuzz target defines; libFuzzer or the mutation driver calls it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace tavro::fuzz {

inline QByteArrayView bytesOf(const std::uint8_t *data, std::size_t size)
{
    return QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Stops the run with a report: the invariant a target checks did not hold.
[[noreturn]] inline void fail(const char *what)
{
    qFatal("fuzz invariant broken: %s", what);
}

} // namespace tavro::fuzz
