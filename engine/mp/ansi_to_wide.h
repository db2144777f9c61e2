#pragma once

namespace mv2::mp {

// Converts an ANSI text (the Windows Western code page, 1252, in which the course
// files and settings are written) into wide characters. length is the size of out
// in wide characters; -1 (any negative length) means the text's length + 1. At most
// length - 1 characters are converted, never past the text's NUL, and a 0 follows
// them (so index length - 1 holds 0 when the text is longer). Returns the
// characters converted, counting the NUL when the whole text fitted; 0, writing
// nothing, for a null buffer or text or a length of 0.
int AnsiToWide(wchar_t* out, const char* text, int length);

// The other way, by the same rules; a character the code page lacks becomes '?'.
int WideToAnsi(char* out, const wchar_t* text, int length);

}  // namespace mv2::mp
