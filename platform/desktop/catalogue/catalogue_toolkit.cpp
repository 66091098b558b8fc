// Installs Qt's own catalogue of the interface's language into the running application (the clock's file dialog).
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>

#include "platform/desktop/catalogue/catalogue.h"

bool InstallToolkitCatalogue(const DesktopCatalogue& catalogue, QTranslator& translator) {
  if (catalogue.Language() == "en" || !QCoreApplication::instance()) return false;
  if (catalogue.Language() == "ja" && !catalogue.JapaneseScript()) return false;  // Qt's has no romaji
  if (!translator.load(QStringLiteral("qtbase_") + QString::fromStdString(catalogue.Language()),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  return QCoreApplication::installTranslator(&translator);
}
