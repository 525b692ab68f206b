// A list of text lines with indexed access, loaded from and saved to a
// file: the settings store and the trace console keep their lines in it.
#pragma once
#include <string>
#include <vector>

constexpr int TS_PIECE_LEN = 489;   // a longer line of a file is read as several lines

class TextStoreClass {
public:
    TextStoreClass() = default;
    explicit TextStoreClass(const char* fileName) { loadFromFile(fileName); }

    // Appends the file's lines; nothing for a null name or a file that
    // cannot be read. 0, or -1 when a read failed (the lines read stay).
    int loadFromFile(const char* fileName);
    // Every line and a newline into a new file beside fileName, then put in
    // its place: a failure leaves the old file as it was. 0 or -1.
    int saveToFile(const char* fileName) const;
    // The two halves of a save, for files that are put in place together:
    // the new file written beside fileName (its name in tmp), then renamed
    // over it, or dropped. 0 or -1.
    int prepareSave(const char* fileName, std::string* tmp) const;
    static int commitSave(const std::string& tmp, const char* fileName);
    static void dropSave(const std::string& tmp);

    int         getNumberOfLines() const { return int(lines.size()); }
    const char* getLine(int index) const;   // null outside the range
    void        addLine(const char* text);
    void        insertLine(int index, const char* text);   // at the end past it; not below 0
    void        changeLine(int index, const char* text);
    void        deleteLine(int index);
    void        deleteAllLines() { lines.clear(); }

private:
    std::vector<std::string> lines;
};
