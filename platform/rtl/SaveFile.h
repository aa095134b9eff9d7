#pragma once
// The one way the program replaces a file's contents (goods files, config.ini, string lists). A
// regular file is replaced through a temporary file in its folder (QtCore's QSaveFile), so a failed
// save leaves the old file whole. The rules the user's file decides:
//   - an existing file the user may not write is refused;
//   - a symbolic link is followed and its target replaced, the link stays;
//   - a file that is not regular (a device, a pipe) or has more than one link is written in place,
//     so every name of it and the node itself stay;
//   - where the folder takes no new file, the file is written in place;
//   - the mode and, where the system allows, the owner and group of the file are kept.
// Failures raise EFileSaveError with the user's file name, never the temporary one, and the
// system's reason ("No space left on device", "File too large", "Permission denied").
#include <functional>
#include <string_view>

#include "platform/rtl/SysUtils.h"

class EFileSaveError : public EInOutError {
public:
    EFileSaveError(const String& message, bool opening, int errorCode)
        : EInOutError(message), opening_(opening), errorCode_(errorCode) {}
    // True when the file could not be opened for writing at all: nothing was written.
    bool Opening() const { return opening_; }
    int ErrorCode() const { return errorCode_; }   // errno

private:
    bool opening_;
    int errorCode_;
};

// Replaces the contents of `fileName` by `bytes`; a new file gets mode 0666 less the umask.
// Raises EFileSaveError "Cannot create file \"<fileName>\". <reason>".
void SaveFileBytes(const String& fileName, std::string_view bytes);

// As SaveFileBytes, the contents handed over piece by piece: `contents` calls `put` with each piece
// in turn; `put` returns false once a write has failed, and the save then fails with its reason.
using TSaveFileContents = std::function<void(const std::function<bool(std::string_view)>& put)>;
void SaveFileWith(const String& fileName, const TSaveFileContents& contents);
