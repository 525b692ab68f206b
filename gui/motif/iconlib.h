// IconLibrary: the icon library file "icons.ncc" (magic "NCC-1701", then
// records of little-endian 32-bit fields, ended by a record length of 0),
// read from the copy built into the program unless the file is asked for.
#pragma once
#include "gui/motif/memalloc.h"

#include <cstddef>
#include <cstdint>

constexpr int ICON_TYPE_BITMAP = 77001;
constexpr int ICON_TYPE_INDEX  = 77002;
constexpr int ICON_TYPE_RGB    = 77003;
constexpr int ICON_NAME_MAX    = 100;   // name bytes including the terminator
extern const char* const ICON_LIBRARY_FILE;   // "icons.ncc" in the working directory

enum LibMode { LIB_READ = 0, LIB_WRITE = 1, LIB_SEARCH = 2, LIB_CREATE = 3, LIB_DELETE = 4 };

class IconLibrary : public MemObject {
public:
    int            memoryFlag;    // 1 while reading the built-in bytes
    int            fileOnly;      // 1: never the built-in bytes
    LibMode        mode;
    const uint8_t* memoryBase;
    size_t         memorySize;
    int            fd;            // -1 when none
    long           position;      // offset of the next read or write
    long           bytesLeft;     // read handle: data bytes not yet read
    long           recordStart;   // write handle: offset of the new record's length
    long           recordBytes;   // write handle: bytes after that length so far
    long           replacedLive;  // write handle: live length of the record it replaces, or -1
    long           librarySize;   // bytes of the library being read
    char*          tempName;      // Create: the new file until Close renames it
    char*          targetName;    // Create: the name it then takes

    explicit IconLibrary(LibMode mode);
    ~IconLibrary();   // closes; an uncommitted new file is removed
    void setMemoryRead(int flag) { fileOnly = !flag; }

    // Low level: 1 on success, 0 on failure.
    int Open(int flags, const char* fileName);
    int Create(const char* fileName);   // a new empty file put in place whole
    int Close();      // a created file is synced and renamed into place
    int ReadInt(int32_t* value);
    int ReadBytes(void* buffer, long length);
    int WriteInt(int32_t value);
    int WriteBytes(const void* buffer, long length);
    int Seek(long offset, int whence);
    int CheckValid();

    // Operations on the library.
    static IconLibrary* IconLibReadOpen(const char* name, int* type, int* size, int fileOnly);
    static int  IconLibReadRead(IconLibrary* handle, void* buffer, int length);
    static void IconLibReadClose(IconLibrary* handle);
    static IconLibrary* IconLibWriteOpen(const char* name, int type);
    static int  IconLibWriteWrite(IconLibrary* handle, const void* buffer, int length);
    static int  IconLibWriteClose(IconLibrary* handle);
    static IconLibrary* IconLibSearchOpen(int fileOnly);
    // The next live record: its name (cut to nameSize bytes), type and data
    // size; 1, or 0 at the end or on a bad record (outputs emptied first).
    static int  IconLibSearchNext(IconLibrary* handle, char* nameBuffer, size_t nameSize, int* type, int* size);
    static void IconLibSearchClose(IconLibrary* handle);
    static int  IconLibCreate();
    static int  IconLibDelete(const char* name);
    static int  IconLibReorg();
    static int  IconLibCreateCFile(const char* fileName);

    IconLibrary(const IconLibrary&) = delete;
    IconLibrary& operator=(const IconLibrary&) = delete;

private:
    struct Record {
        long    start;      // offset of the record length
        int32_t length;     // record length (0 at the end)
        int32_t live;       // live length
        int32_t nameLength;
        char    name[ICON_NAME_MAX];
    };
    // Reads the record at the position; 1 with the record, 0 at the end,
    // -1 for a record that does not fit the library. Leaves the position
    // after the name of a live record, after the live length otherwise.
    int readRecord(Record* r);
    int skipTo(long offset) { return Seek(offset, 0); }
    static IconLibrary* openChecked(LibMode mode, int flags, int fileOnly);
    static long findLive(IconLibrary* lib, const char* name, Record* found);
};
