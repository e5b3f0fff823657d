#pragma once
// Text and error helpers for the Win32 edge (used only by the *_win.cpp
// files). Internal to sysaccess; free of <windows.h> like every header.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace vantrel::win {

// The process environment variable `name`; nullopt when unset or empty.
std::optional<std::wstring> env(const wchar_t* name);

// The system folder (GetSystemDirectoryW, normally C:\Windows\System32;
// %SystemRoot%\System32 should that call fail).
std::wstring system_folder();

// UTF-8 <-> UTF-16; invalid input becomes U+FFFD.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);
// Bytes in the system's ANSI code page -> UTF-8, undecodable bytes U+FFFD.
std::string ansi_to_utf8(std::string_view bytes);
// The same for the code page `code_page` (ansi_to_utf8 gives it GetACP()).
std::string code_page_to_utf8(std::string_view bytes, std::uint32_t code_page);

// "[WinError <n>] <system message>", without trailing blanks, line breaks
// and full stops.
std::string error_text(std::uint32_t code);

// The error category whose messages are error_text's, so that a passed-up
// system error reads like the others.
const std::error_category& win_category();
// A std::system_error carrying `code` and "<what>: [WinError n] message".
std::system_error win_error(std::uint32_t code, const std::string& what);

}  // namespace vantrel::win
