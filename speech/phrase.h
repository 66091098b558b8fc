// Phrase composition: the current time of day as the token string of one announcement.
#pragma once

// Writes into `out` (kTextSize bytes) the token string for the moment of the call in
// the current Language, style and NoItIs setting; the empty text when Language is
// outside 0..4. Touches nothing else.
void ComposePhrase(char* out);
