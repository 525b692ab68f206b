// The editors of the client options files: a file loaded as its lines,
// single option lines replaced, added or removed, the whole written back.
#pragma once
#include "gui/controllers/textstore.h"
#include "runtime/options/opttypes.h"
#include "runtime/zqtypes.h"

#include <cstdio>
#include <string>

class optionFileClass {
public:
    explicit optionFileClass(optionObject* options);
    virtual ~optionFileClass();
    optionFileClass(const optionFileClass&) = delete;
    optionFileClass& operator=(const optionFileClass&) = delete;

    // Opens the file with an fopen mode; the stream, or null.
    virtual FILE* openFile(const char* mode) = 0;

    // Closes the stream and drops the lines and the path name.
    void freeResources();
    // Loads every line whole (long lines too); the stream stays open. 1 or 0.
    int  getFile(const char* mode);
    // Writes the lines into a new file beside the old one and renames it
    // over it, so that a failure leaves the old file as it was. 1 or 0.
    int  setFile();
    // setFile in two halves, so that two files are put in place together:
    // the new file written beside the old (tmp its name), then renamed.
    int  prepareFile(std::string* tmp);
    int  commitFile(const std::string& tmp);
    int  unGetFile() { freeResources(); return 1; }
    // 1 with the path name copied (size bytes), 0 when there is none.
    int  getPathFileName(char* buffer, size_t size) const;
    // True when the opened file's folder takes the new file of a write.
    bool replaceable() const;
    FILE* getFileP() const { return stream; }
    int  getStringCount() const { return linesRead; }
    const TextStoreClass& lines() const { return store; }

    // The last line that holds the option keyword abbreviates; -1 when
    // none. found tells whether keyword is an option keyword at all.
    int  locateOption(const char* keyword, zqBool_t* found) const;
    const char* getOptionString(const char* keyword) const;
    // Replaces line index by newLine, keeping its indentation and comment;
    // the node name's clearing line removes it. 1, or 0 for a bad index.
    int  replaceOptionString(int index, const char* newLine);
    // Sets one option line: 1 done, 0 refused (no keyword, a comment, or a
    // line the option validation rejects).
    int  setOptionString(const char* line);

protected:
    // The option id the line's first token names, or -1 when the line
    // must be refused; cleared is true for the node name's clearing line.
    int  checkLine(const char* line, bool* cleared) const;
    // The last line in [from, to) whose keyword abbreviates option id.
    int  lastMatch(int id, int from, int to) const;
    // Opens through the option object's open operation and keeps the name.
    FILE* openWith(FILE* (*open)(optionObject*, char*, const char*), const char* mode);

    optionObject*  options;
    FILE*          stream = nullptr;
    TextStoreClass store;
    int            linesRead = 0;
    std::string    pathName;
};

// The user options file (ZQV_CONFIG, else the default).
class optionUserFileClass : public optionFileClass {
public:
    using optionFileClass::optionFileClass;
    FILE* openFile(const char* mode) override;
};

// The system options file with one stanza per server.
class optionSystemFileClass : public optionFileClass {
public:
    using optionFileClass::optionFileClass;
    FILE* openFile(const char* mode) override;

    // The stanza line that names server; -1 when there is none.
    int  locateServer(const char* server) const;
    int  locateOption(const char* server, const char* keyword, zqBool_t* found) const;
    const char* getOptionString(const char* server, const char* keyword) const;
    // Sets one option line in the server's stanza, which is appended when
    // the file has none; 1 done, 0 refused.
    int  setOptionString(const char* server, const char* line);

private:
    bool isStanzaLine(int index) const;
};

// The line that clears the node name: it removes the NODENAME line.
constexpr const char* OPTF_CLEAR_NODENAME = "NODENAME ";
