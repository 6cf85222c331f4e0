#pragma once

// The Win32 functions this codebase calls. On Windows this is the system's own header; on
// Linux it holds our own declarations with the Windows x64 layouts: data protection and the
// kernel helpers in tavro_win32 (libsodium), windows, messages, tray, flash, the open-file
// dialog, registry, DWM, console and COM in tavro_win32_ui (Qt). Callers use the functions
// exactly as they would on Windows.

#if defined(_WIN32) && !defined(TAVRO_WIN32_OWN_DECLARATIONS)

#include "win32_system.h"

#else

// The functions below have C linkage, as on Windows. The Windows check reads these
// declarations next to the system's own ones, in a namespace of their own and without C
// linkage (two C functions of one name cannot have two types).
#ifdef TAVRO_WIN32_OWN_DECLARATIONS
#define TAVRO_WIN32_C_FUNCTIONS inline namespace c_functions
#else
#define TAVRO_WIN32_C_FUNCTIONS extern "C"
#endif

#include <cstddef>
#include <cstdint>

#define WINAPI

typedef int BOOL;
typedef unsigned char BYTE;
typedef std::uint32_t DWORD;
typedef char16_t WCHAR;
// A UTF-16 literal of WCHAR: u"..." here, L"..." on Windows.
#define WTEXT(text) u##text
typedef WCHAR *LPWSTR;
typedef const WCHAR *LPCWSTR;
typedef void *PVOID;
typedef void *HLOCAL;
typedef void *LPVOID;
typedef unsigned int UINT;
typedef std::int32_t LONG;
typedef std::uint16_t WORD;
typedef std::intptr_t LONG_PTR;
typedef std::uintptr_t UINT_PTR;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef LONG HRESULT;
typedef LONG LSTATUS;
typedef WORD ATOM;
typedef char CHAR;
typedef const CHAR *LPCSTR;
typedef CHAR *LPSTR;
typedef DWORD *LPDWORD;
typedef BOOL *LPBOOL;
typedef std::intptr_t(WINAPI *FARPROC)();
typedef std::size_t SIZE_T;

// Opaque handles. A window handle names a QWindow of this process; a monitor handle a
// QScreen; an instance or module handle a loaded library.
typedef struct HWND__ *HWND;
typedef struct HINSTANCE__ *HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct HICON__ *HICON;
typedef HICON HCURSOR;
typedef struct HBRUSH__ *HBRUSH;
typedef struct HMENU__ *HMENU;
typedef struct HMONITOR__ *HMONITOR;
typedef struct HKEY__ *HKEY;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

static_assert(sizeof(WCHAR) == 2);
static_assert(sizeof(DWORD) == 4);

// Error codes, as GetLastError() reports them.
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_DATA = 13;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD NTE_BAD_KEY_STATE = 0x8009000B;
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057);
constexpr HRESULT E_FAIL = HRESULT(0x80004005);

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
    HWND hwndApp;
    LPCWSTR szPrompt;
};

static_assert(sizeof(CRYPTPROTECT_PROMPTSTRUCT) == 24);

constexpr DWORD CRYPTPROTECT_UI_FORBIDDEN = 0x1;

TAVRO_WIN32_C_FUNCTIONS {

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

} // TAVRO_WIN32_C_FUNCTIONS

// Fills a block with zeros in a way the compiler may not leave out because the block is
// about to be freed (an inline function of the system headers on Windows too).
inline PVOID SecureZeroMemory(PVOID ptr, SIZE_T cnt)
{
    volatile BYTE *p = static_cast<volatile BYTE *>(ptr);
    while (cnt--)
        *p++ = 0;
    return ptr;
}

// ---- user32: windows and messages ---------------------------------------------------------

#define CALLBACK
typedef LRESULT(CALLBACK *WNDPROC)(HWND, UINT, WPARAM, LPARAM);

struct POINT {
    LONG x;
    LONG y;
};
static_assert(sizeof(POINT) == 8);

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
static_assert(sizeof(RECT) == 16);

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
static_assert(sizeof(MSG) == 48);
static_assert(offsetof(MSG, time) == 32 && offsetof(MSG, pt) == 36);

struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};
static_assert(sizeof(WNDCLASSW) == 72);
static_assert(offsetof(WNDCLASSW, lpszClassName) == 64);

struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};
static_assert(sizeof(CREATESTRUCTW) == 80);
static_assert(offsetof(CREATESTRUCTW, lpszName) == 56);

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    unsigned char Data4[8];
};
static_assert(sizeof(GUID) == 16);

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_FONTCHANGE = 0x001D;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_DPICHANGED = 0x02E0;
constexpr UINT WM_DWMCOLORIZATIONCOLORCHANGED = 0x0320;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr int CW_USEDEFAULT = int(0x80000000);

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;

constexpr int GWLP_USERDATA = -21;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;

