// The default archive description: message 11174 with today's date.
#pragma once

// Formats the description into buffer (room for the message text and a
// 12-character date); returns the formatted length.
int GenDefaultArchDescription(char* buffer);
