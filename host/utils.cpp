/*
 * Converts between UTF-16 and UTF-8 in two passes: the first call measures, the second fills a
 * string of exactly that size, and a failure or a differing size gives the empty text. The strict
 * and lenient conversions to UTF-8 share one helper and differ in its flags and in the length cap.
 * Program arguments take the strict path.
 */
#include "utils.h"

#include <fenra/view_controller.h>

#include <cstdio>
#include <iostream>

#include <unistd.h>

namespace {

constexpr size_t kMaxArgumentUnits = 32767;

bool isHighSurrogate(WCHAR unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(WCHAR unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

std::string toUtf8(const WCHAR *text, size_t length, DWORD flags)
{
    // The system call treats a zero length as an error, so empty text is answered here.
    if (length == 0)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, flags, text, int(length), nullptr, 0, nullptr,
                                         nullptr);
    if (size <= 0)
        return {};
    std::string out(size_t(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, flags, text, int(length), out.data(), size, nullptr,
                            nullptr)
        != size)
        return {};
    return out;
}

} // namespace

size_t CutWithoutSplittingPair(const WideString &text, size_t units)
{
    if (text.size() <= units)
        return text.size();
    // With units = 3 and the text "a", "b", high half, low half, the cut would split the pair, so
    // 2 is returned. A high half without its partner is kept.
    if (units > 0 && isHighSurrogate(text[units - 1]) && isLowSurrogate(text[units]))
        return units - 1;
    return units;
}

void OpenDebugConsole()
{
    if (!AllocConsole())
        return;
    if (!std::freopen(CONSOLE_OUTPUT_DEVICE, "w", stdout))
        dup2(fileno(stdout), 1);
    if (!std::freopen(CONSOLE_OUTPUT_DEVICE, "w", stderr))
        dup2(fileno(stdout), 2);
    std::ios::sync_with_stdio();
    fenra::resyncOutputStreams();
}

std::vector<std::string> ProgramArguments()
{
    int count = 0;
    LPWSTR *argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv)
        return {};
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(WideToUtf8Strict(argv[i]));
    // The array and its strings are one block, so a single release is enough, after the texts have
    // been copied.
    LocalFree(argv);
    return arguments;
}

std::string WideToUtf8Strict(const WideString &text)
{
    return toUtf8(text.data(), CutWithoutSplittingPair(text, kMaxArgumentUnits),
                  WC_ERR_INVALID_CHARS);
}

std::string WideToUtf8(const WideString &text)
{
    return toUtf8(text.data(), text.size(), 0);
}

WideString Utf8ToWide(const std::string &text)
{
    if (text.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    if (size <= 0)
        return {};
    WideString out(size_t(size), WCHAR(0));
    if (MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size) != size)
        return {};
    return out;
}
