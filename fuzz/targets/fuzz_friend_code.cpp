// The friend-code reader of scanned and pasted texts.
#include "fuzz_input.h"

#include "validation/friend_code.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(tavro::fuzz::bytesOf(data, size));
    const auto publicId = tavro::publicIdFromFriendQr(text);
    (void)tavro::isPublicFriendQrPayload(text);
    (void)tavro::friendQrRejectReason(text);
    if (!publicId)
        return 0;
    // The code drawn for an accepted id is public and gives the same id back.
    const QString drawn = QString::fromUtf16(tavro::kFriendCodePrefix) + *publicId;
    if (!tavro::isPublicFriendQrPayload(drawn) || tavro::publicIdFromFriendQr(drawn) != publicId)
        tavro::fuzz::fail("friend code of an accepted id not read back");
    return 0;
}
