#pragma once
// Qt's own texts (standard buttons, the print dialog) in the user's language.

namespace zol {

// Installs Qt's translations for the user's locale (LC_ALL, LC_MESSAGES, LANG; LANGUAGE
// first when set) from Qt's translations folder. Returns false and changes nothing when
// there is none for that language (English needs none). Needs the QCoreApplication.
bool installQtTranslations();

}  // namespace zol
