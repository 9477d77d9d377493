// Running a one-file-to-one-file command: once for IN OUT, or over many
// inputs into an output folder on several threads, with a progress line.
#ifndef IMAGEUTIL_BATCH_H
#define IMAGEUTIL_BATCH_H

#include "commands.h"

namespace imageutil {

class Component;

// Returns the exit status: 0, 1 when any file failed, 130 when interrupted
// before every file was done. Usage errors are thrown before any file is read.
int RunFiles(Component& component, const Command& command, const Parsed& parsed);

}  // namespace imageutil

#endif  // IMAGEUTIL_BATCH_H
