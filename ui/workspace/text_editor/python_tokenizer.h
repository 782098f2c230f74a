#pragma once
// The Python tokens of the script editor, read by hand: a quoted text (either
// quote, backslash escapes, closed on the same line), decimal, long and
// hexadecimal integers, a number with an exponent, and identifiers. It gives
// each byte the colour the editor's token patterns would give, without a
// regular expression's recursion and repeated searches on long lines.
namespace selkar::widgets {

// A token starting at begin (the scan treats begin as the start of a text):
// true with its end and palette index, false when none starts there.
bool python_token(const char* begin, const char* end, const char*& token_begin, const char*& token_end, int& colour);

}  // namespace selkar::widgets
