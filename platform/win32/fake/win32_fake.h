#pragma once

#include "win32/win32.h"

#include <map>
#include <set>
#include <string>
#include <vector>

// The test double of the Win32 layer. A test links tavro_win32_fake, whose functions then
// take the place of the real ones, also for the calls made inside the application library.
// It records every data-protection call, can be told to fail the next calls, and tracks the
// blocks it hands out so that a test can see each one released with LocalFree.
//
// Its "protection" only prefixes the bytes with "fake:", so tests can read what was sealed.
namespace tavro::win32fake {

struct CryptCall {
    bool protect;           // CryptProtectData, else CryptUnprotectData
    std::string input;      // the bytes of pDataIn
    bool description;       // szDataDescr / ppszDataDescr given
    bool entropy;           // pOptionalEntropy given
    bool reserved;          // pvReserved given
    bool prompt;            // pPromptStruct given
    DWORD flags;
};

// Scripted refusals: after `pass` more calls succeed, the `fail` calls that follow fail.
struct FailureScript {
    int pass = 0;
    int fail = 0;
};

struct State {
    std::vector<CryptCall> cryptCalls;
    FailureScript protect;     // CryptProtectData
    FailureScript unprotect;   // CryptUnprotectData
    DWORD failError = ERROR_INVALID_DATA;
    std::set<void *> liveBlocks;   // handed out, not yet released
    int badFrees = 0;              // LocalFree of something that was not handed out
    std::map<void *, DWORD> plainBlocks; // opened plaintexts handed out, with their sizes
    int unwipedPlainFrees = 0;           // of those, released with bytes still in them
};

State &state();
void reset();

inline constexpr char kPrefix[] = "fake:";

} // namespace tavro::win32fake
