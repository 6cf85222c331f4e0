/*
 * Checks the text functions of the Win32 layer: conversion between UTF-16 and UTF-8, and the
 * splitting and building of command lines. The conversion tests use the API in two steps, first
 * asking for the size without a buffer and then filling one of exactly that size. The command line
 * tests compare split arguments with expected ones, and the last one sends a Unix argv through
 * commandLineFromArgv and back. No state is shared between the tests.
 */
#include "win32/win32.h"
#include "win32/win32_startup.h"

#include <QTest>

#include <string>
#include <vector>

using WideString = std::u16string;
// Lets the type be used as a column of the test data tables.
Q_DECLARE_METATYPE(WideString)

namespace {

// Copies the arguments before the block that holds them is released. A failed split gives an empty
// vector, which matches none of the expected results.
std::vector<WideString> split(const WideString &line)
{
    int count = -1;
    LPWSTR *argv = CommandLineToArgvW(line.c_str(), &count);
    std::vector<WideString> out;
    for (int i = 0; argv && i < count; ++i)
        out.emplace_back(argv[i]);
    LocalFree(argv);
    return out;
}

} // namespace

class Win32TextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wideToUtf8_data();
    void wideToUtf8();
    void utf8ToWide_data();
    void utf8ToWide();
    void bufferTooSmall();
    void commandLineToArgv_data();
    void commandLineToArgv();
    void commandLineFromArgvRoundTrips();
};

// With WC_ERR_INVALID_CHARS a surrogate without its partner fails the whole call. Without the flag
// it becomes U+FFFD, the bytes EF BF BD, and the text after it is still converted.
void Win32TextTest::wideToUtf8_data()
{
    QTest::addColumn<WideString>("text");
    QTest::addColumn<DWORD>("flags");
    QTest::addColumn<QByteArray>("utf8"); // empty: the conversion fails
    QTest::newRow("ascii") << WideString(u"abc") << DWORD(0) << QByteArray("abc");
    QTest::newRow("bmp") << WideString(u"消息é") << WC_ERR_INVALID_CHARS << QByteArray("消息é");
    QTest::newRow("pair") << WideString(u"\U0001F600") << WC_ERR_INVALID_CHARS
                          << QByteArray("\xF0\x9F\x98\x80");
    QTest::newRow("lone high, strict") << WideString{0xD83D} << WC_ERR_INVALID_CHARS << QByteArray();
    QTest::newRow("lone high, lenient") << WideString{0xD83D, u'a'} << DWORD(0)
                                        << QByteArray("\xEF\xBF\xBD" "a");
    QTest::newRow("lone low, strict") << WideString{u'a', 0xDC00} << WC_ERR_INVALID_CHARS << QByteArray();
}