inline LPWSTR MAKEINTRESOURCEW(int id)
{
    return reinterpret_cast<LPWSTR>(static_cast<UINT_PTR>(static_cast<WORD>(id)));
}
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define LOWORD(l) (static_cast<WORD>(static_cast<UINT_PTR>(l) & 0xffff))
#define HIWORD(l) (static_cast<WORD>((static_cast<UINT_PTR>(l) >> 16) & 0xffff))
#define MAKELPARAM(l, h) (static_cast<LPARAM>(static_cast<DWORD>((static_cast<WORD>(l)) | (static_cast<DWORD>(static_cast<WORD>(h)) << 16))))

// ---- shell32: tray icon and command line --------------------------------------------------

struct NOTIFYICONDATAW {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    WCHAR szTip[128];
    DWORD dwState;
    DWORD dwStateMask;
    WCHAR szInfo[256];
    union {
        UINT uTimeout;
        UINT uVersion;
    };
    WCHAR szInfoTitle[64];
    DWORD dwInfoFlags;
    GUID guidItem;
    HICON hBalloonIcon;
};
static_assert(sizeof(NOTIFYICONDATAW) == 976);
static_assert(offsetof(NOTIFYICONDATAW, szTip) == 40);
static_assert(offsetof(NOTIFYICONDATAW, szInfo) == 304);
static_assert(offsetof(NOTIFYICONDATAW, szInfoTitle) == 820);
static_assert(offsetof(NOTIFYICONDATAW, dwInfoFlags) == 948);
static_assert(offsetof(NOTIFYICONDATAW, hBalloonIcon) == 968);

constexpr DWORD NIM_ADD = 0;
constexpr DWORD NIM_MODIFY = 1;
constexpr DWORD NIM_DELETE = 2;
constexpr UINT NIF_MESSAGE = 0x01;
constexpr UINT NIF_ICON = 0x02;
constexpr UINT NIF_TIP = 0x04;
constexpr UINT NIF_INFO = 0x10;
constexpr DWORD NIIF_INFO = 0x1;
constexpr DWORD NIIF_NOSOUND = 0x10;
constexpr UINT NIN_BALLOONUSERCLICK = WM_USER + 5;

// ---- user32: taskbar flash ----------------------------------------------------------------

struct FLASHWINFO {
    UINT cbSize;
    HWND hwnd;
    DWORD dwFlags;
    UINT uCount;
    DWORD dwTimeout;
};
static_assert(sizeof(FLASHWINFO) == 32);
static_assert(offsetof(FLASHWINFO, dwFlags) == 16);

constexpr DWORD FLASHW_STOP = 0;
constexpr DWORD FLASHW_CAPTION = 0x1;
constexpr DWORD FLASHW_TRAY = 0x2;
constexpr DWORD FLASHW_TIMERNOFG = 0xC;

// ---- comdlg32: open-file dialog ------------------------------------------------------------

typedef UINT_PTR(CALLBACK *LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEW {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCWSTR lpstrFilter;
    LPWSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPWSTR lpstrFile;
    DWORD nMaxFile;
    LPWSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCWSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCWSTR lpTemplateName;
    void *pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
};
static_assert(sizeof(OPENFILENAMEW) == 152);
static_assert(offsetof(OPENFILENAMEW, lpstrFile) == 48);
static_assert(offsetof(OPENFILENAMEW, Flags) == 96);

constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

// ---- advapi32, dwmapi, shcore, ole32, kernel32 ---------------------------------------------

#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<UINT_PTR>(0x80000001)))
constexpr DWORD RRF_RT_REG_DWORD = 0x00000010;
constexpr DWORD REG_DWORD = 4;

constexpr DWORD DWMWA_USE_IMMERSIVE_DARK_MODE = 20;

enum MONITOR_DPI_TYPE { MDT_EFFECTIVE_DPI = 0 };

constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD ATTACH_PARENT_PROCESS = DWORD(-1);

// Where a console's output is reopened.
inline constexpr char CONSOLE_OUTPUT_DEVICE[] = "/dev/tty";

constexpr UINT CP_UTF8 = 65001;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x08;

TAVRO_WIN32_C_FUNCTIONS {

ATOM WINAPI RegisterClassW(const WNDCLASSW *lpWndClass);
BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance);
HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName,
                            DWORD dwStyle, int X, int Y, int nWidth, int nHeight,
                            HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam);
BOOL WINAPI DestroyWindow(HWND hWnd);
BOOL WINAPI IsWindow(HWND hWnd);
LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
void WINAPI PostQuitMessage(int nExitCode);
BOOL WINAPI GetMessageW(MSG *lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
BOOL WINAPI TranslateMessage(const MSG *lpMsg);
LRESULT WINAPI DispatchMessageW(const MSG *lpMsg);
BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow);
BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy,
                         UINT uFlags);
BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
BOOL WINAPI GetClientRect(HWND hWnd, RECT *lpRect);
HWND WINAPI SetParent(HWND hWndChild, HWND hWndNewParent);
HWND WINAPI SetFocus(HWND hWnd);
BOOL WINAPI SetForegroundWindow(HWND hWnd);
LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex);
HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
HCURSOR WINAPI LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName);
HMONITOR WINAPI MonitorFromPoint(POINT pt, DWORD dwFlags);
BOOL WINAPI FlashWindowEx(FLASHWINFO *pfwi);

