// Cursor functions that cut words out of a writable line in place, and the small value
// readers that go with them. They keep no parser state: the section handlers, the
// management link's header reader and the converter's ALG readers all use them.
//
// A cursor is a pointer to a pointer into the text. Blank means the space or the tab;
// nothing else separates words.
#pragma once

#include <cstdint>

// The next word: blanks are skipped, the word runs to the next blank or the end of the text;
// a blank that ends it becomes a terminator and the cursor moves past every blank behind it.
// At the end of the text the result is an empty word lying on the terminator (never null);
// a null cursor, or one holding null, gives a static empty text and nothing moves.
char* Cfg_NextToken(char** cursor);

// The inside of a quoted text at the cursor (after blanks), or null with the cursor unmoved
// when there is no opening quote or no closing one. The closing quote is the first one not
// directly preceded by a backslash; it becomes a terminator, the cursor moves behind it, and
// every backslash inside is removed keeping the character behind it.
char* Cfg_NextQuoted(char** cursor);

// The inside of a braced block at the cursor (after blanks), nested blocks included verbatim.
// No opening brace: null, cursor unmoved. No matching closing brace: null, cursor at the end
// of the text. Otherwise the closing brace becomes a terminator and the cursor moves behind it.
char* Cfg_NextBraced(char** cursor);

// A comma-separated list of identifiers (a letter or '_', then letters, digits, '-' and '_';
// blanks around the commas) as one text terminated in place; the cursor moves behind the list
// and its trailing blanks. Null for a null cursor, and, with the cursor unmoved, when the text
// does not begin with an identifier, a comma is not followed by one, or the list runs into
// another character without a blank.
char* Cfg_NextIdentList(char** cursor);

// 1 and *value set to 1 or 0 for "true", "yes", "on", "y" / "false", "no", "off", "n" in any
// case; 0 and *value untouched for a null word or any other word.
int32_t Cfg_ParseBool(const char* word, int32_t* value);

// A decimal number with an optional leading '-' and at most one '.', as mantissa x 10^exponent
// with trailing zeros of the mantissa folded into the exponent ("1.50": 15, -1). Returns 1, or
// 0 with nothing stored for any other character or a bad pointer. An empty text gives 0, 0.
int32_t Cfg_ParseDecimal(int32_t* mantissa, int32_t* exponent, const char* text);

// Gives back a word taken from the cursor: the terminators written from the word on become
// blanks again and the cursor stands on the word. `word` must lie at or before the cursor.
void Cfg_PutBackToken(char* word, char** cursor);
