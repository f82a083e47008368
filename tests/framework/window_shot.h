/*
 * Repaints the window, copies its rectangle from the screen into a bitmap through a memory DC,
 * reads that bitmap back as 24-bit rows, and writes file header, info header and pixels in that
 * order. Since the source is the screen, a window lying on top shows up in the picture.
 */
#pragma once

// A picture of a window as it stands on the screen, written as a 24-bit BMP file for a person to
// look at.

#include <windows.h>

#include <fstream>
#include <string>

inline void SaveWindowBmp(HWND hwnd, const std::string& path) {
    ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT rect{};
    ::GetWindowRect(hwnd, &rect);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    // Made from the screen DC, because a new memory DC holds a monochrome bitmap and would give a
    // monochrome copy.
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    ::SelectObject(memory, old);
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof info;
    info.biWidth = width;
    // A positive height means rows run from bottom to top.
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    // BMP rows are padded to a multiple of 4 bytes: width 5 gives 15 bytes, rounded up to 16.
    const DWORD stride = static_cast<DWORD>((width * 3 + 3) & ~3);
    std::string pixels(static_cast<size_t>(stride) * static_cast<size_t>(height), '\0');
    ::GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), &pixels[0], reinterpret_cast<BITMAPINFO*>(&info),
                DIB_RGB_COLORS);
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    // Pixels follow the two headers directly, at 14 + 40 = 54, as 24-bit images need no colour
    // table.
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = static_cast<DWORD>(file.bfOffBits + pixels.size());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&info), sizeof info);
    out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
}
