// kernel32: the calling thread's last error and the release of memory handed out by this
// layer (plain heap blocks on Linux).

#include "win32.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Each thread has its own value. A successful call leaves it as it was, so a caller may read it
// only after a call has reported failure.
thread_local DWORD lastError = 0;
}

extern "C" {

DWORD WINAPI GetLastError(void)
{
    return lastError;
}

void WINAPI SetLastError(DWORD dwErrCode)
{
    lastError = dwErrCode;
}

// Ends in std::free, so it fits blocks from malloc, such as the one CommandLineToArgvW returns. A
// null handle does nothing, and the result is null in every case.
HLOCAL WINAPI LocalFree(HLOCAL hMem)
{
    std::free(hMem);
    return nullptr;
}

} // extern "C"

// ---- text conversion and the command line -----------------------------------------------

namespace {

// Decodes one code point of UTF-16 at `i`; -1 for a lone surrogate.
long nextUtf16(const WCHAR *s, int n, int &i)
{
    // The index moves on before any check, so a caller's loop advances past a unit that gives -1.
    const char32_t u = s[i++];
    if (u < 0xD800 || u > 0xDFFF)
        return long(u);
    // The second unit is consumed only if it is a low surrogate; otherwise it stays for the next
    // call. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A low surrogate in first
    // place fails the first test and falls through to -1.
    if (u <= 0xDBFF && i < n && s[i] >= 0xDC00 && s[i] <= 0xDFFF)
        return long(0x10000 + ((u - 0xD800) << 10) + (char32_t(s[i++]) - 0xDC00));
    return -1;
}

// Writes one to four bytes without a terminating zero and returns how many, so `out` must have
// room for four. The caller passes a code point up to 0x10FFFF. U+20AC takes the three-byte branch
// and becomes E2 82 AC.
int putUtf8(char32_t c, char *out)
{
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = char(0xC0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = char(0xE0 | (c >> 12));
        out[1] = char(0x80 | ((c >> 6) & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (c >> 18));
    out[1] = char(0x80 | ((c >> 12) & 0x3F));
    out[2] = char(0x80 | ((c >> 6) & 0x3F));
    out[3] = char(0x80 | (c & 0x3F));
    return 4;
}

// Decodes one code point of UTF-8 at `i`; -1 for an invalid or overlong sequence.
long nextUtf8(const unsigned char *s, int n, int &i)
{
    const unsigned char b = s[i++];
    if (b < 0x80)
        return b;
    int more = b >= 0xF0 && b <= 0xF4 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : -1;
    // A sequence cut off by the end of the input consumes just its first byte. E2 82 at the end
    // therefore gives -1 twice, once for each byte.
    if (more < 0 || i + more > n)
        return -1;
    // Keeps the payload bits of the first byte: the mask is 0x1F for one following byte, 0x0F for
    // two and 0x07 for three.
    char32_t c = b & (0x3F >> more);
    for (int k = 0; k < more; ++k) {
        // The index stays on the byte that broke the sequence, so that byte is decoded afresh. E2
        // 41 42 gives -1, then A and B.
        if ((s[i] & 0xC0) != 0x80)
            return -1;
        c = (c << 6) | (s[i++] & 0x3F);
    }
    static constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    // The table is indexed by the number of following bytes and holds the smallest value that
    // needs that length. E0 80 80 decodes to 0, below 0x800, and is refused as overlong.
    if (c < minimum[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return -1;
    return long(c);
}

int lengthOf(const WCHAR *s)
{
    int n = 0;
    while (s[n])
        ++n;
    return n;
}

} // namespace

extern "C" {

// UTF-8 only. A count of -1 includes the terminating zero. Without WC_ERR_INVALID_CHARS a
// lone surrogate becomes U+FFFD, as on Windows.
int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr,
                               int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte,
                               LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar)
{
    if (CodePage != CP_UTF8 || !lpWideCharStr || cchWideChar == 0 || cbMultiByte < 0
        || lpDefaultChar || lpUsedDefaultChar || (dwFlags & ~WC_ERR_INVALID_CHARS)) {
        lastError = ERROR_INVALID_PARAMETER;
        return 0;
    }
    // With a negative count the terminating zero is converted like any other unit, so it is part
    // of the result's length. With an explicit count the output ends in a zero only if the input
    // did.
    const int n = cchWideChar < 0 ? lengthOf(lpWideCharStr) + 1 : cchWideChar;
    int written = 0;
    char unit[4];
    for (int i = 0; i < n;) {
        long c = nextUtf16(lpWideCharStr, n, i);
        if (c < 0) {
            if (dwFlags & WC_ERR_INVALID_CHARS) {
                lastError = ERROR_NO_UNICODE_TRANSLATION;
                return 0;
            }
            c = 0xFFFD;
        }
        const int len = putUtf8(char32_t(c), unit);
        // A size of 0 only measures: nothing is stored and the needed byte count is returned. When
        // the buffer is too small the call returns 0, but the characters that fitted have already
        // been written; none is split.
        if (cbMultiByte > 0) {
            if (written + len > cbMultiByte) {
                lastError = ERROR_INSUFFICIENT_BUFFER;
                return 0;
            }
            std::memcpy(lpMultiByteStr + written, unit, size_t(len));
        }
        written += len;
    }
    return written;
}

// The mirror of WideCharToMultiByte, with the same counting rules: a negative length takes in the
// terminating zero, and a cchWideChar of 0 asks for the needed number of units.
int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr,
                               int cbMultiByte, LPWSTR lpWideCharStr, int cchWideChar)
{
    if (CodePage != CP_UTF8 || !lpMultiByteStr || cbMultiByte == 0 || cchWideChar < 0
        || (dwFlags & ~MB_ERR_INVALID_CHARS)) {
        lastError = ERROR_INVALID_PARAMETER;
        return 0;
    }
    const auto *s = reinterpret_cast<const unsigned char *>(lpMultiByteStr);
    const int n = cbMultiByte < 0 ? int(std::strlen(lpMultiByteStr)) + 1 : cbMultiByte;
    int written = 0;
    for (int i = 0; i < n;) {
        long c = nextUtf8(s, n, i);
        if (c < 0) {
            if (dwFlags & MB_ERR_INVALID_CHARS) {
                lastError = ERROR_NO_UNICODE_TRANSLATION;
                return 0;
            }
            c = 0xFFFD;
        }
        // Code points from 0x10000 need a surrogate pair. Both units must fit before either is
        // stored, so the output does not end in half a pair.
        const int len = c >= 0x10000 ? 2 : 1;
        if (cchWideChar > 0) {
            if (written + len > cchWideChar) {
                lastError = ERROR_INSUFFICIENT_BUFFER;
                return 0;
            }
            if (len == 2) {
                // For U+1F600 the offset is 0xF600: its upper bits 0x3D give D83D, its lower ten
                // bits 0x200 give DE00.
                lpWideCharStr[written] = WCHAR(0xD800 + ((c - 0x10000) >> 10));
                lpWideCharStr[written + 1] = WCHAR(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                lpWideCharStr[written] = WCHAR(c);
            }
        }
        written += len;
    }
    return written;
}

// The Windows rules: arguments split at blanks outside quotes; 2n backslashes before a quote
// give n backslashes and the quote toggles quoting, 2n+1 give n backslashes and a literal
// quote; the program name ends at the first blank or closing quote. One block holds the
// pointer table and the texts, released with LocalFree.
LPWSTR *WINAPI CommandLineToArgvW(LPCWSTR lpCmdLine, int *pNumArgs)
{
    if (!pNumArgs) {
        lastError = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    std::vector<std::u16string> args;
    // A null command line is treated as an empty one, which yields a single empty program name.
    const std::u16string line = lpCmdLine ? std::u16string(lpCmdLine) : std::u16string();
    size_t i = 0;
    std::u16string program;
    // Backslashes have no special meaning in the program name. Text straight after its closing
    // quote starts the next argument, so "a"b gives a and b.
    if (i < line.size() && line[i] == u'"') {
        for (++i; i < line.size() && line[i] != u'"'; ++i)
            program += line[i];
        if (i < line.size())
            ++i;
    } else {
        for (; i < line.size() && line[i] != u' ' && line[i] != u'\t'; ++i)
            program += line[i];
    }
    args.push_back(program);
    for (;;) {
        while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
            ++i;
        if (i >= line.size())
            break;
        std::u16string arg;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != u' ' && line[i] != u'\t'))) {
            size_t slashes = 0;
            while (i < line.size() && line[i] == u'\\') {
                ++slashes;
                ++i;
            }
            if (i < line.size() && line[i] == u'"') {
                // Half of the run is kept, rounded down. Three backslashes and a quote give one
                // backslash and a literal quote; four give two backslashes and a quote that
                // toggles.
                arg.append(slashes / 2, u'\\');
                if (slashes % 2) {
                    arg += u'"';
                } else if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
                    // A doubled quote inside quotes is one literal quote and quoting goes on:
                    // "a""b" gives a"b. The index steps here over the first quote and below over
                    // the second.
                    arg += u'"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                arg.append(slashes, u'\\');
                if (i < line.size() && (quoted || (line[i] != u' ' && line[i] != u'\t')))
                    arg += line[i++];
            }
        }
        args.push_back(std::move(arg));
    }
    // One extra pointer is for the closing null entry. With 8-byte pointers, the arguments a and
    // bc need 3 * 8 + (2 + 3) * 2 = 34 bytes.
    size_t bytes = (args.size() + 1) * sizeof(LPWSTR);
    for (const auto &a : args)
        bytes += (a.size() + 1) * sizeof(WCHAR);
    auto *block = static_cast<char *>(std::malloc(bytes));
    if (!block) {
        lastError = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    auto **table = reinterpret_cast<LPWSTR *>(block);
    // The texts come after the table because pointers need the stricter alignment, which the start
    // of a malloc block provides.
    auto *text = reinterpret_cast<WCHAR *>(block + (args.size() + 1) * sizeof(LPWSTR));
    for (size_t k = 0; k < args.size(); ++k) {
        table[k] = text;
        std::memcpy(text, args[k].c_str(), (args[k].size() + 1) * sizeof(WCHAR));
        text += args[k].size() + 1;
    }
    table[args.size()] = nullptr;
    *pNumArgs = int(args.size());
    return table;
}

} // extern "C"
