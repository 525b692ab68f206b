// The path lock of restore streams: the paths open for writing through
// one lock object, so that two writers never share a file.
#pragma once

struct fioLock {
    int  (*isHeld)(fioLock* lock, const char* path);   // 1 when another user holds path
    int  (*hold)(fioLock* lock, const char* path);     // 0, or 102
    void (*release)(fioLock* lock, const char* path);
    struct fioLockPriv* priv;
};

fioLock* new_fioLock();
void     delete_fioLock(fioLock* lock);
