/*
 * Stands in for the data-protection calls, LocalFree and the last-error pair, with one shared
 * State that tests script and inspect. A protect or unprotect call is recorded first, then checked
 * against its failure script, and only then hands out a block. LocalFree takes such blocks back,
 * counts anything else as a bad free and notes plaintext released without being zeroed.
 */
#include "win32_fake.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tavro::win32fake {

State &state()
{
    static State s;
    return s;
}

void reset()
{
    // Frees what was never released before the set that lists it is replaced; pointers a test
    // still holds are dead afterwards. The last error is left as it was.
    for (void *block : state().liveBlocks)
        std::free(block);
    state() = State{};
}

} // namespace tavro::win32fake

using namespace tavro::win32fake;

namespace {

thread_local DWORD lastError = 0;

BOOL hand(const std::string &bytes, DATA_BLOB *out)
{
    // The extra byte keeps the request above zero, so empty data also gets a block of its own to
    // track.
    auto *block = static_cast<BYTE *>(std::malloc(bytes.size() + 1));
    std::memcpy(block, bytes.data(), bytes.size());
    state().liveBlocks.insert(block);
    out->cbData = DWORD(bytes.size());
    out->pbData = block;
    return TRUE;
}

std::string bytesOf(const DATA_BLOB *blob)
{
    return blob && blob->cbData ? std::string(reinterpret_cast<const char *>(blob->pbData), blob->cbData)
                                : std::string();
}

bool scriptedFailure(FailureScript &script)
{
    // With pass = 1 and fail = 2 the first call succeeds, the second and third fail, and the
    // fourth succeeds again.
    if (script.pass > 0) {
        --script.pass;
        return false;
    }
    if (script.fail <= 0)
        return false;
    --script.fail;
    lastError = state().failError;
    return true;
}

} // namespace

extern "C" {

BOOL WINAPI CryptProtectData(DATA_BLOB *pDataIn, LPCWSTR szDataDescr, DATA_BLOB *pOptionalEntropy,
                             PVOID pvReserved, CRYPTPROTECT_PROMPTSTRUCT *pPromptStruct,
                             DWORD dwFlags, DATA_BLOB *pDataOut)
{
    const std::string input = bytesOf(pDataIn);
    state().cryptCalls.push_back({true, input, szDataDescr != nullptr, pOptionalEntropy != nullptr,
                                  pvReserved != nullptr, pPromptStruct != nullptr, dwFlags});
    if (scriptedFailure(state().protect))
        return FALSE;
    return hand(kPrefix + input, pDataOut);
}

BOOL WINAPI CryptUnprotectData(DATA_BLOB *pDataIn, LPWSTR *ppszDataDescr,
                               DATA_BLOB *pOptionalEntropy, PVOID pvReserved,
                               CRYPTPROTECT_PROMPTSTRUCT *pPromptStruct, DWORD dwFlags,
                               DATA_BLOB *pDataOut)
{
    const std::string input = bytesOf(pDataIn);
    state().cryptCalls.push_back({false, input, ppszDataDescr != nullptr,
                                  pOptionalEntropy != nullptr, pvReserved != nullptr,
                                  pPromptStruct != nullptr, dwFlags});
    if (scriptedFailure(state().unprotect))
        return FALSE;
    if (input.rfind(kPrefix, 0) != 0) {
        lastError = ERROR_INVALID_DATA;
        return FALSE;
    }
    hand(input.substr(std::strlen(kPrefix)), pDataOut);
    // Remembers the size, which LocalFree is not told but needs to look for leftover bytes. Sealed
    // blocks are not entered and so are not checked.
    state().plainBlocks[pDataOut->pbData] = pDataOut->cbData;
    return TRUE;
}

HLOCAL WINAPI LocalFree(HLOCAL hMem)
{
    if (!hMem)
        return nullptr;
    // The erase is also the lookup: a second release of the same block finds nothing, is counted
    // and touches no memory. Handing the pointer back signals failure, as the real function does.
    if (state().liveBlocks.erase(hMem) == 0) {
        ++state().badFrees;
        return hMem;
    }
    if (const auto plain = state().plainBlocks.find(hMem); plain != state().plainBlocks.end()) {
        const auto *bytes = static_cast<const BYTE *>(hMem);
        // Must read the block before it is freed. One non-zero byte is enough to count it; an
        // empty plaintext is not counted.
        if (std::any_of(bytes, bytes + plain->second, [](BYTE b) { return b != 0; }))
            ++state().unwipedPlainFrees;
        state().plainBlocks.erase(plain);
    }
    std::free(hMem);
    return nullptr;
}

DWORD WINAPI GetLastError(void)
{
    return lastError;
}

void WINAPI SetLastError(DWORD dwErrCode)
{
    lastError = dwErrCode;
}

} // extern "C"
