// Number-to-text conversion for script values: the shortest decimal text that
// reads back as the same double, laid out with the script language's rules
// for fixed and exponential forms, plus the small character tests that the
// number parser uses.
#pragma once

#include <cstddef>

// Writes the text of *x into buffer (size bytes) and returns a pointer to its
// terminating NUL, or null when the buffer is too small. digits <= 0 asks for
// the shortest text that converts back to *x; digits > 0 for that many
// significant digits, correctly rounded. Any thread.
char* NumberToText(char* buffer, const double* x, int digits, std::size_t size);

// True when every exponent bit of *x is set (an infinity or a NaN).
bool Double_IsNonFinite(const double* x);

// True for the code points that the number parser skips as white space:
// the ASCII blanks, U+00A0, U+2028 and, above U+00A0, the separators and the
// format, control, surrogate, private-use and spacing-mark characters.
bool Unicode_IsSpace(unsigned int codePoint);

// True when c is one of the first radix characters of "0123456789abc…z" or
// of its upper-case form (radix 2 to 36).
bool Char_IsRadixDigit(int c, int radix);
