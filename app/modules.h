#pragma once

#include <QString>
#include <QtGlobal>

namespace vantrel {

// The entry `name` of the program's module `file`, which lies where the build
// and the package put it, relative to the program; the module is loaded with
// every symbol bound at once, so that one the program lacks fails the load,
// not a call later on. Null where it cannot be loaded, with `error` saying
// which file and why.
QFunctionPointer ModuleEntry(const char* file, const char* name, QString& error);

} // namespace vantrel
