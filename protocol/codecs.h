// Text and hex conversions on caller-owned buffers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace protocol {

// UTF-16 to the 8-bit code page `code_page` (Windows numbering). The
// destination must hold the UTF-8 length of the source plus one byte.
// A negative source length means up to and including the terminator.
// Returns the bytes written, 0 on failure.
int WideToMultiByte(const char16_t* source, int source_length,
                    char* destination, uint32_t code_page);

// Terminated text in the system ANSI code page to UTF-16; the destination
// must hold the converted length plus one unit. Returns the units
// written, the terminator not counted.
int AnsiToWide(const char* source, char16_t* destination);

// a-z to A-Z in place; no locale, every other byte unchanged.
char* ToUpperAscii(char* text);

// Replaces the leftmost occurrence of pattern again and again until none
// is left. The text buffer holds `capacity` bytes; when the final text
// would not fit, or the replacing would never end (it comes back to a text
// it had), the text is left as it was and false is returned. An empty
// pattern changes nothing; a replacement that holds the pattern is applied
// in one left-to-right pass.
bool ReplaceAll(char* text, size_t capacity, const char* pattern,
                const char* replacement);

// Hex text of `length` characters to bytes: returns length / 2 bytes
// written, or 0 (and nothing written) when any of the characters is not a
// hex digit or length / 2 is 0 or less.
int HexDecode(const char* hex, int length, uint8_t* destination);
int HexToBytes(const char* hex, int length, uint8_t* destination);

// Bytes to lower-case hex text and a terminator (2 * count + 1 bytes);
// a count of 0 or less writes nothing.
void HexEncode(const uint8_t* bytes, int count, char* destination);
void BytesToHex(const uint8_t* bytes, int count, char* destination);

}  // namespace protocol
