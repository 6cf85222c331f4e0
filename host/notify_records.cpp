/*
 * Fills the plain structures and strings that the shell's tray, taskbar and open-file calls take,
 * without making those calls itself. The full tray record is built on the key of window and icon
 * id, so a later delete names the same icon. Image mode shapes both the dialog filter and the MIME
 * type used when the extension is unknown.
 */
#include "notify_records.h"

#include <cwctype>

NOTIFYICONDATAW TrayIconKey(HWND window)
{
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(NOTIFYICONDATAW);
    data.hWnd = window;
    data.uID = kTrayIconId;
    return data;
}

NOTIFYICONDATAW TrayIconRecord(HWND window, HICON icon, const WideString &title,
                               const WideString &body, bool silent)
{
    NOTIFYICONDATAW data = TrayIconKey(window);
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO;
    data.uCallbackMessage = kTrayCallbackMessage;
    data.hIcon = icon;
    CopyToField(data.szTip, WTEXT("Tavro"));
    CopyToField(data.szInfoTitle, title);
    CopyToField(data.szInfo, body);
    data.dwInfoFlags = NIIF_INFO | (silent ? NIIF_NOSOUND : 0);
    return data;
}

FLASHWINFO TaskbarFlash(HWND window)
{
    FLASHWINFO flash{};
    flash.cbSize = sizeof(FLASHWINFO);
    flash.hwnd = window;
    flash.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
    flash.uCount = 5;
    flash.dwTimeout = 0;
    return flash;
}

WideString OpenFileFilter(bool image_mode)
{
    WideString filter;
    auto add = [&filter](const WideString &label, const WideString &pattern) {
        filter += label;
        filter += WCHAR(0);
        filter += pattern;
        filter += WCHAR(0);
    };
    if (image_mode)
        add(WTEXT("图片"), WTEXT("*.png;*.jpg;*.jpeg;*.gif;*.webp;*.bmp"));
    add(WTEXT("所有文件"), WTEXT("*.*"));
    // The last pattern has already written its own zero, so this one forms the double zero that
    // ends the list.
    filter += WCHAR(0);
    return filter;
}

WideString FileNameOf(const WideString &path)
{
    const size_t slash = path.find_last_of(WTEXT("\\/"));
    return slash == WideString::npos ? path : path.substr(slash + 1);
}

std::string MimeTypeForName(const WideString &name, bool image_mode)
{
    // Expects a bare name: in a path like "a.b/c" the dot of the folder would pass for an
    // extension. "Photo.old.PNG" gives ".png".
    const size_t dot = name.rfind(WTEXT('.'));
    // No extension: no dot, or only a leading one.
    WideString extension = dot == WideString::npos || dot == 0 ? WideString() : name.substr(dot);
    for (WCHAR &unit : extension)
        unit = WCHAR(std::towlower(wint_t(unit)));
    static const std::pair<const WCHAR *, const char *> kTypes[] = {
        {WTEXT(".png"), "image/png"},   {WTEXT(".jpg"), "image/jpeg"},
        {WTEXT(".jpeg"), "image/jpeg"}, {WTEXT(".gif"), "image/gif"},
        {WTEXT(".webp"), "image/webp"}, {WTEXT(".bmp"), "image/bmp"},
        {WTEXT(".txt"), "text/plain"},
    };
    for (const auto &[ext, mime] : kTypes) {
        if (extension == ext)
            return mime;
    }
    // In image mode an unlisted extension such as ".tiff", or none, counts as JPEG.
    return image_mode ? "image/jpeg" : "application/octet-stream";
}
