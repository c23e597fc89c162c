#pragma once
// The desktop's trash, as the freedesktop.org trash specification lays it out
// (the layout GIO's g_file_trash writes, so file managers list and restore
// what is put there).
#include <string>

namespace shell::fs {

// Moves the entry at `path` (a file, a link or a folder with everything in
// it) into the trash: the home trash ($XDG_DATA_HOME/Trash, by default
// ~/.local/share/Trash) when the entry lies on its file system, otherwise the
// trash at the top of the entry's own file system ($top/.Trash/$uid when the
// administrator made $top/.Trash, else $top/.Trash-$uid). Each entry gets a
// free name in "files" and a record of where it came from and when in
// "info". Answers false, having changed nothing, when no trash can take the
// entry (its file system has none and none can be made there); throws FsError
// when the entry is missing or cannot be moved.
bool move_to_trash(const std::string& path);

// The home trash's folder for `data_home` ($XDG_DATA_HOME, or "" when unset):
// "<data_home>/Trash", or "<home>/.local/share/Trash" when it is unset or not absolute.
std::string home_trash_folder(const std::string& data_home, const std::string& home);

}  // namespace shell::fs
