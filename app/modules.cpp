/*
 * Loads a module from a directory fixed at build time beside the program and resolves one entry;
 * resolve() loads the library first, and only a failure writes its reason to error.
 */
#include "app/modules.h"

#include <QCoreApplication>
#include <QLibrary>

namespace vantrel {

QFunctionPointer ModuleEntry(const char* file, const char* name, QString& error) {
    QLibrary module(QCoreApplication::applicationDirPath() +
                    QStringLiteral("/" VANTREL_MODULE_DIR "/") + QLatin1String(file));
    module.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    const QFunctionPointer entry = module.resolve(name);
    if (entry == nullptr)
        error = module.errorString();
    return entry;
}

} // namespace vantrel
