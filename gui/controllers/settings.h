// The personal settings store (".oryxrc"): one "key=value" line a setting,
// typed reads and writes, written back only when something changed.
#pragma once
#include "gui/controllers/textstore.h"

#include <string>

constexpr int DS_VALUE_LEN = 490;   // a value read fits a buffer of this size
constexpr int DS_LINE_LEN  = 500;   // a formatted integer or number line stays below this

class DcgBaseDataServer {
public:
    // With a file: its lines (none when it is missing or unreadable).
    explicit DcgBaseDataServer(const char* fileName = nullptr);
    ~DcgBaseDataServer() {}   // does not save

    // Writes the store when it changed; the changed flag is cleared once
    // the file was written. 0, or -1 when the write failed (the old file
    // stays as it was, and a later save tries again).
    int saveAllData();
    int saveAllData(const char* fileName);

    // False, with the output untouched, for a null key or buffer or a key
    // that is missing. The value buffer holds DS_VALUE_LEN characters.
    bool getString(const char* key, char* value) const;
    bool getInt(const char* key, int* value) const;
    // A missing key gives the default (and false).
    bool getInt(const char* key, int* value, int dflt) const;
    // ... and a present one is brought into minimum to maximum.
    bool getInt(const char* key, int* value, int dflt, int minimum, int maximum) const;
    bool getDouble(const char* key, double* value) const;

    // Replace the key's line or append one; the same value changes nothing.
    // Refused (false) for a null key or value, or a line that would not fit.
    bool setString(const char* key, const char* value);
    bool setInt(const char* key, int value);
    bool setDouble(const char* key, double value);
    bool cgDeleteItem(const char* key);   // false only for a null key

    // The line that holds key and where its value starts; -1 when none. A
    // line holds key when it begins with it followed by "=", blanks or its
    // end, so that no key ever reads or replaces a longer key's line.
    int locateLine(const char* key, const char** value) const;

    bool isLoaded() const { return loaded; }
    bool isChanged() const { return changed; }
    const TextStoreClass& lines() const { return store; }

private:
    bool setLine(const char* key, const std::string& line);

    TextStoreClass store;
    std::string    fileName;
    bool           hasFile = false;
    bool           loaded = false;
    bool           changed = false;
};
