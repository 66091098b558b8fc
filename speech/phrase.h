// Phrase composition: the current time of day as the token string of one announcement.
#pragma once

// Writes into `out` (kTextSize bytes) the token string for the moment of the call in
// the current Language, style and NoItIs setting; the empty text when Language is
// outside 0..4. Natural words (NaturalWords) take the place of the required words that
// spell them out when their files are in VoiceFolder and NoNaturalPhrasing is 0; without
// them the phrase is the required one. Tests the natural words' files; touches nothing else.
void ComposePhrase(char* out);
// The same for the time of day hour:minute (0..23, 0..59) instead of the moment of
// the call; the empty text for a time outside those ranges.
void ComposePhraseFor(char* out, int hour, int minute);
