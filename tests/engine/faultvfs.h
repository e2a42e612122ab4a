/*
 * Scope copies SQLite's default file layer, replaces its name, file size and xOpen, and registers
 * the copy as the default. xOpen then opens the real file in memory just behind the wrapper and
 * gives SQLite the table from methods(), whose functions pass calls on to that real file. Only
 * xWrite and xSync touch the shared counters. A Scope must exist before the connections under test
 * are opened and outlive them, since SQLite keeps a pointer to its member.
 */
#pragma once

// A file layer under SQLite for tests: counts the syncs of the log file and
// can make writes fail as a full disk does. Installed as the default for
// the test's lifetime, so the engine's connections go through it.

#include <sqlite3.h>

#include <cstring>

namespace testvfs {

struct Counters {
    int walSyncs = 0;
    // Counts attempts, including those refused as disk full.
    int writes = 0;
    int writesLeft = -1; // -1: no limit; 0: every write fails (disk full)
};

inline Counters &counters()
{
    static Counters c;
    return c;
}

// SQLite sees only a sqlite3_file pointer, so base has to stay the first member for the casts to
// File to hold.
struct File {
    sqlite3_file base;
    sqlite3_file *real;
    bool wal;
};

inline sqlite3_vfs *&realVfs()
{
    static sqlite3_vfs *v = nullptr;
    return v;
}

inline sqlite3_file *real(sqlite3_file *f) { return reinterpret_cast<File *>(f)->real; }

inline int xClose(sqlite3_file *f)
{
    sqlite3_file *r = real(f);
    // A real file that was never opened has no method table, and there is nothing to close.
    const int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
    return rc;
}
inline int xRead(sqlite3_file *f, void *p, int n, sqlite3_int64 o)
{
    return real(f)->pMethods->xRead(real(f), p, n, o);
}
inline int xWrite(sqlite3_file *f, const void *p, int n, sqlite3_int64 o)
{
    // With writesLeft at 2, two writes pass and bring it to 0; the third returns SQLITE_FULL
    // without touching the real file, and so do later ones until the counter is set again. At -1
    // neither branch applies.
    Counters &c = counters();
    ++c.writes;
    if (c.writesLeft == 0)
        return SQLITE_FULL;
    if (c.writesLeft > 0)
        --c.writesLeft;
    return real(f)->pMethods->xWrite(real(f), p, n, o);
}
inline int xTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    return real(f)->pMethods->xTruncate(real(f), size);
}
inline int xSync(sqlite3_file *f, int flags)
{
    if (reinterpret_cast<File *>(f)->wal)
        ++counters().walSyncs;
    return real(f)->pMethods->xSync(real(f), flags);
}
inline int xFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return real(f)->pMethods->xFileSize(real(f), size);
}
inline int xLock(sqlite3_file *f, int l) { return real(f)->pMethods->xLock(real(f), l); }
inline int xUnlock(sqlite3_file *f, int l) { return real(f)->pMethods->xUnlock(real(f), l); }
inline int xCheckReservedLock(sqlite3_file *f, int *out)
{
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
inline int xFileControl(sqlite3_file *f, int op, void *arg)
{
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
inline int xSectorSize(sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); }
inline int xDeviceCharacteristics(sqlite3_file *f)
{
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
inline int xShmMap(sqlite3_file *f, int i, int size, int extend, void volatile **p)
{
    return real(f)->pMethods->xShmMap(real(f), i, size, extend, p);
}
inline int xShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
inline void xShmBarrier(sqlite3_file *f) { real(f)->pMethods->xShmBarrier(real(f)); }
inline int xShmUnmap(sqlite3_file *f, int del)
{
    return real(f)->pMethods->xShmUnmap(real(f), del);
}
inline int xFetch(sqlite3_file *f, sqlite3_int64 o, int n, void **p)
{
    return real(f)->pMethods->xFetch(real(f), o, n, p);
}
inline int xUnfetch(sqlite3_file *f, sqlite3_int64 o, void *p)
{
    return real(f)->pMethods->xUnfetch(real(f), o, p);
}

inline const sqlite3_io_methods *methods()
{
    // Version 3 announces the shared-memory and fetch entries to SQLite, so the real files must
    // provide them too. The initialisers follow the member order of the struct.
    static const sqlite3_io_methods m = {3, xClose, xRead, xWrite, xTruncate, xSync, xFileSize,
        xLock, xUnlock, xCheckReservedLock, xFileControl, xSectorSize, xDeviceCharacteristics,
        xShmMap, xShmLock, xShmBarrier, xShmUnmap, xFetch, xUnfetch};
    return &m;
}

inline int xOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *out)
{
    File *file = reinterpret_cast<File *>(f);
    // The room behind the wrapper exists because Scope adds the real szOsFile to the size SQLite
    // allocates.
    file->real = reinterpret_cast<sqlite3_file *>(file + 1);
    file->wal = (flags & SQLITE_OPEN_WAL) != 0;
    // Cleared first, so that pMethods reads as null if the real open fails before setting it.
    std::memset(file->real, 0, std::size_t(realVfs()->szOsFile));
    const int rc = realVfs()->xOpen(realVfs(), name, file->real, flags, out);
    // SQLite calls xClose even after a failed open if this is set, so it is null unless there is a
    // real file to forward to.
    file->base.pMethods = rc == SQLITE_OK && file->real->pMethods ? methods() : nullptr;
    return rc;
}

// Installs the layer as the default file layer while it lives.
class Scope
{
public:
    Scope()
    {
        realVfs() = sqlite3_vfs_find(nullptr);
        // The copied entries other than xOpen, such as deleting and access checks, keep running
        // the real layer's code.
        m_vfs = *realVfs();
        m_vfs.zName = "house_test_vfs";
        m_vfs.szOsFile = int(sizeof(File)) + realVfs()->szOsFile;
        m_vfs.xOpen = xOpen;
        // This link belongs to SQLite's list of layers, and the copied one would point into the
        // original's place in it.
        m_vfs.pNext = nullptr;
        sqlite3_vfs_register(&m_vfs, 1);
        counters() = Counters();
    }
    ~Scope()
    {
        // The layer must leave SQLite's list before m_vfs is destroyed; the original is then made
        // the default again.
        sqlite3_vfs_unregister(&m_vfs);
        sqlite3_vfs_register(realVfs(), 1);
    }
    // SQLite holds the address of m_vfs, so the object must stay where it was registered.
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

private:
    sqlite3_vfs m_vfs;
};

} // namespace testvfs
