#pragma once

// The Win32 functions this codebase calls. On Windows this is the system's own header; on
// Linux it holds our own declarations with the Windows x64 layouts, implemented over
// libsodium (data protection) in the tavro_win32 library. Callers use the functions exactly
// as they would on Windows.

#ifdef _WIN32

#include <windows.h>
#include <dpapi.h>

#else

#include <cstddef>
#include <cstdint>

#define WINAPI

typedef int BOOL;
typedef unsigned char BYTE;
typedef std::uint32_t DWORD;
typedef char16_t WCHAR;
typedef WCHAR *LPWSTR;
typedef const WCHAR *LPCWSTR;
typedef void *PVOID;
typedef void *HLOCAL;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

static_assert(sizeof(WCHAR) == 2);
static_assert(sizeof(DWORD) == 4);

// Error codes, as GetLastError() reports them.
constexpr DWORD ERROR_INVALID_DATA = 13;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD NTE_BAD_KEY_STATE = 0x8009000B;

// ---- crypt32: data protection -------------------------------------------------------------

struct DATA_BLOB {
    DWORD cbData;
    BYTE *pbData;
};

static_assert(sizeof(DATA_BLOB) == 16);
static_assert(offsetof(DATA_BLOB, cbData) == 0);
static_assert(offsetof(DATA_BLOB, pbData) == 8);

struct CRYPTPROTECT_PROMPTSTRUCT {
    DWORD cbSize;
    DWORD dwPromptFlags;
    void *hwndApp;
    LPCWSTR szPrompt;
};

static_assert(sizeof(CRYPTPROTECT_PROMPTSTRUCT) == 24);

constexpr DWORD CRYPTPROTECT_UI_FORBIDDEN = 0x1;

extern "C" {

// Seals pDataIn for the current user into pDataOut, whose pbData the caller releases with
// LocalFree. Only the current user's scope is offered: descriptions are not kept, and
// optional entropy, prompts and flags other than CRYPTPROTECT_UI_FORBIDDEN are refused.
BOOL WINAPI CryptProtectData(DATA_BLOB *pDataIn, LPCWSTR szDataDescr,
                             DATA_BLOB *pOptionalEntropy, PVOID pvReserved,
                             CRYPTPROTECT_PROMPTSTRUCT *pPromptStruct, DWORD dwFlags,
                             DATA_BLOB *pDataOut);

// Opens a blob of CryptProtectData. A blob of another user, a short or altered blob, or a
// missing key fails with FALSE. ppszDataDescr, when given, receives NULL.
BOOL WINAPI CryptUnprotectData(DATA_BLOB *pDataIn, LPWSTR *ppszDataDescr,
                               DATA_BLOB *pOptionalEntropy, PVOID pvReserved,
                               CRYPTPROTECT_PROMPTSTRUCT *pPromptStruct, DWORD dwFlags,
                               DATA_BLOB *pDataOut);

// ---- kernel32 -----------------------------------------------------------------------------

// Releases memory that a function of this layer handed out. NULL on success.
HLOCAL WINAPI LocalFree(HLOCAL hMem);

// The error code of the calling thread's last failed call.
DWORD WINAPI GetLastError(void);
void WINAPI SetLastError(DWORD dwErrCode);

} // extern "C"

#endif
