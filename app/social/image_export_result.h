#pragma once

#include <QString>

namespace tavro {

// The outcome of saving or sharing a PNG image: whether it went through and the sentence shown.
struct ImageExportResult {
    bool ok = false;
    QString message;

    bool operator==(const ImageExportResult &) const = default;
};

} // namespace tavro
