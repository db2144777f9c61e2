#pragma once

namespace mv2::mp {

// Converts an ANSI text (the Windows Western code page, 1252, in which the course
// files and settings are written) into wide characters. length counts the bytes
// to convert; -1 means the whole text and its NUL. out must hold that many wide
// characters. Returns the number written.
int AnsiToWide(wchar_t* out, const char* text, int length);

}  // namespace mv2::mp