void Win32TextTest::wideToUtf8()
{
    QFETCH(WideString, text);
    QFETCH(DWORD, flags);
    QFETCH(QByteArray, utf8);
    // The length is passed explicitly, so the size counts no terminating zero. A failure returns
    // 0, which equals the size of the empty expectation.
    const int size = WideCharToMultiByte(CP_UTF8, flags, text.data(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    QCOMPARE(size, int(utf8.size()));
    if (utf8.isEmpty()) {
        QCOMPARE(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
        return;
    }
    QByteArray out(size, '\0');
    QCOMPARE(WideCharToMultiByte(CP_UTF8, flags, text.data(), int(text.size()), out.data(), size,
                                 nullptr, nullptr),
             size);
    QCOMPARE(out, utf8);
}

// The strict rows hold different kinds of bad UTF-8: FF never occurs in it, C0 AF spells a slash
// in two bytes instead of one, ED A0 80 encodes the surrogate U+D800, and E6 B6 is a three-byte
// character without its last byte.
void Win32TextTest::utf8ToWide_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<DWORD>("flags");
    QTest::addColumn<WideString>("text"); // empty: the conversion fails
    QTest::newRow("chinese") << QByteArray("你好") << DWORD(0) << WideString(u"你好");
    // Four bytes become one surrogate pair, so the expected size is 2 and not 1.
    QTest::newRow("four bytes") << QByteArray("\xF0\x9F\x98\x80") << DWORD(0) << WideString(u"\U0001F600");
    QTest::newRow("invalid byte, lenient") << QByteArray("a\xFF") << DWORD(0) << WideString(u"a\uFFFD");
    QTest::newRow("invalid byte, strict") << QByteArray("a\xFF") << MB_ERR_INVALID_CHARS << WideString();
    QTest::newRow("overlong, strict") << QByteArray("\xC0\xAF") << MB_ERR_INVALID_CHARS << WideString();
    QTest::newRow("encoded surrogate, strict") << QByteArray("\xED\xA0\x80") << MB_ERR_INVALID_CHARS << WideString();
    QTest::newRow("cut sequence, strict") << QByteArray("\xE6\xB6") << MB_ERR_INVALID_CHARS << WideString();
}

void Win32TextTest::utf8ToWide()
{
    QFETCH(QByteArray, utf8);
    QFETCH(DWORD, flags);
    QFETCH(WideString, text);
    const int size = MultiByteToWideChar(CP_UTF8, flags, utf8.data(), int(utf8.size()), nullptr, 0);
    QCOMPARE(size, int(text.size()));
    if (text.empty())
        return;
    WideString out(size_t(size), u'\0');
    QCOMPARE(MultiByteToWideChar(CP_UTF8, flags, utf8.data(), int(utf8.size()), out.data(), size), size);
    QVERIFY(out == text);
}

// A buffer that is too short makes the call return 0 instead of the part that would fit. The first
// character needs three bytes and gets two; the second needs two UTF-16 units and gets one.
void Win32TextTest::bufferTooSmall()
{
    char narrow[2];
    QCOMPARE(WideCharToMultiByte(CP_UTF8, 0, u"消", 1, narrow, 2, nullptr, nullptr), 0);
    QCOMPARE(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    WCHAR wide[1];
    QCOMPARE(MultiByteToWideChar(CP_UTF8, 0, "\xF0\x9F\x98\x80", 4, wide, 1), 0);
    QCOMPARE(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

void Win32TextTest::commandLineToArgv_data()
{
    QTest::addColumn<WideString>("line");
    QTest::addColumn<std::vector<WideString>>("arguments");
    QTest::newRow("program only") << WideString(u"tavro_client") << std::vector<WideString>{u"tavro_client"};
    QTest::newRow("quoted program with blanks")
        << WideString(u"\"C:\\Program Files\\Tavro\\tavro_client.exe\" a")
        << std::vector<WideString>{u"C:\\Program Files\\Tavro\\tavro_client.exe", u"a"};
    // The blank at the end adds no empty argument.
    QTest::newRow("blanks and tabs") << WideString(u"p  a\tb ") << std::vector<WideString>{u"p", u"a", u"b"};
    QTest::newRow("quoted blank") << WideString(u"p \"a b\" c") << std::vector<WideString>{u"p", u"a b", u"c"};
    QTest::newRow("escaped quote") << WideString(u"p a\\\"b") << std::vector<WideString>{u"p", u"a\"b"};
    QTest::newRow("backslashes before a quote")
        << WideString(u"p \"a\\\\\" b") << std::vector<WideString>{u"p", u"a\\", u"b"};
    // With no quote after them, backslashes are plain characters and both stay.
    QTest::newRow("backslashes elsewhere") << WideString(u"p a\\\\b") << std::vector<WideString>{u"p", u"a\\\\b"};
    QTest::newRow("empty quoted") << WideString(u"p \"\"") << std::vector<WideString>{u"p", u""};
}

void Win32TextTest::commandLineToArgv()
{
    QFETCH(WideString, line);
    QFETCH(std::vector<WideString>, arguments);
    QVERIFY(split(line) == arguments);
}

// Building the line must quote and escape so that splitting gives the same arguments back.
void Win32TextTest::commandLineFromArgvRoundTrips()
{
    // The hard cases are a blank, an empty argument, inner quotes, a backslash at the end, where a
    // closing quote could follow it, and a backslash directly before a quote.
    const char *argv[] = {"/opt/tavro/tavro_client", "a b", "", "say \"hi\"", "tail\\", "x\\\"y",
                          "ü", "bad\xFF"};
    const WideString line = tavro::win32::commandLineFromArgv(int(std::size(argv)), argv);
    // The byte FF is not valid UTF-8 and arrives as the lone low surrogate DC00 + FF = DCFF, so
    // its value is not lost.
    const std::vector<WideString> expected{u"/opt/tavro/tavro_client", u"a b", u"", u"say \"hi\"",
                                           u"tail\\", u"x\\\"y", u"ü",
                                           WideString(u"bad") + char16_t(0xDCFF)};
    QVERIFY(split(line) == expected);
}

QTEST_APPLESS_MAIN(Win32TextTest)
#include "tst_win32_text.moc"
