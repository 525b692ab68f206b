// The default archive description: message 11174 with today's date.
#pragma once

// Formats the description into buffer, which holds a formatted message as
// every buffer given to nlsprintf does (3584 characters); returns the
// formatted length.
int GenDefaultArchDescription(char* buffer);
