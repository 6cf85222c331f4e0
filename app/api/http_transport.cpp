/*
 * Finds a header by scanning in order; with duplicate names the first one wins.
 */
#include "http_transport.h"

namespace tavro {

std::optional<QByteArray> findHeader(const HttpHeaders &headers, QByteArrayView name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

} // namespace tavro
