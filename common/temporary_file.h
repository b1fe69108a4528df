#pragma once
// A new file beside an output file, to write the output in full before it is
// renamed over the old one, so that the output is either untouched or whole.
//
// The name is unique and the file is made by this process: created only if
// no file of that name exists (O_CREAT | O_EXCL | O_NOFOLLOW; CREATE_NEW on
// Windows), with a random part, so a link planted in the folder is never
// written through, and files left behind by killed runs never stand in the
// way of a later one. Whatever ends the write before the rename, the file
// goes when the object goes.
#include <cstdio>
#include <string>

class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Creates "." + name of `target` + "." + `tag` + "-" + 12 random letters
    // and digits in the folder of `target` (UTF-8), open for writing in
    // binary. False with `problem` set when it cannot be made.
    bool create(const std::string& target, const std::string& tag, std::string& problem);

    const std::string& path() const { return path_; }
    std::FILE* stream() const { return stream_; }

    // Gives the file the permission bits of the file that `target` names
    // (following a link), and its owner and group where this process may set
    // them, so that replacing a file keeps who may read and write it. Nothing
    // to do when `target` does not exist: the file keeps the mode the umask
    // gave it. False with `problem` set when the bits cannot be set.
    bool takeModeAndOwnerOf(const std::string& target, std::string& problem);

    // Closes the stream; false when that fails (the bytes may not all be
    // written). The file stays until it is renamed or the object goes.
    bool close();

    // Renames the file over `target` (the name itself, never what a link
    // there points to); afterwards there is nothing left to remove.
    bool renameOver(const std::string& target, std::string& problem);

private:
    std::string path_;
    std::FILE* stream_ = nullptr;
};