BOOL WINAPI Shell_NotifyIconW(DWORD dwMessage, NOTIFYICONDATAW *lpData);
LPWSTR *WINAPI CommandLineToArgvW(LPCWSTR lpCmdLine, int *pNumArgs);

BOOL WINAPI GetOpenFileNameW(OPENFILENAMEW *lpofn);
DWORD WINAPI CommDlgExtendedError(void);

LSTATUS WINAPI RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags,
                            LPDWORD pdwType, PVOID pvData, LPDWORD pcbData);
HRESULT WINAPI DwmSetWindowAttribute(HWND hwnd, DWORD dwAttribute, const void *pvAttribute,
                                     DWORD cbAttribute);
HRESULT WINAPI GetDpiForMonitor(HMONITOR hmonitor, MONITOR_DPI_TYPE dpiType, UINT *dpiX,
                                UINT *dpiY);

HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
void WINAPI CoUninitialize(void);

BOOL WINAPI AttachConsole(DWORD dwProcessId);
BOOL WINAPI AllocConsole(void);
BOOL WINAPI IsDebuggerPresent(void);
LPWSTR WINAPI GetCommandLineW(void);
HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName);
HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName);
FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
BOOL WINAPI FreeLibrary(HMODULE hLibModule);

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr,
                               int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte,
                               LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar);
int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr,
                               int cbMultiByte, LPWSTR lpWideCharStr, int cchWideChar);

} // TAVRO_WIN32_C_FUNCTIONS

// ---- winmm: wave audio ---------------------------------------------------------------------
//
// PCM output and input with polled buffers (CALLBACK_NULL only). On Linux the functions run
// over ALSA when a sound card is present and over a device-less backend otherwise (see
// win32_wave.h). The handles may be used from any one thread at a time.

typedef UINT MMRESULT;
typedef std::uintptr_t DWORD_PTR;
typedef struct HWAVEOUT__ *HWAVEOUT;
typedef struct HWAVEIN__ *HWAVEIN;
typedef HWAVEOUT *LPHWAVEOUT;
typedef HWAVEIN *LPHWAVEIN;

// The wave-audio records are byte-packed, as the system declares them.
#pragma pack(push, 1)
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};

struct MMTIME {
    UINT wType;
    union {
        DWORD ms;
        DWORD sample;
        DWORD cb;
        DWORD ticks;
        struct {
            BYTE hour, min, sec, frame, fps, dummy;
            BYTE pad[2];
        } smpte;
        struct {
            DWORD songptrpos;
        } midi;
    } u;
};

struct WAVEHDR {
    LPSTR lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR *lpNext;
    DWORD_PTR reserved;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(sizeof(MMTIME) == 12);
static_assert(sizeof(WAVEHDR) == 48);
static_assert(offsetof(WAVEHDR, dwFlags) == 24);

constexpr UINT WAVE_MAPPER = UINT(-1);
constexpr WORD WAVE_FORMAT_PCM = 1;
constexpr DWORD CALLBACK_NULL = 0;
constexpr DWORD WHDR_DONE = 0x01;
constexpr DWORD WHDR_PREPARED = 0x02;
constexpr DWORD WHDR_INQUEUE = 0x10;
constexpr UINT TIME_MS = 0x01;
constexpr UINT TIME_SAMPLES = 0x02;
constexpr UINT TIME_BYTES = 0x04;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

TAVRO_WIN32_C_FUNCTIONS {

UINT WINAPI waveOutGetNumDevs(void);
MMRESULT WINAPI waveOutOpen(LPHWAVEOUT phwo, UINT uDeviceID, const WAVEFORMATEX *pwfx,
                            DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT WINAPI waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR *pwh, UINT cbwh);
MMRESULT WINAPI waveOutWrite(HWAVEOUT hwo, WAVEHDR *pwh, UINT cbwh);
MMRESULT WINAPI waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR *pwh, UINT cbwh);
MMRESULT WINAPI waveOutGetPosition(HWAVEOUT hwo, MMTIME *pmmt, UINT cbmmt);
MMRESULT WINAPI waveOutPause(HWAVEOUT hwo);
MMRESULT WINAPI waveOutRestart(HWAVEOUT hwo);
MMRESULT WINAPI waveOutReset(HWAVEOUT hwo);
MMRESULT WINAPI waveOutClose(HWAVEOUT hwo);

UINT WINAPI waveInGetNumDevs(void);
MMRESULT WINAPI waveInOpen(LPHWAVEIN phwi, UINT uDeviceID, const WAVEFORMATEX *pwfx,
                           DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT WINAPI waveInPrepareHeader(HWAVEIN hwi, WAVEHDR *pwh, UINT cbwh);
MMRESULT WINAPI waveInAddBuffer(HWAVEIN hwi, WAVEHDR *pwh, UINT cbwh);
MMRESULT WINAPI waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR *pwh, UINT cbwh);
MMRESULT WINAPI waveInStart(HWAVEIN hwi);
MMRESULT WINAPI waveInStop(HWAVEIN hwi);
MMRESULT WINAPI waveInReset(HWAVEIN hwi);
MMRESULT WINAPI waveInClose(HWAVEIN hwi);

} // TAVRO_WIN32_C_FUNCTIONS

#endif
