// The OEM character set of the toolkit's byte text: code page 437 as the PC's screen showed it, the
// set TextOut draws bytes in. The listing's own character sets are the engine's; this is the
// platform's, so the toolkit needs nothing above Qt.
#pragma once

// The character `byte` shows as: control bytes as their DOS glyphs, a zero byte as a blank.
char16_t OemCharacter(unsigned char byte);
