// Answers of the file primitives that are constant on this platform, the
// special-file hooks (no object is special here) and the thin wrappers.
#include "fileaccess/fileprim.h"
#include "jur/psfio.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"

#include <cstdio>

// Gives the fixed answers for features this platform does not have and passes the remaining calls
// to the psFio layer or to C stdio. Most of the wrappers differ from what they call just in shape:
// the open functions return 0 or -1 and hand the descriptor, stream or directory handle back
// through a pointer.
int  fioGetNameSpace() { return FM_NS_LOCAL; }
const char* fioGetAltName() { return ""; }
int  fioPathCase() { return 0; }
int  fioGetName() { return 0; }
int  fioUnixNumToName() { return 0; }
// The null tells the caller that there is no mount point and nothing to free.
int  getDfsMountPoint(const char*, char** out) { if (out) *out = nullptr; return 0; }
int  getAfsMountPoint(const char*, char** out) { if (out) *out = nullptr; return 0; }
int  fioDfsIsPathMountPoint(const char*) { return 0; }
void setMntPntFlag() {}
void fioMutexInit() {}      // single-threaded file layer: nothing to guard
void fioMutexDestroy() {}
int  zqvFileOpen() { return 0; }
int  zqvFileRead() { return 0; }
int  zqvFileWrite() { return 0; }
int  zqvFileClose() { return 0; }

int psIsSpecialFile(const char*, uint8_t* specialByte)
{
    // The byte is cleared as well, so a caller that looks at it instead of the result also sees an
    // ordinary object.
    if (specialByte) *specialByte = 0;
    return 0;
}
// The small block serves as a non-null handle, and psSpecialClose must free it.
void* psSpecialOpen() { return ZQ_CALLOC(1, 4); }
// Reports the full length as done without moving data, and the write below does the same.
int psSpecialRead(void*, unsigned char*, uint32_t length, uint32_t* got) { *got = length; return RC_OK; }
int psSpecialWrite(void*, const unsigned char*, uint32_t length, uint32_t* written) { *written = length; return RC_OK; }
void psSpecialClose(void* work) { if (work) ZQ_FREE(work); }

int fioOpenDir(const char* dir, void** handle)
{
    *handle = psFioOpenDir(dir);
    return *handle ? 0 : -1;
}
int  fioCloseDir(void* handle) { return psFioCloseDir(handle); }
int  fioReadDir(void* handle, char* name, size_t size) { return psFioReadDir(handle, name, size); }
// The mode 0600 matters just when the flags ask for the file to be created.
int  fioOpenG(const char* path, int flags, int* fd) { *fd = psFioOpen(path, flags, 0600); return *fd < 0 ? -1 : 0; }
int  fioCloseG(int fd) { return psFioClose(fd); }
long fioReadG(int fd, void* buffer, size_t n) { return (long)psFioRead(fd, buffer, n); }
long fioWriteG(int fd, const void* buffer, size_t n) { return (long)psFioWriteAll(fd, buffer, n, -1); }
long fioLseekG(int fd, long offset, int whence) { return (long)psFioLseek(fd, offset, whence); }
int  fioFopen(const char* path, const char* mode, FILE** stream) { *stream = fopen(path, mode); return *stream ? 0 : -1; }
int  fioFclose(FILE* stream) { return fclose(stream); }
// The size is passed as one item, so the result is 1 or 0 and not a byte count: 60 bytes read of
// 100 wanted give 0. fioFwrite counts in the same way.
size_t fioFread(FILE* stream, void* buffer, size_t size) { return fread(buffer, size, 1, stream); }
size_t fioFwrite(FILE* stream, const void* buffer, size_t size) { return fwrite(buffer, size, 1, stream); }
int  fioFseek(FILE* stream, long offset, int whence) { return fseek(stream, offset, whence); }
int  fioFputs(const char* text, FILE* stream) { return fputs(text, stream); }
char* fioFgets(char* buffer, int size, FILE* stream) { return fgets(buffer, size, stream); }
int  fioFflush(FILE* stream) { return fflush(stream); }
