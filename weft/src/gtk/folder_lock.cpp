/*
 * Makes the data folder, opens the lock file in it and tries to flock it, telling a lock held
 * elsewhere apart from a step that failed.
 */
#include "folder_lock.hpp"

#include "glib_handles.hpp"

#include <cerrno>
#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/file.h>
#include <unistd.h>

namespace weft::gtk {

FolderLock lock_data_folder(const std::string& identifier) {
    GCharHandle folder(g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr));
    if (g_mkdir_with_parents(folder.get(), 0700) != 0) return FolderLock::unavailable;
    GCharHandle path(g_build_filename(folder.get(), "instance.lock", nullptr));
    // A symbolic link in the file's place makes open fail, which gives unavailable.
    int fd = open(path.get(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return FolderLock::unavailable;
    int locked;
    do
        locked = flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked == 0) return FolderLock::taken; // the descriptor is kept: the lock with it
    // Saved before close, which may overwrite errno.
    int reason = errno;
    close(fd);
    return reason == EWOULDBLOCK ? FolderLock::held : FolderLock::unavailable;
}

} // namespace weft::gtk
