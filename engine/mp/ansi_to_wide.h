#pragma once

namespace mv2::mp {

// Converts an ANSI text (the Windows Western code page, 1252, in which the course
// files and settings are written) into wide characters. length counts the bytes
// to convert; -1 (any negative length) means the whole text and its NUL. text must
// hold that many bytes and out that many wide characters. Returns the number
// written: 0, writing nothing, for a null buffer or text or a length of 0.
int AnsiToWide(wchar_t* out, const char* text, int length);

// The other way, by the same rules; a character the code page lacks becomes '?'.
int WideToAnsi(char* out, const wchar_t* text, int length);

}  // namespace mv2::mp
