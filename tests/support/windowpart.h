#pragma once

// The window's controls and objects, found the way a user finds them: by
// their names.

#include <QObject>
#include <source_location>

namespace vantrel::test {

// Fails the running test at `where`, naming the part, and throws: the test
// cannot go on.
[[noreturn]] void failMissingPart(const char* type, const char* name, qsizetype found,
                                  const std::source_location& where);

// The one object of type T named `name` among the window's descendants; a
// missing or an ambiguous name fails the test with that name.
template <typename T>
T* part(const QObject& window, const char* name,
        const std::source_location& where = std::source_location::current()) {
    const QList<T*> found = window.findChildren<T*>(QLatin1String(name));
    if (found.size() != 1)
        failMissingPart(T::staticMetaObject.className(), name, found.size(), where);
    return found.first();
}

} // namespace vantrel::test
